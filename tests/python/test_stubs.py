"""The generated stubs, as a type checker reads them beside the module: the types that a script
meets are the module's own classes, not `Any`, and a wrong call is found. (That the stubs and
the module agree is scripts/typecheck.sh's check.)"""

import subprocess
import sys
from pathlib import Path

import pytest

import tormo_api

STUBS = Path(tormo_api.__file__).parent
pytestmark = pytest.mark.skipif(
    not (STUBS / "tormo_api-stubs" / "__init__.pyi").exists(),
    reason="this build makes no stubs (python/CMakeLists.txt)",
)

SCRIPT_HEAD = """\
import tormo_api
from tormo_api.arch import amd64

connection = tormo_api.tormo_connection("localhost", 13370)
context = connection.replay_read_cpu_context(100)
marker = tormo_api.taint_parse_marker("m:{rax}")
"""

# An expression and the type that the checker reveals for it.
REVEALED = {
    "a method's result": ("context", "tormo_api.Context"),
    "a register of a sub-module": ("amd64.rbx", "tormo_api.Register"),
    "a map's value, by a key of its class": ("context.registers[amd64.rbx]", "tormo_api.vector_of_unsigned_char"),
    "a read-only property": ("context.registers[amd64.rbx].to_bytearray", "bytearray"),
    "a list's element": ("connection.memory_history_query_next_n(1, 4)[0]", "tormo_api.MemoryAccess"),
    "a list's slice": ("connection.memory_history_query_next_n(1, 4)[1:]", "tormo_api.vector_of_MemoryAccess"),
    "an element by iteration": (
        "next(iter(marker.parser_tainted_data.parser_tainted_memories))",
        "tormo_api.ParserMemoryRange",
    ),
    "a property whose docstring has no type": ("marker.parser_tainted_data.parser_tainted_memories[0].size", "int"),
    "an optional's value": ("tormo_api.OptionalUInt64().value", "int | None"),
    "a map entry's key": ("next(iter(tormo_api.map_RegisterSlice_to_MarkerSet())).key()", "tormo_api.RegisterSlice"),
    "an enumeration's value": ("tormo_api.ParserAddressType.physical", "tormo_api.ParserAddressType"),
    "a keyword default": ("tormo_api.tormo_connection(port=1)", "tormo_api.tormo_connection"),
}

# A statement and the error code that the checker gives it.
REFUSED = {
    "an argument of another class": ('connection.replay_read_cpu_context("100")', "arg-type"),
    # Parameters bound without keywords are named arg2, arg3, ... but cannot be passed by name.
    "a keyword the binding does not take": ("connection.memory_history_query_next_n(arg2=1, arg3=4)", "call-arg"),
    "a read-only property set": ("context.registers[amd64.rbx].to_bytearray = bytearray()", "misc"),
    "an element of another class": ("connection.memory_history_query_next_n(1, 4).append(amd64.rbx)", "arg-type"),
    "a method the class lacks": ("context.registers.keys()", "attr-defined"),
}

# Statements that the checker takes without a word.
ACCEPTED = {
    "a search in memory for raw bytes": 'connection.search_in_memory_request(b"\\xad\\xde", print, print, print, print)',
    "a search of a buffer for raw bytes": (
        "connection.memory_search_buffer("
        'tormo_api.execution_point(), tormo_api.VirtualAddress(0), tormo_api.VirtualAddress(8), b"\\xad")'
    ),
}


@pytest.fixture(scope="module")
def checked(tmp_path_factory):
    """The checker's lines about a script that reveals and does all of the above, one per line."""
    directory = tmp_path_factory.mktemp("stubs")
    body = [f"reveal_type({expression})" for expression, _ in REVEALED.values()]
    body += [statement for statement, _ in REFUSED.values()]
    body += list(ACCEPTED.values())
    script = directory / "script.py"
    script.write_text(SCRIPT_HEAD + "\n".join(body) + "\n")
    result = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--cache-dir", str(directory / "cache"), str(script)],
        # A stub-only package is read from the interpreter's path (as from site-packages).
        env={"PYTHONPATH": str(STUBS), "PATH": ""},
        capture_output=True,
        text=True,
        timeout=300,
    )
    first_line = SCRIPT_HEAD.count("\n") + 1
    said = {}
    for line in result.stdout.splitlines():
        parts = line.split(":", 3)
        if len(parts) == 4 and parts[1].isdigit():
            said.setdefault(int(parts[1]) - first_line, []).append(parts[3].strip())
    return said


@pytest.mark.parametrize("index", range(len(REVEALED)), ids=REVEALED.keys())
def test_revealed_types(checked, index):
    _, expected = list(REVEALED.values())[index]
    assert checked.get(index) == [f'Revealed type is "{expected}"']


@pytest.mark.parametrize("index", range(len(REFUSED)), ids=REFUSED.keys())
def test_refused_statements(checked, index):
    _, code = list(REFUSED.values())[index]
    said = checked.get(len(REVEALED) + index, [])
    assert any(message.endswith(f"[{code}]") for message in said), said


@pytest.mark.parametrize("index", range(len(ACCEPTED)), ids=ACCEPTED.keys())
def test_accepted_statements(checked, index):
    assert checked.get(len(REVEALED) + len(REFUSED) + index) is None
