"""The guest operating system: Os with its optional version and kernel version, threads,
processes, binaries and their mappings, symbols and symbol contexts."""

import pytest

import tormo_api as t
from connection_checks import exactly
from docstring_table import docstring_id, shown
from tormo_api import (
    Binary,
    KernelVersion,
    MappedBinary,
    MappedMemoryArea,
    OptionalKernelVersion,
    OptionalOs,
    OptionalOsVersionStruct,
    OptionalUInt64,
    Os,
    OsArchi,
    OsFamily,
    OsVersion,
    OsVersionStruct,
    Process,
    Symbol,
    SymbolContext,
    Thread,
    vector_of_MappedMemoryArea,
    vector_of_Process,
    vector_of_Symbol,
)
from value_fields import check_refused_assignment, made

WRONG_TYPE = "Wrong type, check the type of the optional you're assigning to with type()"
LISTS = ["vector_of_Process", "vector_of_MappedMemoryArea", "vector_of_MappedBinary", "vector_of_Symbol"]

DOCSTRINGS = [
    (OsFamily, "Family of an OS"),
    (OsArchi, "Archi of an OS"),
    (OsVersion, "Version of an OS"),
    (OsVersionStruct, "Structure containing the version of an OS"),
    (OsVersionStruct.version, "The version of an OS -> Version"),
    (KernelVersion, "Kernel version of an OS."),
    (KernelVersion.major, "The major of the kernel version -> integer"),
    (KernelVersion.minor, "The minor of the kernel version -> integer"),
    (KernelVersion.patch, "The patch of the kernel version -> Optional[integer]"),
    (KernelVersion.version_string, "The string representation of the kernel version -> str"),
    (Os, "An OS."),
    (Os.family, "The family of the OS -> OsFamily"),
    (Os.archi, "The archi of the OS -> OsArchi"),
    (Os.version, "The version of the OS -> Optional[OsVersionStruct]"),
    (Os.kernel_version, "The kernel version of the OS -> Optional[KernelVersion]"),
    (Thread, "A thread."),
    (Thread.valid, "Whether the thread is valid or not -> bool"),
    (Thread.tid, "Thread ID -> integer"),
    (Thread.pid, "Process owner ID -> integer"),
    (Process, "A process."),
    (Process.valid, "Whether the process is valid or not -> bool"),
    (Process.asid, "Adress Space IDentifier -> integer"),
    (Process.ppid, "Parent Process ID -> integer"),
    (Process.pid, "Process ID -> integer"),
    (Process.name, "Process name -> string"),
    (MappedMemoryArea, "A mapped memory area."),
    (MappedMemoryArea.begin, "Start address of the mapped memory -> integer"),
    (MappedMemoryArea.size, "Size of the mapped memory -> integer"),
    (MappedBinary, "A binary mapped in memory."),
    (MappedBinary.binary_id, "The binary id -> BinaryId"),
    (MappedBinary.base_address, "The base address of mappped binary -> integer"),
    (MappedBinary.memory_areas, "The memory areas where the binary is mapped -> list(MappedMemoryArea)"),
    (Binary, "A binary."),
    (Binary.path, "Binary's path -> string"),
    (Symbol, "A symbol in a binary."),
    (Symbol.valid, "Whether the symbol is valid or not -> bool"),
    (Symbol.source_name, "Symbol's source name -> string"),
    (Symbol.rva, "Symbol's rva -> integer"),
    (Symbol.name, "Symbol's name -> string"),
    (Symbol.prototype, "Symbol's prototype -> string"),
    (SymbolContext, "Contextual information about symbol, binary and position."),
    (SymbolContext.valid, "Whether the symbol context is valid or not -> bool"),
    (SymbolContext.binary, "the mapped binary -> MappedBinary"),
    (SymbolContext.symbol, "the symbol -> Symbol"),
    (SymbolContext.rva, "the rva in the binary -> integer"),
    *[(cls, None) for cls in (OptionalOs, OptionalKernelVersion, OptionalOsVersionStruct)],
    *[(cls.value, None) for cls in (OptionalOs, OptionalKernelVersion, OptionalOsVersionStruct)],
    *[(getattr(t, name), None) for name in LISTS],
]


