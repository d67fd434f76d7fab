"""References several owners deep: an element of a list, a value of a map, the value of an
optional and an entry from iterating a map, all inside a nest that itself sits in a list, an
optional, a map or a member of an owner. Each is kept across a change of its owners and must
then either follow its value or raise; dropping it afterwards must leave the interpreter
sound.

Dropping such a reference looks none of its containers up, so it leaves the interpreter
sound and no entry behind, also when an optional on its way was emptied or a grown outer
list moved the inner list its proxies are filed under; a map entry whose key was removed
raises from key() and data().
"""

import pytest

SCRIPT = """
import gc
import tormo_api_fixtures
from tormo_api_fixtures import FixtureNest, FixtureOwner, OptionalFixtureNest, nest_of, vector_of_FixtureNest
map_of_nests = getattr(tormo_api_fixtures, "map_std::string_to_FixtureNest")

def outcome(access):
    try:
        return access()[:1]
    except (IndexError, KeyError, RuntimeError) as error:
        return type(error).__name__

owner = FixtureOwner()
owner.nests.append(nest_of("f"))
owner.nests.append(nest_of("ab"))
owner.maybe_nest.value = nest_of("ab")
owner.nest_by_name["n"] = nest_of("ab")
owner.nest = nest_of("ab")
new = nest_of("xy")

element, value, stored, entry = NEST.values[1], NEST.by_name["b"], NEST.maybe.value, list(NEST.by_name)[1]
assert entry.data() is value
CHANGE
print([outcome(access) for access in (
    lambda: element.text, lambda: value.text, lambda: stored.text, entry.key, lambda: entry.data().text)])

del element, value, stored, entry
gc.collect()
# What files the references is still sound: new references, edits and releases.
fresh = FixtureOwner()
fresh.nests.append(nest_of("cd"))
kept = fresh.nests[0].values[1]
del fresh.nests[0].values[0]
print(kept.text[:1])
"""

OLD = ["b", "b", "b", "b", "b"]
NEW = ["y", "y", "y", "b", "y"]


def raising(error):
    return [error] * 5


CASES = [
    # A nest in a list, at index 1.
    ("owner.nests[1]", "del owner.nests[0]", OLD),  # the nest moves to index 0
    ("owner.nests[1]", "del owner.nests[1]", OLD),  # removed through the list: a copy
    ("owner.nests[1]", "owner.nests[:] = []", OLD),
    ("owner.nests[1]", "owner.nests.extend([FixtureNest()] * 100)", OLD),  # grown: moved in memory
    ("owner.nests[1]", "owner.nests[1] = new", NEW),
    ("owner.nests[1]", "owner.nests = owner.nests[:1]", raising("IndexError")),  # shrunk through the owner
    ("owner.nests[1]", "owner.nests = vector_of_FixtureNest()", raising("IndexError")),
    # A nest in an optional.
    ("owner.maybe_nest.value", "owner.maybe_nest.value = None", raising("RuntimeError")),
    ("owner.maybe_nest.value", "owner.maybe_nest = OptionalFixtureNest()", raising("RuntimeError")),
    ("owner.maybe_nest.value", "owner.maybe_nest.value = new", NEW),
    # A nest in a map.
    ("owner.nest_by_name['n']", "del owner.nest_by_name['n']", OLD),
    ("owner.nest_by_name['n']", "for key in 'abcdefghijklm': owner.nest_by_name[key] = FixtureNest()", OLD),
    ("owner.nest_by_name['n']", "owner.nest_by_name['n'] = new", NEW),
    ("owner.nest_by_name['n']", "owner.nest_by_name = map_of_nests()", raising("KeyError")),
    # A nest as a member.
    ("owner.nest", "owner.nest = new", NEW),
    ("owner.nest", "owner.nest = FixtureNest()", ["IndexError", "KeyError", "RuntimeError", "KeyError", "KeyError"]),
    ("owner.nest", "del owner", OLD),  # the references keep the owner alive
    # The nest's own containers, changed through another path to them.
    ("owner.nests[1]", "del owner.nests[1].values[0]", OLD),  # the element moves to index 0
    ("owner.nests[1]", "del owner.nests[1].values[1]", OLD),
    ("owner.nests[1]", "owner.nests[1].values[1] = new.values[1]", ["y", "b", "b", "b", "b"]),
    ("owner.nests[1]", "del owner.nests[1].by_name['b']", ["b", "b", "b", "KeyError", "KeyError"]),
    ("owner.nests[1]", "owner.nests[1].maybe.value = None", ["b", "b", "RuntimeError", "b", "b"]),
]


