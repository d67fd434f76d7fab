#!/usr/bin/env bash
# Sets up the machine, builds the project and shows what it does so far: the network
# client talking to the stand-in server, then a Python script reading the recording.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
python=$PWD/.venv/bin/python
# The build tree and flags of scripts/test.sh's regular build, so that either reuses the other's
# work; line tables (-g1) cost a third less compile time than full debugging information. The
# module scripts use has its own Cap'n Proto, which test.sh's type check does without.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DPython_EXECUTABLE="$python" -DTORMO_MODULE_OWN_CAPNP=ON
cmake --build build -j "$(nproc)" --target server_tour tormo_api

# The stand-in server prints its port first; it stops when its standard input closes.
# Named pipes rather than a coprocess: a coprocess that dies at once takes its pipes with it,
# before this script can read what happened.
fifos=$(mktemp -d)
mkfifo "$fifos/in" "$fifos/out"
"$python" -m standin --port 0 <"$fifos/in" >"$fifos/out" &
standin_pid=$!
exec {to_standin}>"$fifos/in" {from_standin}<"$fifos/out"
rm -r "$fifos"
trap 'exec {to_standin}>&-; wait "$standin_pid" 2>/dev/null || true' EXIT

if ! read -r port <&"$from_standin"; then
  status=0
  wait "$standin_pid" || status=$?
  echo "demo.sh: the stand-in server stopped (exit status $status) before it printed its port;" \
       "its own messages, if any, are above" >&2
  exit 1
fi

./build/examples/server_tour 127.0.0.1 "$port"

# A Python script reads registers and memory at a few transitions through tormo_connection.
PYTHONPATH=build/python "$python" examples/replay_tour.py 127.0.0.1 "$port"
