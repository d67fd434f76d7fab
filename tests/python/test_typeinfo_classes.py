"""Type-information classes: the outcome of parsing a binary's types and the type descriptions,
a tree through the fields' own types, reachable both ways and compared down the whole tree."""

import textwrap

import pytest

import tormo_api as t
from class_checks import assert_assignment_refused, assert_enumeration

DOCSTRINGS = [
    (t.OpenTypeResultKind, "kind of an open type result"),
    (t.TypeDescriptionKind, "kind of a type description"),
    (t.OpenTypeResult, "An open type result."),
    (t.OpenTypeResult.kind, "kind of the result -> OpenTypeResultKind"),
    (t.OpenTypeResult.error_msg, "error msg of the result -> string"),
    (t.MaybeField, "A maybe field."),
    (t.MaybeField.type, "type of field -> MaybeTypeDescription"),
    (t.MaybeField.name, "name of field -> string"),
    (t.MaybeField.offset, "offset of field -> integer"),
    (t.MaybeField.bitfield_position, "bitfield position of field -> integer"),
    (t.MaybeField.bitfield_length, "bitfield length of field -> integer"),
    (t.MaybeField.item_value, "item value of field -> integer"),
    (t.vector_of_MaybeField, None),
    (t.MaybeTypeDescription, "A mapped memory area."),
    (t.MaybeTypeDescription.kind, "kind of type-> TypeDescriptionKind"),
    (t.MaybeTypeDescription.size, "size of type -> integer"),
    (t.MaybeTypeDescription.name, "name of type -> string"),
    (t.MaybeTypeDescription.mangled_name, "mangled name of type -> string"),
    (t.MaybeTypeDescription.fields, "fields of type -> vector of MaybeField"),
    (t.MaybeTypeDescription.error_msg, "error msg if kind is error -> string"),
    (t.vector_of_MaybeTypeDescription, None),
]


@pytest.mark.parametrize("documented, docstring", DOCSTRINGS, ids=str)
def test_docstrings(documented, docstring):
    assert documented.__doc__ == docstring


DESCRIPTION_KINDS = (
    "none error void u8 u16 u32 u64 u128 i8 i16 i32 i64 i128 f16 f32 f48 f64 f80 f128 bool class struct interface "
    "enum union pointer array class_declaration struct_declaration interface_declaration union_declaration "
    "enum_declaration"
).split()

ENUMERATIONS = [
    (t.OpenTypeResultKind, [("ok", 0), ("could_not_open_file", 1), ("could_not_parse_file", 2), ("timeout", 3)]),
    (t.TypeDescriptionKind, [(f"{kind}_kind", number) for number, kind in enumerate(DESCRIPTION_KINDS)]),
]


@pytest.mark.parametrize("enumeration, values", ENUMERATIONS, ids=lambda value: getattr(value, "__name__", None))
def test_enumerations(enumeration, values):
    assert_enumeration(enumeration, values)


def is_default_description(description):
    members = (description.kind, description.size, description.name, description.mangled_name, description.error_msg)
    return members + (len(description.fields),) == (t.TypeDescriptionKind.none_kind, 0, "", "", "", 0)


def test_defaults():
    result = t.OpenTypeResult()
    assert (result.kind, result.error_msg) == (t.OpenTypeResultKind.ok, "")
    assert is_default_description(t.MaybeTypeDescription())
    field = t.MaybeField()
    assert is_default_description(field.type)
    numbers = (field.offset, field.bitfield_position, field.bitfield_length, field.item_value)
    assert (field.name, numbers) == ("", (0, 0, 0, 0))


def field_of(description, name="member"):
    field = t.MaybeField()
    field.name = name
    field.type = description
    return field


def struct_of(*fields):
    description = t.MaybeTypeDescription()
    description.kind = t.TypeDescriptionKind.struct_kind
    for field in fields:
        description.fields.append(field)
    return description


def test_descriptions_and_fields_reach_each_other_by_reference():
    outer = struct_of(field_of(struct_of(field_of(t.MaybeTypeDescription()))))
    inner = outer.fields[0].type.fields[0].type
    assert type(inner) is t.MaybeTypeDescription and type(outer.fields[0]) is t.MaybeField
    inner.size = 8
    inner.fields.append(field_of(t.MaybeTypeDescription(), "deepest"))
    assert outer.fields[0].type.fields[0].type.size == 8
    assert outer.fields[0].type.fields[0].type.fields[0].name == "deepest"


def test_assignment_copies():
    description = struct_of()
    field = field_of(description)
    description.size = 4
    field.type.fields.append(t.MaybeField())
    assert (field.type.size, len(description.fields)) == (0, 0)


def test_membership_compares_down_the_tree():
    def tree(bitfield_length):
        deepest = t.MaybeField()
        deepest.bitfield_length = bitfield_length
        return struct_of(field_of(struct_of(deepest)))

    descriptions = t.vector_of_MaybeTypeDescription()
    descriptions.append(tree(3))
    assert tree(3) in descriptions
    assert tree(4) not in descriptions
    fields = t.vector_of_MaybeField()
    fields.append(field_of(tree(3)))
    assert field_of(tree(3)) in fields
    assert field_of(tree(4)) not in fields


@pytest.mark.parametrize(
    "owner, name, value, error",
    [
        (t.MaybeField, "bitfield_position", 256, OverflowError),
        (t.MaybeField, "bitfield_length", -1, OverflowError),
        (t.MaybeField, "offset", 2**64, OverflowError),
        (t.MaybeField, "type", t.MaybeField(), TypeError),
        (t.MaybeTypeDescription, "kind", t.OpenTypeResultKind.ok, TypeError),
        (t.MaybeTypeDescription, "fields", [t.MaybeField()], TypeError),
    ],
)
def test_wrong_assignments_are_refused(owner, name, value, error):
    assert_assignment_refused(owner, name, value, error)


