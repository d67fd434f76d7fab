"""The README's scripts, run against the stand-in as the README says, print what it shows:
exactly where it shows their output, otherwise lines of the shape it announces."""

import os
import re
import subprocess
import sys

import pytest

from readme_scripts import printed_outputs, python_blocks
from standin_process import REPO

README = os.path.join(REPO, "README.md")

# Where the README starts the stand-in, and so where its scripts connect. The stand-in of a
# test listens on a free port instead: only that literal changes in what runs.
README_PORT = "13370"

# One row per script of the README, in order: the file the README saves it as, and the
# shape of all it prints when the README does not show its output.
SCRIPTS = [
    (
        "first.py",
        # A register and the 8 bytes it points at, then the accesses of transitions 100 to 109.
        r"rbx = 0x[0-9a-f]+, \[rbx\] = [0-9a-f]{2}( [0-9a-f]{2}){7}\n(10\d (execute|read|write) 0x[0-9a-f]+ \d+\n)+",
    ),
    # 4 KiB of memory as 32-bit words, through numpy.
    ("words.py", r"1024 words, \d+ not zero, largest 0x[0-9a-f]+\n"),
    ("search.py", None),
    ("pool.py", None),
    ("cluster.py", None),
    ("tables.py", None),
]


def test_every_script_of_the_readme_has_a_row():
    assert len(python_blocks(README)) == len(SCRIPTS)


@pytest.mark.parametrize(
    ("index", "name", "shape"), [(i, *row) for i, row in enumerate(SCRIPTS)], ids=[name for name, _ in SCRIPTS]
)
def test_a_readme_script_prints_what_the_readme_shows(standin, tmp_path, index, name, shape):
    script, shown = python_blocks(README)[index], printed_outputs(README)[index]
    assert README_PORT in script
    (tmp_path / name).write_text(script.replace(README_PORT, str(standin.port)))
    # A worker started by spawn or forkserver imports the script again: it runs as a file.
    done = subprocess.run(
        [sys.executable, "-W", "error", name], cwd=tmp_path, capture_output=True, text=True, timeout=120, check=False
    )
    assert done.returncode == 0, done.stderr
    if shown is not None:
        assert done.stdout == shown
    else:
        assert shape is not None, f"the README shows no output of {name}: give the shape of its lines"
        assert re.fullmatch(shape, done.stdout), done.stdout
