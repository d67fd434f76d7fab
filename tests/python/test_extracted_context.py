"""Running contexts: their look-ups over the memory pages, their maps and lists as references;
running_context_range and symbolic_context."""

import pytest

from docstring_table import docstring_id, method_doc, shown
from tormo_api import (
    PhysicalAddress,
    SegmentRegister,
    VirtualAddress,
    memory_page_chunk,
    numeric_register,
    register_category,
    running_context,
    running_context_range,
    symbolic,
    symbolic_context,
    vector_of_symbolic_context,
)

SR = SegmentRegister
TOP = 2**64 - 1

DOCSTRINGS = [
    (running_context, "Represents the context of the machine at a point in time."),
    (running_context.numeric_registers, "Registers with a numeric value -> list(numeric_register)"),
    (running_context.float_registers, "Registers with a float value -> list(float_register)"),
    (running_context.vector_registers, "Registers with a vector value -> list(vector_register)"),
    (running_context.register_ids, "All registers with their ids"),
    (running_context.register_categories, "Registers categories"),
    (running_context.memory_pages, "Memories -> list(memory_page)"),
    (
        running_context.read_byte,
        method_doc(
            (
                "read_byte( (running_context)arg1, (VirtualAddress)address) -> int",
                "Read a byte from an address -> int\n\n@param address Logical address to read\n",
            )
        ),
    ),
    (
        running_context.is_paged,
        method_doc(
            (
                "is_paged( (running_context)arg1, (VirtualAddress)address) -> bool",
                "Is the page mapped in physical memory? -> bool\n\n@param address Logical address to check\n",
            )
        ),
    ),
    (
        running_context.physical_address,
        method_doc(
            (
                "physical_address( (running_context)arg1, (VirtualAddress)address) -> PhysicalAddress",
                "Returns the physical address of an address -> PhysicalAddress\n\n"
                "@param address Logical address to translate\n",
            )
        ),
    ),
    (running_context_range, "Represents the context of the machine between two points in time."),
    (running_context_range.before, "Initial state -> running_context"),
    (running_context_range.after, "Final state -> running_context"),
    (
        symbolic_context,
        "Represents an aggregated delta context of the symbolic memories and registers between two points.",
    ),
    (symbolic_context.registers, "Registers -> list(symbolic)"),
    (symbolic_context.memories, "Memories -> list(symbolic)"),
    (vector_of_symbolic_context, None),
]


@pytest.mark.parametrize("documented, docstring", DOCSTRINGS, ids=docstring_id)
def test_docstring(documented, docstring):
    assert shown(documented) == docstring


def address(offset, register=SR.none, index=0):
    made = VirtualAddress(register, offset)
    made.segment_index = index
    return made


def chunk(start, size, paged=True, data=None, physical=PhysicalAddress(0x50000)):
    page = memory_page_chunk()
    page.logical_address, page.physical_address, page.size, page.paged = start, physical, size, paged
    page.bytes.extend(data if data is not None else [byte % 256 for byte in range(size)])
    return page


def context_of(*chunks):
    context = running_context()
    context.memory_pages.extend(chunks)
    return context


NOWHERE = (0, False, (False, 0))
PAGE = chunk(address(0x1000), 0x1000)

# (chunks, address looked up, (read_byte, is_paged, physical_address as (valid, offset))).
LOOKUPS = [
    ((), address(0), NOWHERE),
    ((), address(TOP, SR.fs), NOWHERE),
    ((PAGE,), address(0x1000), (0, True, (True, 0x50000))),
    ((PAGE,), address(0x1010), (0x10, True, (True, 0x50010))),
    ((PAGE,), address(0x1FFF), (0xFF, True, (True, 0x50FFF))),
    ((PAGE,), address(0x2000), NOWHERE),
    ((PAGE,), address(0xFFF), NOWHERE),
    # Segments must match: none is not fs, and selector indices differ.
    ((PAGE,), address(0x1010, SR.fs), NOWHERE),
    ((chunk(address(0x1000, SR.fs), 0x10),), address(0x1001, SR.fs), (1, True, (True, 0x50001))),
    ((chunk(address(0x1000, SR.selector, 1), 0x10),), address(0x1001, SR.selector, 2), NOWHERE),
    ((chunk(address(0x1000, SR.selector, 1), 0x10),), address(0x1001, SR.selector, 1), (1, True, (True, 0x50001))),
    # The index counts only for selector addresses.
    ((chunk(address(0x1000, SR.gs, 1), 0x10),), address(0x1001, SR.gs, 2), (1, True, (True, 0x50001))),
    # An unpaged chunk decides is_paged; the others look past it.
    ((chunk(address(0x1000), 0x10, paged=False), PAGE), address(0x1008), (8, False, (True, 0x50008))),
    ((chunk(address(0x1000), 0x10, paged=False),), address(0x1008), (0, False, (False, 0))),
    # The first chunk holding the address decides.
    ((chunk(address(0x1000), 0x10, data=[7] * 16), PAGE), address(0x1008), (7, True, (True, 0x50008))),
    # A chunk of size 0 holds nothing.
    ((chunk(address(0x1000), 0),), address(0x1000), NOWHERE),
    # The chunk's physical validity is passed on.
    ((chunk(address(0x1000), 0x10, physical=PhysicalAddress()),), address(0x1004), (4, True, (False, 4))),
    # The top page holds its last addresses.
    ((chunk(address(TOP - 0xFFF), 0x1000),), address(TOP), (0xFF, True, (True, 0x50FFF))),
    # A size past the stored bytes: the bytes beyond them read as 0.
    ((chunk(address(0x1000), 0x1000, data=[9, 9]),), address(0x1001), (9, True, (True, 0x50001))),
    ((chunk(address(0x1000), 0x1000, data=[9, 9]),), address(0x1002), (0, True, (True, 0x50002))),
    # The physical offset wraps modulo 2^64.
    ((chunk(address(0x1000), TOP, data=[]),), address(TOP - 1), (0, True, (True, (0x50000 + TOP - 0x1001) % 2**64))),
    # A size that runs past 2^64 holds no address below the start.
    ((chunk(address(TOP - 0xF), 0x100),), address(0), NOWHERE),
]


