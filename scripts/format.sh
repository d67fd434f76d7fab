#!/usr/bin/env bash
# Formats the project's own C++ and Python files: clang-format with .clang-format, ruff with
# pyproject.toml, both in the versions that scripts/setup.sh pins into .venv/ (another version
# of either formats differently).
#
#   bash scripts/format.sh           rewrites the files that differ from their format
#   bash scripts/format.sh --check   changes nothing; names those files and fails
#
# Either way, a finding of `ruff check` that no tool fixes is printed and fails: fix it by hand.
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
case "${1-}" in
  "") ;;
  --check) check=true ;;
  *) echo "usage: bash scripts/format.sh [--check]" >&2; exit 2 ;;
esac

clang_format=.venv/bin/clang-format
ruff=.venv/bin/ruff
for tool in "$clang_format" "$ruff"; do
  [ -x "$tool" ] || { echo "format.sh: $tool is missing: run bash scripts/setup.sh" >&2; exit 1; }
done

# The project's own files: what .gitignore leaves out (.deps/, .venv/, build trees and the code
# generated in them) stays out, and so do the fuzzers' corpora and the third-party sources kept
# as their authors wrote them (third_party/). find, not git, lists them, so
# that a copy of the project without git checks the same files.
project_files() {
  find . \( -path ./.git -o -path ./.deps -o -path ./.venv -o -path './build*' -o -path ./dist \
    -o -path ./fuzz/corpus -o -path ./third_party -o -name __pycache__ -o -name .pytest_cache -o -name '*.egg-info' \) -prune \
    -o -type f \( "$@" \) -printf '%P\0' | sort -z
}
mapfile -d '' cpp_files < <(project_files -name '*.cpp' -o -name '*.h')
mapfile -d '' python_files < <(project_files -name '*.py')
# A check of no file would pass whatever the files hold.
if [ "${#cpp_files[@]}" -eq 0 ] || [ "${#python_files[@]}" -eq 0 ]; then
  echo "format.sh: found no C++ or no Python file to format below $PWD" >&2
  exit 2
fi

if ! $check; then
  "$clang_format" -i "${cpp_files[@]}"
  # Sorts the imports (the only fixable rule) before the formatter lays them out.
  lint_status=0
  "$ruff" check --quiet --fix "${python_files[@]}" || lint_status=$?
  "$ruff" format --quiet "${python_files[@]}"
  if [ "$lint_status" -ne 0 ]; then
    echo "format.sh: fix what ruff check reports above by hand" >&2
    exit 1
  fi
  exit 0
fi

# Runs a checker and prints its findings, the lines that name a file first
# (`file:line:column: text`) and hold `finding`. Each checker ends with 1 when it has findings
# (clang-format once told to, by --Werror) and 0 when it has none. Any other status, such as a
# style file it cannot read, stops the check; so do findings that name no file in that form
# (another version of the tool), which would otherwise pass for none.
run_checker() {
  local finding=$1 output status=0 found
  shift
  output=$("$@" 2>&1) || status=$?
  found=$(grep -E "^[^:]+:[0-9]+:[0-9]+: $finding" <<<"$output" || true)
  local failure=
  [ "$status" -le 1 ] || failure="failed"
  # clang-format ends with 1 on a style file it cannot read too.
  [ "$status" -ne 1 ] || [ -n "$found" ] || failure="failed, or reports findings in a form this script does not read"
  if [ -n "$failure" ]; then
    printf '%s\n' "$output" >&2
    echo "format.sh: ${1##*/} $failure" >&2
    exit 2
  fi
  printf '%s\n' "$found"
}
file_of_finding() { sed -n 's/^\([^:]*\):.*/\1/p'; }

differing=$(run_checker 'error: code should be clang-formatted' \
  "$clang_format" --dry-run --Werror --ferror-limit=1 "${cpp_files[@]}" | file_of_finding)
differing+=$'\n'$(run_checker 'unformatted:' \
  "$ruff" format --check --output-format concise "${python_files[@]}" | file_of_finding)
# Unsorted imports are the formatter's to fix; every other finding is fixed by hand.
findings=$(run_checker '' "$ruff" check --output-format concise --quiet "${python_files[@]}")
unsorted='^[^:]*:[0-9]*:[0-9]*: I[0-9]+ '
differing+=$'\n'$(grep -E "$unsorted" <<<"$findings" | file_of_finding || true)
by_hand=$(grep -v -E "$unsorted" <<<"$findings" | sed '/^$/d' || true)

differing=$(sort -u <<<"$differing" | sed '/^$/d')
status=0
if [ -n "$differing" ]; then
  echo "format.sh: these files differ from the project's format:"
  sed 's/^/  /' <<<"$differing"
  echo "Fix them with: bash scripts/format.sh"
  status=1
fi
if [ -n "$by_hand" ]; then
  echo "format.sh: ruff check finds these; fix them by hand:"
  sed 's/^/  /' <<<"$by_hand"
  status=1
fi
exit $status
