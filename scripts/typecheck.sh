#!/usr/bin/env bash
# Checks the type stubs generated in a build (default: build/) against the module built there
# (mypy's stubtest, with the differences allowed in python/stubs/stubtest_allowlist.txt), then
# the Python examples and the README's scripts with mypy --strict and basedpyright against those
# stubs, then what a checker and an editor's completion make of them (tests/python/test_stubs.py
# and test_editor_completions.py: the sanitized build, which runs the Python suite in
# scripts/test.sh, makes no stubs).
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build}")
python=$PWD/.venv/bin/python
# The stub-only package tormo_api-stubs/ is read from the interpreter's path, as a checker reads it
# from site-packages.
export PYTHONPATH=$build/python
[ -f "$build/python/tormo_api-stubs/__init__.pyi" ] || { echo "typecheck.sh: no stubs in $build/python" >&2; exit 1; }

"$python" -m mypy.stubtest tormo_api --allowlist python/stubs/stubtest_allowlist.txt

# Each script of the README as a file of its own, named after its place.
readme_scripts=$build/readme_scripts
rm -rf "$readme_scripts" && mkdir -p "$readme_scripts"
"$python" - "$readme_scripts" <<'PY'
import sys
from pathlib import Path

sys.path.insert(0, "tests/python")
from readme_scripts import python_blocks

for number, script in enumerate(python_blocks("README.md"), 1):
    Path(sys.argv[1], f"readme_script_{number}.py").write_text(script)
PY
"$python" -m mypy --strict --cache-dir "$build/mypy_cache" examples/*.py "$readme_scripts"/*.py
# pyright's reading too, which editors built on it (VS Code's Pylance among them) share.
"$PWD/.venv/bin/basedpyright" --pythonpath "$python" examples/*.py "$readme_scripts"/*.py
"$python" -m pytest -q tests/python/test_stubs.py tests/python/test_editor_completions.py
