"""The list, map and optional wrappers, on the fixture classes of tormo_api_fixtures."""

import pytest

from tormo_api_fixtures import (
    FixtureKind,
    FixtureNest,
    FixtureOwner,
    FixtureValue,
    OptionalFixtureNumber,
    OptionalFixtureValue,
    vector_of_FixtureKind,
    vector_of_FixtureValue,
)


def owner_with(*texts):
    owner = FixtureOwner()
    for text in texts:
        owner.values.append(FixtureValue(text))
    return owner


def test_list_element_is_a_reference_into_the_list():
    owner = owner_with("a", "b")
    owner.values[1].text = "changed"
    assert [value.text for value in owner.values] == ["a", "changed"]


def test_list_element_keeps_its_value_when_removed_through_the_list():
    owner = owner_with("a", "b", "c")
    element = owner.values[1]
    del owner.values[0:2]
    assert element.text == "b"
    assert [value.text for value in owner.values] == ["c"]


# Edits through a list, beside the same edit of a Python list holding the same objects. A
# reference taken before the edit still reads its element: followed to its new index, or a
# copy of its own once the edit removed it. Only an item assigned by index is followed by
# the reference to that index.
@pytest.mark.parametrize(
    "edit",
    [
        "del x[1]",
        "del x[-1]",
        "del x[1:3]",
        "del x[3:1]",
        "del x[:]",
        "x[1:3] = [A]",
        "x[3:1] = [A, B]",
        "x[-2:] = []",
        "x[10:] = [A]",
        "x[:-10] = [B]",
        "x.append(A)",
        "x.extend([A, B])",
        "x.extend(x)",
        "x[0] = A",
        "x[-1] = x[0]",
    ],
)
def test_list_edits_match_python_lists(edit):
    start = [FixtureValue(str(index)) for index in range(5)]
    mirror = list(start)
    wrapped = vector_of_FixtureValue()
    wrapped.extend(start)
    kept = list(wrapped)
    names = {"A": FixtureValue("A"), "B": FixtureValue("B")}
    exec(edit, {**names, "x": mirror})
    exec(edit, {**names, "x": wrapped})
    assert [value.text for value in wrapped] == [value.text for value in mirror]
    for index, reference in enumerate(kept):
        where = [position for position, value in enumerate(mirror) if value is start[index]]
        if where:  # the element stayed in the list
            assert wrapped[where[0]] is reference and reference.text == str(index)
        elif edit.startswith("x[") and ":" not in edit.split("=")[0]:  # its index was assigned
            assert wrapped[index] is reference
        else:
            assert reference.text == str(index)


def test_list_of_enumerations_hands_out_copies():
    owner = FixtureOwner()
    owner.kinds.extend([FixtureKind.plain, FixtureKind.special])
    first = owner.kinds[0]
    owner.kinds[0] = FixtureKind.special
    assert (first, list(owner.kinds), owner.kinds[-1:][0]) == (
        FixtureKind.plain,
        [FixtureKind.special] * 2,
        FixtureKind.special,
    )
    assert type(owner.kinds[:1]) is vector_of_FixtureKind
    assert FixtureKind.special in owner.kinds and 7 not in owner.kinds and "special" not in owner.kinds


@pytest.mark.parametrize(
    "edit, error, message",
    [
        ("x[0] = 'text'", TypeError, "Invalid assignment"),
        ("x[0:1] = ['text']", TypeError, "Invalid sequence element"),
        ("x.extend([FixtureValue(), 3])", TypeError, "Incompatible Data Type"),
        ("x[5] = FixtureValue()", IndexError, "Index out of range"),
        ("del x[-2]", IndexError, "Index out of range"),
        ("del x[None]", TypeError, "Invalid index type"),
        ("del x[::1]", IndexError, "slice step size not supported."),
    ],
)
def test_refused_list_edits_change_nothing(edit, error, message):
    values = owner_with("a").values
    with pytest.raises(error, match=message):
        exec(edit, {"x": values, "FixtureValue": FixtureValue})
    assert [value.text for value in values] == ["a"]


# Every list class shares one set of methods (so does every map class, every entry class and
# every optional class), each finding its own C++ container in `self`: an object of another
# class, even one of the same kind, is refused before anything is read or written through it.
# So are the getters and setters that every field shares.
VALUE_MAP, KIND_MAP = "map_std::string_to_FixtureValue", "map_std::string_to_FixtureKind"