@pytest.mark.parametrize("documented, docstring", DOCSTRINGS, ids=docstring_id)
def test_docstring(documented, docstring):
    assert shown(documented) == docstring


@pytest.mark.parametrize(
    "enum, values",
    [
        (OsFamily, [("Windows", 0), ("Linux", 1), ("Android", 2)]),
        (OsArchi, [("x86", 0), ("x64", 1), ("AArch64", 2)]),
        (OsVersion, [("Windows7", 0), ("Windows8", 1), ("Windows8_1", 2), ("Windows10", 3), ("Windows11", 4)]),
    ],
)
def test_enumeration_values(enum, values):
    assert [(name, int(value)) for name, value in enum.names.items()] == values


@pytest.mark.parametrize(
    "cls, read, expected",
    [
        (
            Os,
            lambda o: (o.family, o.archi, o.version.value, o.kernel_version.value),
            (OsFamily.Windows, OsArchi.x86, None, None),
        ),
        (OsVersionStruct, lambda v: v.version, OsVersion.Windows7),
        (KernelVersion, lambda k: (k.major, k.minor, k.patch.value, k.version_string), (0, 0, None, "")),
        (Thread, lambda th: (th.valid, th.tid, th.pid), (False, 0, 0)),
        (Process, lambda p: (p.valid, p.asid, p.ppid, p.pid, p.name), (False, 0, 0, 0, "")),
        (MappedMemoryArea, lambda a: (a.begin, a.size), (0, 0)),
        (MappedBinary, lambda b: (b.binary_id, b.base_address, len(b.memory_areas)), ("", 0, 0)),
        (Binary, lambda b: b.path, ""),
        (Symbol, lambda s: (s.valid, s.source_name, s.rva, s.name, s.prototype), (False, "", 0, "", "")),
        (SymbolContext, lambda c: (c.valid, c.binary.binary_id, c.symbol.valid, c.rva), (False, "", False, 0)),
        (OptionalOs, lambda o: o.value, None),
    ],
)
def test_defaults_and_default_repr(cls, read, expected):
    value = cls()
    assert read(value) == expected
    assert repr(value).startswith(f"<tormo_api.{cls.__name__} object at ")


def test_os_version_is_set_and_removed_through_its_optional():
    os = Os()
    os.version.value = made(OsVersionStruct, version=OsVersion.Windows10)
    assert os.version.value.version == OsVersion.Windows10
    os.version.value.version = OsVersion.Windows11
    assert os.version.value.version == OsVersion.Windows11
    os.version.value = None
    assert os.version.value is None


def test_kernel_version_nested_in_optionals_is_changed_in_place():
    held = OptionalOs()
    held.value = made(Os, family=OsFamily.Linux, archi=OsArchi.AArch64)
    kernel = held.value.kernel_version
    kernel.value = made(KernelVersion, major=6, minor=1, version_string="6.1.0")
    kernel.value.patch.value = 2**64 - 1
    assert (held.value.family, held.value.archi) == (OsFamily.Linux, OsArchi.AArch64)
    version = held.value.kernel_version.value
    assert (version.major, version.minor, version.patch.value, version.version_string) == (6, 1, 2**64 - 1, "6.1.0")
    # A value read from an optional that is emptied afterwards raises instead of reading freed memory.
    held.value = None
    with pytest.raises(RuntimeError):
        version.major


@pytest.mark.parametrize(
    "optional, wrong",
    [
        (OptionalOs, OsVersionStruct()),
        (OptionalKernelVersion, 6),
        (OptionalOsVersionStruct, OsVersion.Windows10),
        (OptionalUInt64, KernelVersion()),
    ],
)
def test_optional_refuses_a_value_of_another_type_and_keeps_its_own(optional, wrong):
    held = optional()
    with pytest.raises(
        ValueError, match=exactly("Wrong type, check the type of the optional you're assigning to with type()")
    ):
        held.value = wrong
    assert held.value is None


