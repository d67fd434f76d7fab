"""Class-typed members handed out as references into their owner.

A member read from a list element or from an optional's value finds its member again
through its owner on every access, never by the address it had when it was read: it
follows an element that a growing list moved, and raises once the optional is emptied.
"""

import pytest


# The element moved when the list grew, or was removed through the list, whose proxy
# then keeps a copy of it; either way the member reads the element's value.
@pytest.mark.parametrize(
    "edit, remaining",
    [
        ("for _ in range(100): ranges.append(logical_address_range(2, 2**40, 1))", 101),
        ("ranges.extend([logical_address_range(3, 0, 1)] * 1000)", 1001),
        ("del ranges[0]", 0),
        ("ranges[:] = [logical_address_range(4, 0, 1)]", 1),
    ],
)
def test_member_of_a_list_element_after_the_list_changed(child_python, edit, remaining):
    out = child_python(
        f"""
        from tormo_api import logical_address_range, vector_of_logical_address_range
        ranges = vector_of_logical_address_range()
        ranges.append(logical_address_range(1, 16, 16))
        start, end = ranges[0].start, ranges[0].end
        {edit}
        print(len(ranges), start.segment_index, start.offset, end.offset)
        end.offset = 40
        print(end.offset)
        """
    )
    assert out.splitlines() == [f"{remaining} 1 16 32", "40"]


def test_writes_through_a_member_reach_the_list_element():
    from tormo_api import VirtualAddress, logical_address_range, vector_of_logical_address_range

    ranges = vector_of_logical_address_range()
    ranges.append(logical_address_range(1, 16, 16))
    start = ranges[0].start
    ranges.extend([logical_address_range()] * 100)
    start.offset = 5
    ranges[0].end.offset = 6
    ranges[0].end.segment_index += 1
    assert repr(ranges[0]) == "logical_address_range(start=0x1:0x5, end=0x2:0x6)"
    # Assigning a member copies the value in: the assigned object stays apart.
    address = VirtualAddress(7)
    ranges[0].start = address
    address.offset = 8
    ranges[1].end = ranges[0].start
    assert (ranges[0].start.offset, ranges[1].end.offset) == (7, 7)


# Chains of members (list element -> member, -> optional member, -> its value), each
# resolved from the list on every access, reading and writing.
def test_member_chains_through_a_list_that_grows(child_python):
    out = child_python(
        """
        from tormo_api_fixtures import FixtureNest, FixtureValue, vector_of_FixtureNest
        nodes = vector_of_FixtureNest()
        nodes.append(FixtureNest())
        nodes[0].first.text = "first" * 20
        nodes[0].maybe.value = FixtureValue("a" * 64)
        first, maybe, value = nodes[0].first, nodes[0].maybe, nodes[0].maybe.value
        for _ in range(100):
            nodes.append(FixtureNest())
        print(first.text[:5], maybe.value.text[:1], value.text[:1])
        value.text = "b"
        first.text = "c"
        print(nodes[0].maybe.value.text, nodes[0].first.text)
        """
    )
    assert out.splitlines() == ["first a a", "b c"]


# A member of an optional's value, once the optional is emptied: it raises, also when the
# optional was reached through a list element; filled again, it refers to the new value.
@pytest.mark.parametrize(
    "setup, member, optional, refill, read_back",
    [
        (
            "holder = OptionalFixtureNest(); holder.value = FixtureNest()",
            "holder.value.first",
            "holder",
            "FixtureNest()",
            "holder.value.first.text",
        ),
        (
            "nodes = vector_of_FixtureNest(); nodes.append(FixtureNest()); nodes[0].maybe.value = FixtureValue()",
            "nodes[0].maybe.value",
            "nodes[0].maybe",
            "FixtureValue()",
            "nodes[0].maybe.value.text",
        ),
    ],
)
def test_member_of_an_emptied_optional(child_python, setup, member, optional, refill, read_back):
    out = child_python(
        f"""
        from tormo_api_fixtures import FixtureNest, FixtureValue, OptionalFixtureNest, vector_of_FixtureNest
        {setup}
        member = {member}
        {optional}.value = None
        for access in (lambda: member.text, lambda: setattr(member, "text", "y")):
            try:
                access()
            except RuntimeError as error:
                print(error)
        {optional}.value = {refill}
        member.text = "new"
        print({read_back})
        """
    )
    assert out.splitlines() == ["The optional this value was read from is empty"] * 2 + ["new"]


# The member keeps its owner alive after the owner's name is gone; the owner is freed
# with the last member read from it.
def test_member_keeps_its_owner_alive(child_python):
    out = child_python(
        """
        import gc
        import weakref
        from tormo_api import logical_address_range
        from tormo_api_fixtures import FixtureNest, FixtureValue, OptionalFixtureNest
        address_range = logical_address_range(1, 16, 16)
        start = address_range.start
        del address_range
        holder = OptionalFixtureNest()
        holder.value = FixtureNest()
        holder.value.maybe.value = FixtureValue("kept")
        text_owner = holder.value.maybe.value
        watch = weakref.ref(holder)
        del holder
        gc.collect()
        junk = [logical_address_range(9, 2**40, 1) for _ in range(1000)]
        print(start.offset, text_owner.text, watch() is not None)
        del text_owner
        print(watch() is None)
        """
    )
    assert out.splitlines() == ["16 kept True", "True"]