@pytest.mark.parametrize(
    "call, method, expected, received",
    [
        ("vector_of_FixtureValue.__len__(kinds)", "__len__", "vector_of_FixtureValue", "vector_of_FixtureKind"),
        ("vector_of_FixtureValue.append(3, FixtureValue())", "append", "vector_of_FixtureValue", "int"),
        (
            "vector_of_FixtureValue.__setitem__(kinds, 0, FixtureValue())",
            "__setitem__",
            "vector_of_FixtureValue",
            "vector_of_FixtureKind",
        ),
        ("vector_of_FixtureValue.__iter__(kinds)", "__iter__", "vector_of_FixtureValue", "vector_of_FixtureKind"),
        ("ValueMap.__setitem__(kind_map, 'a', FixtureValue())", "__setitem__", VALUE_MAP, KIND_MAP),
        ("ValueMap.__contains__(kind_map, 'a')", "__contains__", VALUE_MAP, KIND_MAP),
        (
            "ValueEntry.data(kind_entry)",
            "data",
            f"map_indexing_suite_{VALUE_MAP}_entry",
            f"map_indexing_suite_{KIND_MAP}_entry",
        ),
        ("OptionalFixtureValue.value.fget(number)", "value", "OptionalFixtureValue", "OptionalFixtureNumber"),
        (
            "OptionalFixtureValue.value.fset(number, FixtureValue())",
            "value",
            "OptionalFixtureValue",
            "OptionalFixtureNumber",
        ),
        ("FixtureValue.text.fget(kinds)", "text", "FixtureValue", "vector_of_FixtureKind"),
        ("FixtureValue.text.fset(kinds, 'b')", "text", "FixtureValue", "vector_of_FixtureKind"),
        ("FixtureOwner.kinds.fget(FixtureValue('b'))", "kinds", "FixtureOwner", "FixtureValue"),
        ("FixtureOwner.kinds.fset(FixtureValue('b'), kinds)", "kinds", "FixtureOwner", "FixtureValue"),
    ],
)
def test_a_method_refuses_an_object_of_another_class(call, method, expected, received):
    owner = FixtureOwner()
    owner.kinds.append(FixtureKind.special)
    owner.by_name["a"] = FixtureValue("a")
    owner.kind_by_name["a"] = FixtureKind.special
    names = dict(
        globals(),
        ValueMap=type(owner.by_name),
        ValueEntry=type(next(iter(owner.by_name))),
        kinds=owner.kinds,
        kind_map=owner.kind_by_name,
        kind_entry=next(iter(owner.kind_by_name)),
        number=owner.maybe_number,
    )
    with pytest.raises(TypeError) as raised:
        eval(call, names)
    assert str(raised.value) == f"descriptor '{method}' requires a '{expected}' object but received '{received}'"
    assert (list(owner.kinds), owner.kind_by_name["a"], owner.maybe_number.value) == (
        [FixtureKind.special],
        FixtureKind.special,
        None,
    )


# A Python subclass's objects hold the container all the same.
def test_methods_on_an_object_of_a_subclass():
    class Values(vector_of_FixtureValue):
        pass

    values = Values()
    values.extend([FixtureValue("a"), FixtureValue("b")])
    del values[0]
    assert [value.text for value in values] == ["b"] and FixtureValue("b") in values


def test_list_membership_and_errors():
    values = owner_with("a").values
    assert FixtureValue("a") in values and FixtureValue("b") not in values and 3 not in values
    with pytest.raises(IndexError, match="Index out of range"):
        values[1]
    with pytest.raises(TypeError, match="Invalid index type"):
        values["0"]
    with pytest.raises(TypeError, match="Attempting to append an invalid type"):
        values.append(3)
    with pytest.raises(IndexError, match="slice step size not supported."):
        values[::2]


