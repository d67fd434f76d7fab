"""The stubs as an editor's completion reads them (jedi, which IPython and many editors use): a
connection's methods and the fields of a list's element met in a `for` loop complete with their
signatures, from the folder that holds the module, as from site-packages."""

from pathlib import Path

import jedi
import pytest

import tormo_api

MODULE_DIR = Path(tormo_api.__file__).parent
pytestmark = pytest.mark.skipif(
    not (MODULE_DIR / "tormo_api-stubs" / "__init__.pyi").exists(), reason="this build makes no stubs"
)

SCRIPT_HEAD = """\
import tormo_api

connection = tormo_api.tormo_connection("localhost", 13370)
accesses = connection.memory_history_query_next_n(1, 4)
for access in accesses:
"""

# The line being typed (completed at its end), a name that it completes to, and that name's
# signature or description.
COMPLETIONS = {
    "a connection's method": (
        "    connection.memory_history_query_ne",
        "memory_history_query_next_n",
        "memory_history_query_next_n(arg2: int, arg3: int, /) -> vector_of_MemoryAccess",
    ),
    "a connection's method with keywords": (
        "    connection.replay_read_cpu_con",
        "replay_read_cpu_context",
        "replay_read_cpu_context(ctx_id: int) -> Context",
    ),
    "a field of a list's element in a for loop": (
        "    access.phys",
        "physical_address",
        "def physical_address(self) -> int: ...",
    ),
    "another field of it": ("    access.transi", "transition", "def transition(self) -> int: ..."),
}


@pytest.mark.parametrize("line, name, expected", COMPLETIONS.values(), ids=COMPLETIONS)
def test_completion_with_signature(line, name, expected):
    source = SCRIPT_HEAD + line
    project = jedi.Project(MODULE_DIR, added_sys_path=[str(MODULE_DIR)], smart_sys_path=False)
    completions = jedi.Script(source, project=project).complete(source.count("\n") + 1, len(line))
    found = {completion.name: completion for completion in completions}
    assert name in found, sorted(found)
    completion = found[name]
    shown = [signature.to_string() for signature in completion.get_signatures()] or [completion.description]
    assert shown == [expected]