# Runs a child's `scenario()` on a thread with a small stack, where a walk bounded by nothing,
# or by a limit raised past what the stack holds, would crash.
SMALL_STACK_RUNNER = """
import os
import threading

def run(failures):
    try:
        scenario()
    except BaseException as failure:
        failures.append(failure)

failures = []
# A build under the sanitizers has frames several times larger.
sanitized = "asan" in os.environ.get("LD_PRELOAD", "")
threading.stack_size((8 if sanitized else 1) << 20)
worker = threading.Thread(target=run, args=(failures,))
worker.start()
worker.join()
if failures:
    raise failures[0]
"""


def run_on_a_small_stack(child_python, scenario):
    child_python("import tormo_api as t\n" + textwrap.dedent(scenario) + SMALL_STACK_RUNNER)


@pytest.mark.parametrize(
    "recursion_limit", [None, 1_000_000], ids=["default recursion limit", "raised recursion limit"]
)
def test_a_chain_of_references_stops_at_a_bound_of_its_own(child_python, recursion_limit):
    """A chain of references into a description stops with RecursionError at a depth that does
    not follow the interpreter's recursion limit."""
    run_on_a_small_stack(
        child_python,
        f"""
        import sys

        recursion_limit = {recursion_limit!r}
        if recursion_limit is not None:
            sys.setrecursionlimit(recursion_limit)

        def scenario():
            inner = t.MaybeTypeDescription()
            try:
                for _ in range(100000):
                    inner.fields.append(t.MaybeField())
                    inner = inner.fields[0].type
            except RecursionError as error:
                assert "while finding a part of a value" in str(error)
            else:
                raise AssertionError("a chain of references was followed to any depth")
        """,
    )


def test_descriptions_nested_thousands_deep_stay_sound(child_python):
    """A description nested thousands of levels deep by copies is compared, printed and freed.
    Each level copies the levels below it: two trees are all the work the checks need."""
    run_on_a_small_stack(
        child_python,
        """
        def nested_by_copies(depth, deepest_offset):
            description = t.MaybeTypeDescription()
            for level in range(depth):
                field = t.MaybeField()
                field.offset = deepest_offset if level == 0 else level
                field.type = description
                description = t.MaybeTypeDescription()
                description.fields.append(field)
            return description

        def scenario():
            deep = t.vector_of_MaybeTypeDescription()
            same = nested_by_copies(2000, 0)
            deep.append(same)
            assert same in deep
            assert nested_by_copies(2000, 1) not in deep
            assert repr(deep[0]).startswith("<tormo_api.MaybeTypeDescription object at ")
            print(deep[0], deep[0].fields[0])
            del deep[0]
        """,
    )


# A member assigned from a value that lives inside it ends up holding the whole value, names
# included (long enough to live on the heap): the old value goes only once it is copied.
SELF_ASSIGNMENTS = {
    "fields from a field's own type": (
        "d.fields = d.fields[0].type.fields",
        "[(f.name, f.type.name, f.type.error_msg) for f in d.fields]",
        [("first" * 8, "first" * 8, "error" * 8), ("second" * 8, "second" * 8, "error" * 8)],
    ),
    "a type from one of its fields' types": (
        "f.type = f.type.fields[0].type",
        "(f.type.name, f.type.error_msg, [g.name for g in f.type.fields])",
        ("inner" * 8, "error" * 8, ["first" * 8, "second" * 8]),
    ),
}


@pytest.mark.parametrize("assignment, read, expected", SELF_ASSIGNMENTS.values(), ids=SELF_ASSIGNMENTS.keys())
def test_a_member_assigned_from_a_part_of_itself(child_python, assignment, read, expected):
    out = child_python(
        f"""
        import tormo_api as t

        def described(name, *fields):
            description = t.MaybeTypeDescription()
            description.name, description.error_msg = name, "error" * 8
            for field in fields:
                description.fields.append(field)
            return description

        def field_of(description):
            field = t.MaybeField()
            field.name, field.type = description.name, description
            return field

        inner = described("inner" * 8, field_of(described("first" * 8)), field_of(described("second" * 8)))
        # Room for the fields assigned, so that the list is overwritten in place.
        d = described("outer" * 8, field_of(inner), field_of(described("spare" * 8)))
        f = field_of(d)
        {assignment}
        print(repr({read}))
        """
    )
    assert out.strip() == repr(expected)


# An object that claims the enumeration's class through a `__class__` property is not taken for
# one: the property, which would grow the list holding the member's owner (moving it) or remove
# the owner from that list, never runs, and the member keeps its value.
KIND_CHANGES = {
    "grows the owner's list": "descriptions.extend([t.MaybeTypeDescription()] * 64)",
    "removes the owner from its list": "del descriptions[:1]",
}


@pytest.mark.parametrize("change", KIND_CHANGES.values(), ids=KIND_CHANGES.keys())
def test_a_member_set_from_an_object_posing_as_its_enumeration(child_python, change):
    out = child_python(
        f"""
        import tormo_api as t

        descriptions = t.vector_of_MaybeTypeDescription()
        descriptions.append(t.MaybeTypeDescription())
        description = descriptions[0]

        class Kind(int):
            @property
            def __class__(self):
                {change}
                return t.TypeDescriptionKind

        try:
            description.kind = Kind(int(t.TypeDescriptionKind.struct_kind))
        except TypeError as error:
            print(type(error).__name__, len(descriptions), description.kind == t.MaybeTypeDescription().kind)
        """
    )
    assert out.split() == ["ArgumentError", "1", "True"]
