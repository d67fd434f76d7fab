"""Virtual addresses between the wire structs and the recording's linear addresses."""

from standin import recording


def linear(address):
    """The linear address of a wire VirtualAddress: a logical one adds its segment's base."""
    if address.which() == "linear":
        return address.linear
    logical = address.logical
    segment = logical.segment
    base = recording.segment_base(str(segment.register) if segment.which() == "register" else None)
    return (base + logical.offset) & 0xFFFFFFFFFFFFFFFF


def set_maybe(builder, virtual):
    """Fills a MaybeVirtualAddress: `some` linear address, or `none` for None."""
    if virtual is None:
        builder.none = None
    else:
        builder.init("some").linear = virtual
