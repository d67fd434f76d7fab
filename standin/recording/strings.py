"""The strings of the recording."""

from standin.recording.layout import DATA_BASE
from standin.wire_types import String, VirtualAddress


def _string(string_id, text, offset, accesses, utf16=False):
    data = text.encode("utf-16-le") if utf16 else text.encode()
    return {
        "value": String(
            string_id,
            data,
            accesses[0][0],
            accesses[-1][0],
            VirtualAddress(offset=DATA_BASE + offset),
            len(data),
            utf16,
        ),
        "accesses": accesses,  # (transition, is write)
    }


# Strings in the data page, past the slots; they are in memory from the start.
STRINGS = (
    _string(1, "Hello, world", 0x800, ((12, True), (640, False), (1800, False))),
    _string(2, "/etc/demo.conf", 0x820, ((30, True), (31, False))),
    _string(3, "password=hunter2", 0x840, ((500, True), (2500, False))),
    _string(4, "C:\\Users\\demo", 0x860, ((1200, True), (1300, False)), utf16=True),
    _string(5, "checksum mismatch", 0x8A0, ((2200, True),)),
    _string(6, "HELLO AGAIN", 0x8C0, ((2990, True), (2999, False))),
)
