#!/usr/bin/env bash
# Sets up the machine, builds the project and shows what it does so far: the network
# client talking to the stand-in server, then a Python script reading the recording.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target server_tour tormo_api

# The stand-in server prints its port first; it stops when its standard input closes.
coproc STANDIN { exec python3 -m standin --port 0; }
read -r port <&"${STANDIN[0]}"
trap 'exec {STANDIN[1]}>&-; wait "$STANDIN_PID" 2>/dev/null || true' EXIT

./build/examples/server_tour 127.0.0.1 "$port"

# A Python script reads registers and memory at a few transitions through tormo_connection.
PYTHONPATH=build/python python3 examples/replay_tour.py 127.0.0.1 "$port"
