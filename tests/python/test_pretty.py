"""How IPython and Jupyter show the module's values: `_repr_pretty_` writes a value's class and
each of its fields, a list its length and first elements, a map its first entries, an optional
its value; what is shown stays short however large or deep the value. repr() and str() are
those of the module's text forms, or Python's default, as before."""

import re

import pytest
from IPython.lib.pretty import pretty

import tormo_api as t
from test_pickling import VALUE_IDS, VALUES, nested_type

# Properties that are computed from the fields rather than fields of their own.
COMPUTED = {
    "memory_access": {"read", "write", "allocation", "free", "execution"},
    "TaintWarningState": {"lifting_warnings", "forward_tainting_warnings", "backward_tainting_warnings"},
}

# Python's default text, which names the object's address.
DEFAULT_TEXT = re.compile(r"<tormo_api\.\w+ object at 0x[0-9a-f]+>")


def addresses_left_out(text):
    return re.sub(r" at 0x[0-9a-f]+>", ">", text)


def shown_fields(cls):
    properties = [name for name, member in vars(cls).items() if isinstance(member, property)]
    return [name for name in properties if name not in COMPUTED.get(cls.__name__, set())]


def is_container(cls):
    return cls.__name__.startswith(("vector_of_", "map_", "Optional"))


@pytest.mark.parametrize("make", VALUES, ids=VALUE_IDS)
def test_a_value_is_shown_by_its_class_and_each_field(make):
    value = make()
    cls = type(value)
    text = pretty(value)
    if not hasattr(cls, "_repr_pretty_"):
        # A value handle without fields (a register, a taint warning): its text form.
        assert text == repr(value) and not DEFAULT_TEXT.search(text)
        return
    assert text.startswith(cls.__name__ + ("(len=" if hasattr(cls, "__len__") else "("))
    if not is_container(cls):
        for name in shown_fields(cls):
            assert re.search(rf"\b{name}=", text), (name, text)
    assert not DEFAULT_TEXT.search(text), text


@pytest.mark.parametrize("make", VALUES, ids=VALUE_IDS)
def test_repr_and_str_are_unchanged(make):
    value = make()
    cls = type(value)
    if cls.__repr__ is object.__repr__:
        assert DEFAULT_TEXT.fullmatch(repr(value))
    if cls.__str__ is object.__str__:
        # The automatic text form names the objects it reads, each made anew by every read.
        assert addresses_left_out(str(value)) == addresses_left_out(repr(value))


def accesses(connection, count):
    connection.memory_history_view_filter_by_transition(100, 110)
    return connection.memory_history_query_next_n(connection.memory_history_view_query(), count)


def test_fields_are_written_in_their_notation(connection):
    access = accesses(connection, 1)[0]
    text = " ".join(pretty(access).split())  # on one line
    assert text.startswith(f"MemoryAccess(row_id={access.row_id}, transition={access.transition}, ")
    assert f"physical_address={access.physical_address:#x}," in text
    assert f"operation=Operation.{access.operation.name})" in text


def test_a_list_shows_its_length_and_first_elements(connection):
    three = accesses(connection, 3)
    text = pretty(three)
    assert text.startswith("vector_of_MemoryAccess(len=3)[MemoryAccess(row_id=")
    assert text.count("MemoryAccess(row_id=") == 3
    assert pretty(t.vector_of_MemoryAccess()) == "vector_of_MemoryAccess(len=0)[]"


def test_a_huge_list_stays_short():
    numbers = t.vector_of_sequence_node_id()
    numbers.extend(range(10**6))
    text = pretty(numbers)
    assert text.startswith("vector_of_sequence_node_id(len=1000000)[0, 1, 2,")
    assert text.rstrip("]").endswith("...")
    assert len(text) < 200


def test_a_deep_value_stays_short():
    text = pretty(nested_type(1000))
    assert text.startswith("MaybeTypeDescription(")
    assert "(...)" in text
    assert len(text) < 5000


def test_an_optional_and_a_map_show_their_contents():
    optional = t.OptionalUInt64()
    assert pretty(optional) == "OptionalUInt64(None)"
    optional.value = 5
    assert pretty(optional) == "OptionalUInt64(5)"
    names = getattr(t, "map_std::uint64_t_to_std::string")()
    names[2], names[1] = "two", "one"
    assert pretty(names) == "map_std::uint64_t_to_std::string(len=2){1: 'one', 2: 'two'}"
