#!/usr/bin/env bash
# Makes the wheel (scripts/wheel.sh), installs it into a fresh virtual environment that has
# nothing else, and runs the README's first script with that environment's interpreter, from a
# folder outside the project, against the stand-in server (run by the project's .venv, which has
# pycapnp). The install reaches no index and no compiler: the wheel must hold all it needs. It
# fails unless the script runs to its end.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/wheel.sh

work=$PWD/build-wheel
check=$work/check
rm -rf "$check" && mkdir -p "$check"
python3 -m venv "$check/venv"
# The environment's own folder is the whole path: no compiler, no other Python tool.
bare_path=$check/venv/bin
PATH=$bare_path "$check/venv/bin/python" -m pip install -q --disable-pip-version-check --no-index dist/*.whl

# The stand-in takes a free port, which it prints first; it stops when its standard input closes.
coproc STANDIN { .venv/bin/python -m standin --port 0; }
# Bash forgets the coprocess's descriptors once it has ended: kept here for the end.
standin_out=${STANDIN[0]} standin_in=${STANDIN[1]}
trap 'exec {standin_in}>&-; wait' EXIT
read -r -t 60 port <&"$standin_out"

.venv/bin/python - "$check/first.py" "$port" <<'PY'
import sys
from pathlib import Path

sys.path.insert(0, "tests/python")
from readme_scripts import python_blocks

first = python_blocks("README.md")[0]
assert "13370" in first, "the README's first script connects to the stand-in's default port"
Path(sys.argv[1]).write_text(first.replace("13370", sys.argv[2]))
PY
(cd "$check" && PATH=$bare_path "$check/venv/bin/python" -W error first.py)
