"""scripts/format.sh on a small project of its own: the check fails on a file off the format
or on what only a hand can fix, refuses to pass when it cannot check, and the formatter
leaves nothing for the check to find."""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
TOOLS = ROOT / ".venv" / "bin"

FORMATTED_CPP = "int answer() { return 42; }\n"
FORMATTED_PY = "import os\n\nprint(os.sep)\n"

MISSING_TOOLS = [tool for tool in ("clang-format", "ruff") if not (TOOLS / tool).exists()]
# A clone without the set-up skips these tests; in CI the check runs on every change, so there
# a missing formatter fails every test instead of letting the run pass.
if MISSING_TOOLS and os.environ.get("CI") == "true":
    pytestmark = pytest.mark.usefixtures("formatters_installed")
else:
    pytestmark = pytest.mark.skipif(bool(MISSING_TOOLS), reason="the formatters are installed by scripts/setup.sh")


@pytest.fixture
def formatters_installed():
    pytest.fail(f"{', '.join(MISSING_TOOLS)} missing from {TOOLS}: scripts/setup.sh installs them")


@pytest.fixture
def project(tmp_path):
    """A copy of the formatter's script and settings, with one formatted file of each language
    and no git."""
    (tmp_path / "scripts").mkdir()
    shutil.copy(ROOT / "scripts" / "format.sh", tmp_path / "scripts")
    for settings in (".clang-format", "pyproject.toml"):
        shutil.copy(ROOT / settings, tmp_path)
    (tmp_path / ".venv").symlink_to(ROOT / ".venv")
    (tmp_path / "src").mkdir()
    (tmp_path / "src" / "answer.cpp").write_text(FORMATTED_CPP)
    (tmp_path / "src" / "tool.py").write_text(FORMATTED_PY)
    return tmp_path


def run(project, *arguments):
    return subprocess.run(
        ["bash", "scripts/format.sh", *arguments], cwd=project, capture_output=True, text=True, timeout=120
    )


def test_check_passes_on_formatted_files(project):
    result = run(project, "--check")
    assert (result.returncode, result.stdout, result.stderr) == (0, "", "")


@pytest.mark.parametrize(
    "path, text, expected",
    [
        ("src/answer.cpp", "int  answer ( ) {return 42;}\n", "differ from the project's format:\n  src/answer.cpp"),
        ("src/tool.py", "import os\nprint( os.sep )\n", "differ from the project's format:\n  src/tool.py"),
        ("src/tool.py", "import sys\nimport os\n\nprint(os.sep, sys.argv)\n", "  src/tool.py"),
        ("src/tool.py", "import os\nimport sys\n\nprint(os.sep)\n", "fix them by hand:\n  src/tool.py:2:8: F401"),
        ("build/generated.cpp", "int  generated ( ) ;\n", None),
        ("fuzz/corpus/seed.py", "x=[1,2 ,3]\n", None),
    ],
    ids=["c++ layout", "python layout", "unsorted imports", "unused import", "build tree", "fuzz corpus"],
)
def test_check_names_each_file_off_the_format(project, path, text, expected):
    (project / path).parent.mkdir(parents=True, exist_ok=True)
    (project / path).write_text(text)
    result = run(project, "--check")
    if expected is None:
        assert result.returncode == 0, result.stdout + result.stderr
    else:
        assert result.returncode == 1
        assert expected in result.stdout


@pytest.mark.parametrize(
    "break_project, expected",
    [
        (lambda p: (p / ".clang-format").write_text("Bogus: [\n"), "clang-format failed"),
        (lambda p: (p / "pyproject.toml").write_text("[tool.ruff]\nline-length = 'long'\n"), "ruff failed"),
        (lambda p: shutil.rmtree(p / "src"), "found no C++ or no Python file"),
    ],
    ids=["unreadable c++ style", "unreadable python style", "no files"],
)
def test_check_fails_when_it_cannot_check(project, break_project, expected):
    break_project(project)
    result = run(project, "--check")
    assert result.returncode == 2
    assert expected in result.stderr


# How each checker ends when it has findings: clang-format with 0 unless told to fail on
# them, ruff with 1.
FINDINGS_END = {"clang-format": 'case " $* " in *" --Werror "*) exit 1 ;; esac; exit 0', "ruff": "exit 1"}


def replace_tool(project, tool, command, output):
    """Gives the project a version of `tool` that, when its first argument is `command`,
    reports `output` as a finding and ends as the real tool ends with findings; the real tool
    does everything else."""
    (project / ".venv").unlink()
    (project / ".venv" / "bin").mkdir(parents=True)
    for other in FINDINGS_END:
        if other != tool:
            (project / ".venv" / "bin" / other).symlink_to(TOOLS / other)
    replaced = project / ".venv" / "bin" / tool
    replaced.write_text(
        "#!/usr/bin/env bash\n"
        f'[ "$1" = {command} ] || exec {TOOLS / tool} "$@"\n'
        f"echo '{output}'\n"
        f"{FINDINGS_END[tool]}\n"
    )
    replaced.chmod(0o755)


# What another version of a checker could print for a finding, in a form the check does not
# read: the check must not take it for no finding.
@pytest.mark.parametrize(
    "tool, command, output",
    [
        ("clang-format", "--dry-run", "src/answer.cpp: would be reformatted"),
        ("ruff", "format", "Would reformat: src/tool.py"),
        ("ruff", "check", "src/tool.py F401 `os` imported but unused"),
    ],
    ids=["clang-format", "ruff format", "ruff check"],
)
def test_check_fails_on_findings_it_cannot_read(project, tool, command, output):
    replace_tool(project, tool, command, output)
    result = run(project, "--check")
    assert result.returncode == 2, result.stdout
    assert (
        f"{output}\nformat.sh: {tool} failed, or reports findings in a form this script does not read" in result.stderr
    )


def test_formatting_leaves_nothing_for_the_check(project):
    (project / "src" / "answer.cpp").write_text("int  answer ( ) {return 42;}\n")
    (project / "src" / "tool.py").write_text("import sys\nimport os\nprint( os.sep, sys.argv )\n")
    assert run(project).returncode == 0
    assert (project / "src" / "answer.cpp").read_text() == FORMATTED_CPP
    assert run(project, "--check").returncode == 0