@pytest.mark.parametrize("chunks, looked_up, expected", LOOKUPS)
def test_lookups_over_chunk_layouts(chunks, looked_up, expected):
    context = context_of(*chunks)
    physical = context.physical_address(address=looked_up)
    assert (context.read_byte(looked_up), context.is_paged(looked_up), (physical.valid, physical.offset)) == expected


def test_lookups_refuse_what_is_not_an_address():
    for lookup in (running_context.read_byte, running_context.is_paged, running_context.physical_address):
        with pytest.raises(TypeError):
            lookup(running_context(), 0x1000)


def test_defaults_and_default_repr():
    context = running_context()
    held = [context.numeric_registers, context.float_registers, context.vector_registers]
    held += [context.register_ids, context.register_categories, context.memory_pages]
    assert [len(part) for part in held] == [0] * 6
    assert repr(context).startswith("<tormo_api.running_context object at ")
    assert repr(running_context_range()).startswith("<tormo_api.running_context_range object at ")


def test_maps_and_pages_are_references_at_any_depth():
    contexts = running_context_range()
    contexts.after.memory_pages.append(chunk(address(0x1000), 2, data=b"ab"))
    page_bytes = contexts.after.memory_pages[0].bytes
    contexts.after.memory_pages.extend([memory_page_chunk()] * 50)  # the list grows and moves
    page_bytes[0] = ord("z")
    assert contexts.after.read_byte(address(0x1000)) == ord("z")

    contexts.before.numeric_registers["rax"] = numeric_register()
    rax = contexts.before.numeric_registers["rax"]
    rax.value, rax.defined = 255, True
    contexts.before.register_ids["rax"] = 2**64 - 1
    contexts.before.register_categories["rflags"] = register_category.flags
    before = contexts.before
    assert repr(before.numeric_registers["rax"]) == "numeric_register(value=ff)"
    assert before.register_ids["rax"] == 2**64 - 1
    assert before.register_categories["rflags"] == register_category.flags
    with pytest.raises(TypeError):
        before.register_categories["rflags"] = 3

    # A new state assigned over it: the references look for their parts in the new one.
    start = contexts.after.memory_pages[0].logical_address
    contexts.before = contexts.after = running_context()
    with pytest.raises(KeyError):
        rax.value
    with pytest.raises(IndexError):
        start.offset


def symbols(registers, memories):
    context = symbolic_context()
    context.registers.extend(registers)
    context.memories.extend(memories)
    return context


@pytest.mark.parametrize(
    "value, text",
    [
        (symbolic_context(), "symbolic_context(registers=[], memories=[])"),
        (
            symbols([symbolic("rax", 8), symbolic("rbx", 8)], [symbolic(PhysicalAddress(0x10), 1)]),
            "symbolic_context(registers=[symbolic(name=rax, content=, type=All purpose, size=8), "
            "symbolic(name=rbx, content=, type=All purpose, size=8)], "
            "memories=[symbolic(name=10, content=, type=Physical memory, size=1)])",
        ),
    ],
)
def test_symbolic_context_text_form(value, text):
    assert repr(value) == str(value) == text


@pytest.mark.parametrize(
    "candidate, found",
    [
        (symbols([symbolic("rax", 8)], []), True),
        (symbols([symbolic("rax", 1)], []), True),  # symbolic values compare by name
        (symbols([], [symbolic("rax", 8)]), False),
        (symbols([symbolic("rax", 8)] * 2, []), False),
    ],
)
def test_symbolic_context_membership_compares_both_lists(candidate, found):
    contexts = vector_of_symbolic_context()
    contexts.append(symbols([symbolic("rax", 8)], []))
    assert (candidate in contexts) is found
