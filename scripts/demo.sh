#!/usr/bin/env bash
# Sets up the machine, builds the project and runs what it can do so far.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target print_registers
./build/examples/print_registers
