#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: the C++ and Python tests
# of the regular build, then the C++ tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
python=$PWD/.venv/bin/python

jobs=$(nproc)
# CI (.ci/run) sets TORMO_WERROR=ON: warnings fail the build there.
werror=${TORMO_WERROR:-OFF}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORMO_WERROR="$werror" \
  -DPython_EXECUTABLE="$python"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTORMO_WERROR="$werror" \
  -DPython_EXECUTABLE="$python" -DTORMO_SANITIZE=ON -DTORMO_BUILD_BENCH=OFF -DTORMO_BUILD_PYTHON=OFF
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 900
