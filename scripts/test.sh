#!/usr/bin/env bash
# Sets up the machine, checks the format of the C++ and Python files, builds everything and
# runs every test: the C++ tests of the regular build, the type check of the generated stubs
# (scripts/typecheck.sh), then the C++ and Python tests under
# AddressSanitizer and UndefinedBehaviorSanitizer (the Python module built with them, run in
# the ordinary interpreter), then each fuzzer for a bounded time (a clang build).
# TORMO_WHEEL_CHECK=ON adds the wheel in a fresh virtual environment (scripts/wheel_check.sh),
# beside the rest: it compiles the module and Cap'n Proto once more, from nothing.
#
# Each stage prints its time as it ends, and the last line sums them up, so that a slow stage
# shows in every log. The sanitizer and fuzz builds (and the wheel's) run beside the regular build
# and the stages after it, at a lower priority, on the cores those leave idle.
set -euo pipefail
cd "$(dirname "$0")/.."

python=$PWD/.venv/bin/python
jobs=$(nproc)
# CI (.ci/run) sets TORMO_WERROR=ON: warnings fail the build there.
werror=${TORMO_WERROR:-OFF}

stage_times=()
# Runs a stage (a command or a function below) and prints how long it took.
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  stage_times+=("$name $((SECONDS - start))s")
  echo "test.sh: stage $name took $((SECONDS - start)) s"
}

# Runs a stage beside the others, at a lower priority, on the cores they leave idle (configure
# steps, links, single-threaded checks, a build's last files). Its output waits in a file until
# join shows it, with its time; it runs in a process group of its own, ended with the script.
declare -A background_pids=() background_logs=()
in_background() {
  local name=$1 log
  log=$(mktemp)
  shift
  set -m
  (
    renice -n 10 -p "$BASHPID" >/dev/null
    start=$SECONDS
    "$@"
    echo "$((SECONDS - start))" >"$log.seconds"
  ) >"$log" 2>&1 &
  set +m
  background_pids[$name]=$! background_logs[$name]=$log
}
# Waits for the background stage NAME and shows its output; its failure ends the script.
join() {
  local name=$1 status=0
  local log=${background_logs[$name]}
  wait "${background_pids[$name]}" || status=$?
  unset "background_pids[$name]"
  cat "$log"
  if [ "$status" -ne 0 ]; then
    echo "test.sh: stage $name failed (exit status $status)" >&2
    exit "$status"
  fi
  local seconds
  seconds=$(cat "$log.seconds")
  rm -f "$log" "$log.seconds"
  stage_times+=("$name ${seconds}s")
  echo "test.sh: stage $name took $seconds s (beside the stages before it)"
}
finish() {
  local pid
  for pid in "${background_pids[@]}"; do kill -- -"$pid" 2>/dev/null || true; done
  echo "test.sh: stage times: ${stage_times[*]:-none} (total ${SECONDS}s)"
}
trap finish EXIT

# Line tables (-g1), as the demo builds (scripts/demo.sh): a third less compile time than full
# debugging information, and what a failing test's backtrace needs. Here the module only gives
# its types to the type check, and the sanitizer build tests it with its own Cap'n Proto: it
# links Debian's.
regular_build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    -DTORMO_WERROR="$werror" -DPython_EXECUTABLE="$python" -DTORMO_MODULE_OWN_CAPNP=OFF
  cmake --build build -j "$jobs"
}

# The Python suite runs against the sanitized module below (a build with the module's own
# Cap'n Proto, the default, runs it too).
regular_tests() {
  ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600
}

# A report fails the test that made it; the Python tests set their own options
# (tests/CMakeLists.txt). Line tables (-g1) are all that the reports need, at four fifths of
# the build time of full debugging information. clang, when installed (the fuzzers need it
# anyway), compiles this build in two thirds of GCC's time; GCC's warnings are the regular
# build's.
sanitizer_build() {
  local compilers=()
  if $have_clang; then compilers=(env CC=clang CXX=clang++); fi
  "${compilers[@]}" cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DTORMO_WERROR="$werror" -DPython_EXECUTABLE="$python" -DTORMO_SANITIZE=ON -DTORMO_BUILD_BENCH=OFF \
    -DTORMO_BUILD_EXAMPLES=OFF
  cmake --build build-sanitize -j "$jobs"
}

sanitizer_tests() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs" --timeout 900
}

# Line tables (-g1) are all that a crash report needs.
fuzz_build() {
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    -DTORMO_WERROR="$werror" -DTORMO_BUILD_FUZZERS=ON -DTORMO_BUILD_TESTS=OFF -DTORMO_BUILD_BENCH=OFF \
    -DTORMO_BUILD_PYTHON=OFF
  cmake --build build-fuzz -j "$jobs" --target fuzzers
}

# Each fuzzer runs about a minute over its seed corpus; a crash, a leak or a slow input fails.
fuzz_tests() {
  ctest --test-dir build-fuzz -L fuzz --output-on-failure -j "$jobs"
}

stage setup bash scripts/setup.sh
# A file off the project's format fails at once, before the long build.
stage format bash scripts/format.sh --check
have_clang=false
if command -v clang++ >/dev/null 2>&1; then
  have_clang=true
else
  echo "Skipping the fuzzers: clang++ is not installed (scripts/setup.sh installs clang and libclang-rt-dev)."
fi
# The builds start together: the regular one first in line, the other two on what it leaves.
in_background sanitizer-build sanitizer_build
if $have_clang; then in_background fuzz-build fuzz_build; fi
# The source archive and the wheel, from this checkout, and the wheel in a fresh virtual
# environment running the README's first script (scripts/wheel_check.sh).
wheel_check=${TORMO_WHEEL_CHECK:-OFF}
if [ "$wheel_check" = ON ]; then in_background wheel bash scripts/wheel_check.sh; fi
stage regular-build regular_build
stage regular-tests regular_tests
# The generated stubs against the module, then the examples and the README's scripts against them.
stage type-check bash scripts/typecheck.sh build
join sanitizer-build
stage sanitizer-tests sanitizer_tests
if $have_clang; then
  join fuzz-build
  stage fuzz-tests fuzz_tests
fi
if [ "$wheel_check" = ON ]; then join wheel; fi