# One list of each kind of element: its class, two elements, and what tells an element's value.
LIST_KINDS = {
    "class": ("fixtures.vector_of_FixtureValue", "[fixtures.FixtureValue('a'), fixtures.FixtureValue('b')]", "v.text"),
    "enumeration": (
        "fixtures.vector_of_FixtureKind",
        "[fixtures.FixtureKind.special, fixtures.FixtureKind.plain]",
        "int(v)",
    ),
    "byte": ("t.vector_of_unsigned_char", "[1, 255]", "v"),
    "32-bit integer": ("t.vector_of_std_uint32_t", "[7, 2**32 - 1]", "v"),
    "64-bit integer": ("t.vector_of_sequence_node_id", "[9, 2**64 - 1]", "v"),
    "string": ("t.vector_of_std_string", "['a', 'b' * 40]", "v"),
}
# Each edit at the first index past each end, then the list read whole.
PAST_THE_ENDS = """
import tormo_api as t
import tormo_api_fixtures as fixtures

def outcome(edit):
    x = {make}()
    x.extend({elements})
    try:
        exec(edit, {{"x": x}})
        raised = "nothing raised"
    except IndexError as error:
        raised = str(error)
    return raised, [{value_of} for v in x] == [{value_of} for v in {elements}]

for edit in {edits}:
    print(edit, outcome(edit), flush=True)
"""


# Reading, replacing and deleting: past the end, what was let through would read or change
# memory beyond the list, so each kind runs in an interpreter of its own.
EDITS = ["x[2]", "x[-3]", "x[2] = x[0]", "x[-3] = x[0]", "del x[2]", "del x[-3]"]


@pytest.mark.parametrize("make, elements, value_of", LIST_KINDS.values(), ids=LIST_KINDS.keys())
def test_an_index_past_either_end_is_refused_for_every_kind_of_element(make, elements, value_of, child_python):
    out = child_python(PAST_THE_ENDS.format(make=make, elements=elements, value_of=value_of, edits=EDITS))
    assert out.splitlines() == [f"{edit} ('Index out of range', True)" for edit in EDITS]


# An element read from a list that the owner then replaces with a shorter one (or
# empties), whether by indexing or by iteration, checks its index against the list on
# every access: past the end it raises, and it reads the new element once there is one.
@pytest.mark.parametrize("read_last", ["owner.values[2]", "list(owner.values)[2]", "[*iter(owner.values)][-1]"])
def test_list_element_after_the_owner_shrank_the_list(child_python, read_last):
    out = child_python(
        f"""
        from tormo_api_fixtures import FixtureOwner, FixtureValue, vector_of_FixtureValue
        owner = FixtureOwner()
        for text in ("a" * 64, "b" * 64, "c" * 64):
            owner.values.append(FixtureValue(text))
        last = {read_last}
        owner.values = vector_of_FixtureValue()
        for access in (lambda: last.text, lambda: setattr(last, "text", "x"), lambda: repr(last.text)):
            try:
                access()
            except IndexError as error:
                print(error)
        # Once the owner's list is long enough again, the element reads its new value.
        for text in ("d", "e", "f"):
            owner.values.append(FixtureValue(text))
        print(last.text)
        """
    )
    assert out.splitlines() == ["Index out of range"] * 3 + ["f"]


# Proxies left past the end of a shrunk list have no element to copy out: an edit that
# reaches the end of the list completes, and the record of the list's proxies stays sound
# for the accesses after it.
@pytest.mark.parametrize(
    "edit, remaining",
    [
        ("del owner.values[1]", ["x"]),
        ("del owner.values[1:]", ["x"]),
        ("owner.values[1:] = [FixtureValue('z')]", ["x", "z"]),
        ("owner.values[0:2] = []", []),
    ],
)
def test_edit_through_the_list_after_the_owner_shrank_it(child_python, edit, remaining):
    out = child_python(
        f"""
        from tormo_api_fixtures import FixtureOwner, FixtureValue, vector_of_FixtureValue
        owner = FixtureOwner()
        for text in "abcd":
            owner.values.append(FixtureValue(text * 64))
        stale = [owner.values[2], owner.values[3]]
        shorter = vector_of_FixtureValue()
        for text in "xy":
            shorter.append(FixtureValue(text))
        owner.values = shorter
        edited = owner.values[1]
        {edit}
        print([value.text for value in owner.values], edited.text)
        for element in stale:
            try:
                element.text
            except IndexError as error:
                print(error)
        # The record of proxies still holds: new proxies, edits and releases work.
        del edited, stale
        if len(owner.values):
            first = owner.values[0]
            del owner.values[0]
            print(first.text)
        """
    )
    lines = out.splitlines()
    assert lines[0] == f"{remaining} y"
    assert lines[1:3] == ["Index out of range"] * 2
    assert lines[3:] == (["x"] if remaining else [])


def test_iteration_hands_out_references_into_the_list():
    owner = owner_with("a", "b")
    for value in owner.values:
        value.text += "!"
    assert [value.text for value in owner.values] == ["a!", "b!"]
    # Removed through the list, an element from iteration keeps its value.
    first = next(iter(owner.values))
    del owner.values[0]
    assert (first.text, [value.text for value in owner.values]) == ("a!", ["b!"])