@pytest.mark.parametrize("nest, change, expected", CASES)
def test_reference_kept_across_a_change_of_its_owners(child_python, nest, change, expected):
    out = child_python(SCRIPT.replace("NEST", nest).replace("CHANGE", change))
    assert out.splitlines() == [str(expected), "d"]


# One Python object per part while it lives, however it is reached: an edit through one
# path moves the references taken through another.
def test_parts_reached_twice_are_the_same_object():
    from tormo_api_fixtures import FixtureNest, FixtureOwner, FixtureValue

    owner = FixtureOwner()
    owner.nests.append(FixtureNest())
    assert owner.nests is owner.nests
    assert owner.nests[0].values is owner.nests[-1].values is next(iter(owner.nests)).values
    owner.nests[0].maybe.value = FixtureValue("v")
    assert owner.nests[0].maybe.value is owner.nests[0].maybe.value
    owner.nests[0].by_name["k"] = FixtureValue("k")
    assert owner.nests[0].by_name["k"] is next(iter(owner.nests[0].by_name)).data()


# A list inside a list or a map: an element of the inner list follows it through edits of
# the inner list, and keeps its value once the inner list is removed from its container.
@pytest.mark.parametrize("outer, key", [("lists", 0), ("list_by_name", "k")])
def test_element_of_a_list_inside_a_container(outer, key):
    from tormo_api_fixtures import FixtureOwner, FixtureValue, vector_of_FixtureValue

    owner = FixtureOwner()
    inner = vector_of_FixtureValue()
    inner.extend([FixtureValue("a"), FixtureValue("b")])
    if outer == "lists":
        owner.lists.append(inner)
    else:
        owner.list_by_name[key] = inner
    element = getattr(owner, outer)[key][1]
    del getattr(owner, outer)[key][0]
    assert getattr(owner, outer)[key][0] is element and element.text == "b"
    del getattr(owner, outer)[key]
    element.text += "!"
    assert (element.text, len(getattr(owner, outer))) == ("b!", 0)


# Reading an index or a slice may run Python code (`__index__`) that changes the owner of the
# list it indexes: growing the owner moves the list, removing the list's nest from the owner
# leaves the list to the reference's own copy. The list is found once that code has run,
# and read or written where it is then. Likewise an element looked for with `in`, whose
# conversion asks Python code for its class.
INDEX_SCRIPT = """
from tormo_api_fixtures import FixtureKind, FixtureNest, FixtureOwner, FixtureValue, nest_of

owner = FixtureOwner()
owner.nests.append(nest_of("ab"))
owner.nests[0].kinds.append(FixtureKind.special)
values, kinds = owner.nests[0].values, owner.nests[0].kinds

def change():
    CHANGE

class At:
    def __init__(self, position):
        self.position = position

    def __index__(self):
        change()
        return self.position

class Special(int):
    @property
    def __class__(self):
        change()
        return FixtureKind

def texts(values):
    return [value.text[:1] for value in values]

read = None
OPERATION
print(read, texts(values), texts(owner.nests[0].values) if len(owner.nests) else None)
"""

# What the operation reads, then the list after it.
INDEX_OPERATIONS = {
    "read": ("read = values[At(1)].text[:1]", "b", ["a", "b"]),
    "read from the end": ("read = values[At(-1)].text[:1]", "b", ["a", "b"]),
    "read a slice": ("read = texts(values[At(1):])", ["b"], ["a", "b"]),
    "write": ("values[At(0)] = FixtureValue('z' * 64)", None, ["z", "b"]),
    "write a slice": ("values[At(1):] = [FixtureValue('z' * 64)] * 2", None, ["a", "z", "z"]),
    "delete": ("del values[At(0)]", None, ["b"]),
    "delete a slice": ("del values[:At(1)]", None, ["b"]),
    "look for an element": ("read = (Special(1) in kinds, Special(0) in kinds)", (True, False), ["a", "b"]),
}
INDEX_CHANGES = {
    "grows the owner": ("owner.nests.extend([FixtureNest()] * 64)", True),
    "removes the nest from the owner": ("del owner.nests[:1]", False),
}


@pytest.mark.parametrize("change", INDEX_CHANGES)
@pytest.mark.parametrize("operation", INDEX_OPERATIONS)
def test_an_index_that_changes_the_lists_owner(child_python, operation, change):
    statement, read, after = INDEX_OPERATIONS[operation]
    code, kept_by_the_owner = INDEX_CHANGES[change]
    out = child_python(INDEX_SCRIPT.replace("CHANGE", code).replace("OPERATION", statement))
    assert out.splitlines() == [f"{read} {after} {after if kept_by_the_owner else None}"]
