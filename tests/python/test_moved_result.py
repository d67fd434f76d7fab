"""Values returned by value through py::moved_result, the call policy of every method of
tormo_connection: moved into their Python object, which behaves as the one the class's
own conversion makes."""

import pytest

from tormo_api_fixtures import FixtureOwner, counted, counted_list, moved_nest_of, nest_of


# What each Python object received costs in copies of its values; a slice makes its
# elements once, and only once.
@pytest.mark.parametrize(
    "received, copies",
    [
        (lambda: [counted()], [0]),
        (lambda: counted_list(), [0, 0, 0]),
        (lambda: counted_list()[1:], [1, 1]),
    ],
    ids=["value", "list", "slice"],
)
def test_returned_value_is_moved_not_copied(received, copies):
    assert [value.copies for value in received()] == copies


# Each script runs on `nest`, returned once through the class's own conversion and once
# moved, and must see the same: the class, references into the nest's containers that
# follow edits and keep their owner alive, and the nest taken as an argument.
@pytest.mark.parametrize(
    "script, result",
    [
        ("", "type(nest)"),
        ("", "[value.text[:1] for value in nest.values]"),
        ("nest.values[0].text = 'z'", "nest.values[0].text"),
        ("element = nest.values[1]; del nest.values[0]", "(element is nest.values[0], element.text[:1])"),
        ("value = nest.by_name['b']; nest = None", "value.text[:1]"),
        ("stored = nest.maybe.value; nest.maybe.value = None", "(nest.maybe.value, type(stored).__name__)"),
        (
            "owner = FixtureOwner(); owner.nests.append(nest); owner.nest = nest",
            "(owner.nests[0].values[1].text[:1], owner.nest.by_name['a'].text[:1])",
        ),
    ],
)
def test_moved_value_behaves_as_a_converted_one(script, result):
    def run(make):
        names = {"nest": make("ab"), "FixtureOwner": FixtureOwner}
        exec(script, names)
        return eval(result, names)

    assert run(moved_nest_of) == run(nest_of)
