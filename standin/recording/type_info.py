"""Types of the binaries' debug information, as nested dicts: kind (a `TypeKind`), size,
name and mangled name (bytes), fields, error. A field: type, name (bytes), offset, bitfield
position and length, item value."""

import enum

from standin.recording.operating_system import DEMO


class TypeKind(enum.IntEnum):
    """The kinds of TypeDescriptionKind that the recording's types use."""

    none = 0
    error = 1
    void = 2
    u8 = 3
    u16 = 4
    u32 = 5
    u64 = 6
    i8 = 8
    i32 = 10
    struct = 21
    enum = 23
    pointer = 25


def type_(kind, size, name, fields=(), mangled=b"", error=""):
    return dict(kind=kind, size=size, name=name, mangled=mangled, fields=list(fields), error=error)


def field_(type_description, name, offset=0, position=0, length=0, item=0):
    return dict(type=type_description, name=name, offset=offset, position=position, length=length, item=item)


INT = type_(TypeKind.i32, 4, b"int")
CHAR = type_(TypeKind.i8, 1, b"char")
UNSIGNED = type_(TypeKind.u32, 4, b"unsigned int")
POINT = type_(TypeKind.struct, 8, b"struct point", [field_(INT, b"x"), field_(INT, b"y", offset=4)], b"5point")
TYPES = {
    DEMO.binary_id: (
        INT,
        CHAR,
        POINT,
        type_(
            TypeKind.struct,
            4,
            b"struct flags",
            [field_(UNSIGNED, b"ready", 0, 0, 1), field_(UNSIGNED, b"mode", 0, 1, 3)],
        ),
        type_(
            TypeKind.enum,
            4,
            b"enum color",
            [field_(type_(TypeKind.none, 0, b""), name, item=i) for i, name in enumerate((b"RED", b"GREEN", b"BLUE"))],
        ),
        # A field two levels down, and a mangled name with a zero byte inside.
        type_(
            TypeKind.struct,
            24,
            b"struct config",
            [
                field_(type_(TypeKind.pointer, 8, b"char *", [field_(CHAR, b"")]), b"path"),
                field_(POINT, b"origin", offset=8),
                field_(
                    type_(TypeKind.struct, 8, b"struct point", [field_(INT, b"x"), field_(INT, b"y", offset=4)]),
                    b"end\x00point",
                    offset=16,
                ),
            ],
            b"6config\x00v1",
        ),
    ),
}
# Parsing the types of a binary: the kernel's take the server this long.
KERNEL_TYPES_PARSE_MS = 5000
# `struct nest<n>` resolves for any n up to this: a chain of n structs, each holding the next.
MAX_NEST = 200


def nested_type(depth):
    """struct nest<depth>: one field `inner` of struct nest<depth - 1>; nest0 holds an int."""
    description = type_(TypeKind.struct, 4, b"struct nest0", [field_(INT, b"value")])
    for level in range(1, depth + 1):
        description = type_(TypeKind.struct, 4, b"struct nest%d" % level, [field_(description, b"inner")])
    return description


def resolve_type(binary_path, name):
    """The type named `name` exactly, or an error description."""
    if name.startswith(b"struct nest") and name[11:].isdigit() and int(name[11:]) <= MAX_NEST:
        return nested_type(int(name[11:]))
    for description in TYPES.get(binary_path, ()):
        if description["name"] == name:
            return description
    return type_(TypeKind.error, 0, b"", error=f"No type named {name.decode(errors='replace')}")


def find_types(binary_path, name):
    return [t for t in TYPES.get(binary_path, ()) if name in t["name"]]