# Iteration finds each next element or entry when it is reached, from the list or map as it
# is then: changes made meanwhile are followed instead of leaving the iteration on freed
# storage.
def test_iteration_follows_changes_made_meanwhile():
    owner = owner_with("a", "b", "c")
    seen = []
    for value in owner.values:
        seen.append(value.text)
        if value.text == "a":
            del owner.values[2]
    assert seen == ["a", "b"]
    for key in "abc":
        owner.by_name[key] = FixtureValue(key)
    keys = []
    for entry in owner.by_name:
        keys.append(entry.key())
        del owner.by_name["b"]  # a key it no longer holds: nothing happens
        owner.by_name["d"] = FixtureValue("d")
    assert keys == ["a", "c", "d"]


def test_map_entries_in_key_order_with_references():
    owner = FixtureOwner()
    for key in ("b", "c", "a"):
        owner.by_name[key] = FixtureValue(key.upper())
    entries = list(owner.by_name)
    assert [(entry.key(), entry.data().text) for entry in entries] == [("a", "A"), ("b", "B"), ("c", "C")]
    assert type(entries[0]).__name__ == "map_indexing_suite_map_std::string_to_FixtureValue_entry"
    owner.by_name["a"].text = "changed"
    assert owner.by_name["a"].text == "changed"
    with pytest.raises(KeyError):
        owner.by_name["z"]


def test_map_of_enumerations():
    kinds = FixtureOwner().kind_by_name
    kinds["b"] = FixtureKind.special
    kinds["a"] = FixtureKind.plain
    assert [repr(entry) for entry in kinds] == ["(a, plain)", "(b, special)"]
    assert kinds["b"] == FixtureKind.special and "a" in kinds and 3 not in kinds
    del kinds["missing"]
    del kinds["a"]
    assert len(kinds) == 1
    for key, error, message in [
        (3, TypeError, "Invalid index type"),
        ("z", KeyError, "Invalid key"),
        (slice(0, 1), RuntimeError, "Slicing not supported"),
    ]:
        with pytest.raises(error, match=message):
            kinds[key]
    with pytest.raises(TypeError, match="Invalid assignment"):
        kinds["c"] = "special"


# A read-only field refuses assignment; what it hands out still changes the owner.
def test_read_only_fields():
    owner = FixtureOwner()
    owner.fixed_nest.values.append(FixtureValue("v"))
    owner.fixed_kinds.append(FixtureKind.special)
    assert (owner.nest.values[0].text, list(owner.kinds)) == ("v", [FixtureKind.special])
    for name, value in [("fixed_nest", FixtureNest()), ("fixed_kinds", vector_of_FixtureKind())]:
        with pytest.raises(AttributeError):
            setattr(owner, name, value)


# An entry from iterating a map looks its key up on every access: once the key is removed,
# or the map replaced through its owner, it raises until the key is there again. Its data(),
# taken before the key was removed through the map, keeps the value removed.
def test_map_entry_after_its_key_was_removed(child_python):
    out = child_python(
        """
        from tormo_api_fixtures import FixtureOwner, FixtureValue
        owner = FixtureOwner()
        for key in ("a", "b", "c"):
            owner.by_name[key] = FixtureValue(key * 64)
        entries = list(owner.by_name)
        removed_data = entries[1].data()
        del owner.by_name["b"]
        print(removed_data.text[:2])
        owner.by_name = type(owner.by_name)()
        owner.by_name["c"] = FixtureValue("new")
        for entry in entries:
            for access in (entry.key, lambda: entry.data().text, lambda: repr(entry)[:4]):
                try:
                    print(access())
                except KeyError as error:
                    print(error)
        """
    )
    assert out.splitlines() == ["bb"] + ["'Invalid key'"] * 6 + ["c", "new", "(c, "]


