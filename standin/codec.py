"""The byte format of classic-service payloads.

A payload is the bare concatenation of its values: little-endian integers at their own
width, strings and byte strings as an 8-byte length then the bytes, sequences and maps as
an 8-byte count then the elements, optionals as a flag byte then the value. There is no
header, tag or padding, so reading needs to know the type of every value in advance: each
kind below knows how to write and read one type.

The reader is strict, unlike the client's: this server would rather refuse a payload
than guess, so a short payload, a count that cannot fit in the bytes left, or bytes left
over after the last argument all raise `CodecError`.
"""

import struct


class CodecError(ValueError):
    """A payload that does not hold what its type says."""


class Writer:
    """Appends values to a growing payload."""

    def __init__(self):
        self._out = bytearray()

    def raw(self, data):
        self._out += data

    def payload(self):
        return bytes(self._out)


class Reader:
    """Takes values from the front of a payload."""

    def __init__(self, data):
        self._data = memoryview(bytes(data))
        self._pos = 0

    def take(self, size):
        if size > self.remaining():
            raise CodecError(f"payload ends {size - self.remaining()} byte(s) short")
        chunk = self._data[self._pos : self._pos + size]
        self._pos += size
        return bytes(chunk)

    def remaining(self):
        return len(self._data) - self._pos

    def count(self, min_element_size):
        """Reads an element count and refuses one that the bytes left cannot hold, so that
        a hostile count never makes us allocate for it."""
        n = U64.read(self)
        if n * min_element_size > self.remaining():
            raise CodecError(f"count {n} does not fit in the {self.remaining()} byte(s) left")
        return n

    def finish(self):
        if self.remaining():
            raise CodecError(f"{self.remaining()} byte(s) left over after the last value")


class Int:
    """A fixed-width little-endian integer (also bools, enumerations and sizes)."""

    def __init__(self, fmt, name):
        self._struct = struct.Struct("<" + fmt)
        self.size = self._struct.size
        self.name = name

    def write(self, w, value):
        try:
            w.raw(self._struct.pack(value))
        except struct.error as e:
            raise CodecError(f"{self.name}: {e}") from None

    def read(self, r):
        return self._struct.unpack(r.take(self.size))[0]

    def default(self):
        return 0


class Bool:
    """One byte; any non-zero byte reads as true, as the client reads it."""

    size = 1

    def write(self, w, value):
        w.raw(b"\x01" if value else b"\x00")

    def read(self, r):
        return r.take(1) != b"\x00"

    def default(self):
        return False


class Bytes:
    """An 8-byte length then the bytes: a `std::string` holding raw bytes, or a vector of
    unsigned chars, which travel alike."""

    size = 8

    def write(self, w, value):
        U64.write(w, len(value))
        w.raw(bytes(value))

    def read(self, r):
        return r.take(r.count(1))

    def default(self):
        return b""


class Text(Bytes):
    """A string meant as text; kept as `str`, and any bytes survive a round trip."""

    def write(self, w, value):
        super().write(w, value.encode("utf-8", "surrogateescape"))

    def read(self, r):
        return super().read(r).decode("utf-8", "surrogateescape")

    def default(self):
        return ""


class Vector:
    size = 8

    def __init__(self, element):
        self.element = element

    def write(self, w, values):
        U64.write(w, len(values))
        for v in values:
            self.element.write(w, v)

    def read(self, r):
        return [self.element.read(r) for _ in range(r.count(self.element.size))]

    def default(self):
        return []


class Optional:
    """A flag byte, then the value when the flag is set; `None` stands for empty."""

    size = 1

    def __init__(self, element):
        self.element = element

    def write(self, w, value):
        if value is None:
            w.raw(b"\x00")
        else:
            w.raw(b"\x01")
            self.element.write(w, value)

    def read(self, r):
        return self.element.read(r) if Bool().read(r) else None

    def default(self):
        return None


class Map:
    """An 8-byte count then key, value per entry, in ascending key order. `order` gives
    the sort key of a key where Python's own order of the key is not the wire order."""

    size = 8

    def __init__(self, key, value, order=None):
        self.key = key
        self.value = value
        self.order = order

    def write(self, w, mapping):
        U64.write(w, len(mapping))
        for k in sorted(mapping, key=self.order):
            self.key.write(w, k)
            self.value.write(w, mapping[k])

    def read(self, r):
        # The first of repeated keys wins, as in the client's maps.
        result = {}
        for _ in range(r.count(self.key.size + self.value.size)):
            k = self.key.read(r)
            v = self.value.read(r)
            result.setdefault(k, v)
        return result

    def default(self):
        return {}


U8 = Int("B", "u8")
U16 = Int("H", "u16")
U32 = Int("I", "u32")
U64 = Int("Q", "u64")
I32 = Int("i", "i32")
I64 = Int("q", "i64")
BOOL = Bool()
BYTES = Bytes()
TEXT = Text()


def encode(kinds, values):
    """The payload of several values written one after the other."""
    if len(kinds) != len(values):
        raise CodecError(f"{len(values)} value(s) given for {len(kinds)} type(s)")
    w = Writer()
    for kind, value in zip(kinds, values):
        kind.write(w, value)
    return w.payload()


def decode(kinds, payload):
    """The values of a payload that must hold exactly these types, in order."""
    r = Reader(payload)
    values = [kind.read(r) for kind in kinds]
    r.finish()
    return values
