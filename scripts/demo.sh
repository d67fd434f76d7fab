#!/usr/bin/env bash
# Sets up the machine, builds the project and shows what it does so far: the network
# client talking to the stand-in server, and the Python module's register tables.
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

PYTHONPATH=build/python python3 - <<'PY'
import tormo_api
import tormo_api.arch.amd64 as amd64

rax = amd64.rax
print(f"tormo_api: {rax!r} is {rax.size_bits} bits; the x86-64 description holds "
      f"{sum(isinstance(v, tormo_api.Register) for v in vars(amd64).values())} registers")
PY
