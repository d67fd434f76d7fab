"""The stub generator's reading of the binding library's docstrings and of container class
names, on texts as the module shows them."""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python" / "stubs"))

from signatures import Parameter, Signature, property_type, signatures
from type_names import container, cxx_element

CONNECTION_INIT = (
    "\n__init__( (object)arg1) -> None\n"
    "\n__init__( (object)arg1 [, (str)host='localhost' [, (int)port=13370]]) -> None :\n"
    "    Create a Tormo connection with the specified host and port.\n"
    "    \n"
    "    @param host Host to connect\n"
)

SIGNATURE_CASES = {
    "a method with keywords, its text after the line": (
        "\nreplay_read_cpu_context( (tormo_connection)self, (int)ctx_id) -> Context :\n    Read a cpu context.",
        [
            Signature(
                "replay_read_cpu_context",
                (Parameter("self", "tormo_connection"), Parameter("ctx_id", "int")),
                "Context",
            )
        ],
    ),
    "overloads, optional parameters nested, defaults shown": (
        CONNECTION_INIT,
        [
            Signature("__init__", (Parameter("arg1", "object"),), "None"),
            Signature(
                "__init__",
                (
                    Parameter("arg1", "object"),
                    Parameter("host", "str", optional=True, default="'localhost'"),
                    Parameter("port", "int", optional=True, default="13370"),
                ),
                "None",
            ),
        ],
    ),
    "a string default holding separators and brackets": (
        "\nfind( (object)arg1 [, (str)text='a, [b]' [, (bool)exact=False]]) -> int",
        [
            Signature(
                "find",
                (
                    Parameter("arg1", "object"),
                    Parameter("text", "str", optional=True, default="'a, [b]'"),
                    Parameter("exact", "bool", optional=True, default="False"),
                ),
                "int",
            )
        ],
    ),
    "optional parameters without a default shown": (
        "\nstep( (object)arg1 [, (int)count]) -> None",
        [Signature("step", (Parameter("arg1", "object"), Parameter("count", "int", optional=True)), "None")],
    ),
    "no parameters": ("\n_default_instance() -> Register", [Signature("_default_instance", (), "Register")]),
    "a parent module's class named with its module by later releases": (
        "\nr_from_st( (tormo_api.Register)arg1) -> tormo_api.Register",
        [Signature("r_from_st", (Parameter("arg1", "Register"),), "Register")],
    ),
    "an author's line that reads like a signature is not one": (
        "\nreset( (object)arg1) -> None :\n    Like clear( (object)arg1) -> None, but keeps the order.",
        [Signature("reset", (Parameter("arg1", "object"),), "None")],
    ),
    "a docstring without signature": ("Raises an exception\nThis class cannot be instantiated from Python\n", []),
    "no docstring": (None, []),
}


@pytest.mark.parametrize("doc, expected", SIGNATURE_CASES.values(), ids=SIGNATURE_CASES.keys())
def test_signature_lines(doc, expected):
    assert signatures(doc) == expected


def test_only_the_library_s_own_names_are_positional_only():
    (signature,) = signatures("\nmemory_history_query_next_n( (tormo_connection)arg1, (int)arg2, (int)n) -> list")
    assert [p.positional_only for p in signature.parameters] == [True, True, False]


PROPERTY_CASES = {
    "Offset -> integer": "integer",
    "Starting point of the query.-> MemoryHistoryResumeKey": "MemoryHistoryResumeKey",
    "Physical address -> PhysicalAddress.": "PhysicalAddress",
    "An id -> Optional[integer]": "Optional[integer]",
    "String: Register name": None,
    "": None,
    None: None,
}


@pytest.mark.parametrize("doc, expected", PROPERTY_CASES.items())
def test_property_types_after_the_arrow(doc, expected):
    assert property_type(doc) == expected


CONTAINER_CASES = {
    "vector_of_Symbol": ("sequence", ("Symbol",)),
    "vector_of_prototypes::Argument": ("sequence", ("prototypes::Argument",)),
    "map_RegisterSlice_to_MarkerSet": ("mapping", ("RegisterSlice", "MarkerSet")),
    "map_machines::sequence_node_id_to_std::vector<sequence_in_run>": (
        "mapping",
        ("machines::sequence_node_id", "std::vector<sequence_in_run>"),
    ),
    # An entry class's name holds its map's: it is not a map itself.
    "map_indexing_suite_map_int_to_std::string_entry": ("entry", ("int", "std::string")),
    "OptionalUInt64": ("optional", ("UInt64",)),
    "iterator_of_RegisterNode": ("iterator", ("RegisterNode",)),
    "Symbol": None,
    "Optional": None,
}


@pytest.mark.parametrize("name, expected", CONTAINER_CASES.items())
def test_containers_by_name(name, expected):
    assert container(name) == expected


CXX_CASES = {
    "std::string": "str",
    "std_uint32_t": "int",
    "machines::sequence_node_id": "int",
    "std::vector<sequence_in_run>": "vector_of_sequence_in_run",
    "std::vector<byte>": "vector_of_unsigned_char",
    "prototypes::Argument": "Argument",
    "Symbol": "Symbol",
}


@pytest.mark.parametrize("word, expected", CXX_CASES.items())
def test_cxx_element_names(word, expected):
    assert cxx_element(word) == expected