def test_mapped_binary_of_a_symbol_context_is_a_reference_into_it():
    context = SymbolContext()
    context.binary.memory_areas.append(made(MappedMemoryArea, begin=0x1000, size=0x2000))
    context.symbol.name = "main"
    assert [(area.begin, area.size) for area in context.binary.memory_areas] == [(0x1000, 0x2000)]
    assert context.symbol.name == "main"


AREA = dict(begin=0x1000, size=0x2000)


def mapped(areas=(AREA,), **fields):
    value = made(MappedBinary, binary_id="/bin/ls", base_address=0x400000, **fields)
    for area in areas:
        value.memory_areas.append(made(MappedMemoryArea, **area))
    return value


SYMBOL = dict(valid=True, source_name="ls", rva=0x10, name="main", prototype="int main()")


@pytest.mark.parametrize(
    "a, b, equal",
    [
        (made(MappedMemoryArea, **AREA), made(MappedMemoryArea, **AREA), True),
        (made(MappedMemoryArea, **AREA), made(MappedMemoryArea, begin=0x1000, size=1), False),
        (made(MappedMemoryArea), 0, False),
        (mapped(), mapped(), True),
        (mapped(), mapped(areas=()), False),
        (mapped(), mapped(areas=(AREA, AREA)), False),
        (mapped(), mapped(areas=(dict(begin=0x1001, size=0x2000),)), False),
        (mapped(), made(MappedBinary, binary_id="/bin/ls"), False),
        (made(Symbol, **SYMBOL), made(Symbol, **{**SYMBOL, "name": "start", "prototype": ""}), True),
        (Symbol(), Symbol(), True),
        (made(Symbol, **SYMBOL), made(Symbol, **{**SYMBOL, "valid": False}), False),
        (made(Symbol, **SYMBOL), made(Symbol, **{**SYMBOL, "rva": 0x11}), False),
        (made(Symbol, **SYMBOL), made(Symbol, **{**SYMBOL, "source_name": "libc"}), False),
        (Symbol(), MappedMemoryArea(), False),
    ],
)
def test_equality_compares_fewer_fields_and_falls_back_for_other_classes(a, b, equal):
    assert ((a == b), (a != b), (b == a)) == (equal, not equal, equal)


@pytest.mark.parametrize("cls", [Os, Thread, Process, Binary, SymbolContext])
def test_classes_without_equality_compare_by_identity(cls):
    value = cls()
    assert (value == value, value == cls()) == (True, False)


PROCESS = dict(valid=True, asid=0x1AA000, ppid=4, pid=100, name="ls")


@pytest.mark.parametrize(
    "candidate, found",
    [
        (PROCESS, True),
        *[
            ({**PROCESS, field: changed}, False)
            for field, changed in (("valid", False), ("asid", 0), ("ppid", 5), ("pid", 101), ("name", "cat"))
        ],
    ],
)
def test_process_membership_compares_every_field(candidate, found):
    processes = vector_of_Process()
    processes.append(made(Process, **PROCESS))
    assert (made(Process, **candidate) in processes) is found


def test_list_membership_of_areas_and_symbols_follows_their_equality():
    areas, symbols = vector_of_MappedMemoryArea(), vector_of_Symbol()
    areas.append(made(MappedMemoryArea, **AREA))
    symbols.append(made(Symbol, **SYMBOL))
    assert made(MappedMemoryArea, **AREA) in areas
    assert made(Symbol, **{**SYMBOL, "name": "other"}) in symbols


@pytest.mark.parametrize(
    "owner, field, value, error",
    [
        (Os(), "family", 1, TypeError),
        (Os(), "version", OsVersionStruct(), TypeError),
        (KernelVersion(), "patch", 3, TypeError),
        (KernelVersion(), "major", -1, OverflowError),
        (Thread(), "tid", 2**64, OverflowError),
        (Process(), "name", None, TypeError),
        (MappedBinary(), "memory_areas", [MappedMemoryArea()], TypeError),
        (SymbolContext(), "symbol", MappedBinary(), TypeError),
        (SymbolContext(), "rva", -1, OverflowError),
    ],
)
def test_refused_assignments_leave_the_field(owner, field, value, error):
    check_refused_assignment(owner, field, value, error)