# Removing keys next to live proxies, one larger than every key a proxy holds included:
# only the proxy of the removed key takes a copy, the others keep to the map.
def test_map_removal_next_to_proxies(child_python):
    out = child_python(
        """
        from tormo_api_fixtures import FixtureOwner, FixtureValue
        owner = FixtureOwner()
        for key in "abc":
            owner.by_name[key] = FixtureValue(key * 64)
        first, middle = owner.by_name["a"], owner.by_name["b"]
        del owner.by_name["c"]
        del owner.by_name["b"]
        del owner.by_name["zz"]
        print(sorted(entry.key() for entry in owner.by_name), first.text[:2], middle.text[:2])
        # The removed entry's proxy holds a copy of its own; the others still refer to the map.
        middle.text = "m"
        first.text = "f"
        print(owner.by_name["a"].text, "b" in owner.by_name, middle.text)
        # A proxy whose key left with a map replaced through the owner goes on looking it up.
        owner.by_name = type(owner.by_name)()
        del owner.by_name["a"]
        try:
            first.text
        except KeyError as error:
            print(error)
        owner.by_name["a"] = FixtureValue("again")
        print(first.text)
        """
    )
    assert out.splitlines() == ["['a'] aa bb", "f False m", "'Invalid key'", "again"]


@pytest.mark.parametrize(
    "assigned, read",
    [(5, 5), (0, 0), (2**16 - 1, 2**16 - 1), (None, None)],
)
def test_arithmetic_optional(assigned, read):
    optional = OptionalFixtureNumber()
    assert optional.value is None
    optional.value = assigned
    assert optional.value == read


@pytest.mark.parametrize(
    "optional, assigned, error, message",
    [
        (
            OptionalFixtureValue,
            "text",
            ValueError,
            "Wrong type, check the type of the optional you're assigning to with type()",
        ),
        (
            OptionalFixtureNumber,
            "5",
            ValueError,
            "Wrong type, check the type of the optional you're assigning to with type()",
        ),
        (
            OptionalFixtureNumber,
            1.5,
            ValueError,
            "Wrong type, check the type of the optional you're assigning to with type()",
        ),
        (OptionalFixtureNumber, -1, OverflowError, None),
        (OptionalFixtureNumber, 2**16, OverflowError, None),
    ],
)
def test_refused_assignment_keeps_the_optional(optional, assigned, error, message):
    holder = optional()
    holder.value = FixtureValue("kept") if optional is OptionalFixtureValue else 7
    with pytest.raises(error) as raised:
        holder.value = assigned
    if message is not None:
        assert str(raised.value) == message
    kept = holder.value
    assert (kept.text if optional is OptionalFixtureValue else kept) in ("kept", 7)


def test_optional_value_is_a_reference_into_the_optional():
    owner = FixtureOwner()
    owner.maybe.value = FixtureValue("a")
    owner.maybe.value.text = "b"
    assert owner.maybe.value.text == "b"
    value = owner.maybe.value
    owner.maybe.value = value  # assigning a value to its own optional
    assert owner.maybe.value.text == "b"


# A value read from an optional that is emptied afterwards looks the optional up on every
# access: it raises while the optional is empty and reads the new value once it is filled.
def test_optional_value_after_the_optional_was_emptied(child_python):
    out = child_python(
        """
        from tormo_api_fixtures import FixtureOwner, FixtureValue, OptionalFixtureValue
        def report(access):
            try:
                access()
            except RuntimeError as error:
                print(error)
        for optional in (OptionalFixtureValue(), FixtureOwner().maybe):
            optional.value = FixtureValue("x" * 256)
            earlier = optional.value
            optional.value = None
            report(lambda: earlier.text)
            report(lambda: setattr(earlier, "text", "y"))
            report(lambda: setattr(optional, "value", earlier))
            del optional
            report(lambda: earlier.text)
        # Filled again, the optional's new value is what the earlier object reads.
        optional = OptionalFixtureValue()
        optional.value = FixtureValue("old")
        earlier = optional.value
        optional.value = None
        optional.value = FixtureValue("new")
        print(earlier.text)
        """
    )
    message = "The optional this value was read from is empty"
    assert out.splitlines() == [message] * 8 + ["new"]


@pytest.mark.parametrize(
    "raw, text",
    [(b"abc", "abc"), (b"", ""), (b"a\x00b", "a\x00b"), ("é".encode(), "é")],
)
def test_byte_list_views(raw, text):
    from tormo_api_fixtures import bytes_as_bytearray, bytes_as_str

    assert bytes_as_str(raw) == text
    array = bytes_as_bytearray(raw)
    assert type(array) is bytearray and array == bytearray(raw)


def test_byte_list_as_str_refuses_bytes_that_are_not_utf8():
    from tormo_api_fixtures import bytes_as_str

    with pytest.raises(UnicodeDecodeError):
        bytes_as_str(b"\xff")
