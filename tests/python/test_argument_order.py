"""A call's class-typed arguments are found after its other arguments are converted.

Converting an argument may run Python code: an int subclass's __int__, __index__ or __bool__,
an integer-like object's __index__. When that code grows the list that holds an earlier
class-typed argument (a list element reached as `points[0]`), the list's storage moves; the
call must then see the element where it now is, never read or write the storage it left. One representative of each way the module
binds a callable, each in an interpreter of its own so that a crash fails its case alone (the
sanitizer build reports the stale access as a heap-use-after-free). An enumeration argument is
taken only from a true instance of its class: an object that merely claims the class would run
Python code as it is read.
"""

import glob
import os
import re
from typing import NamedTuple

import pytest

import tormo_api as t
from standin import recording as rec
from standin_process import REPO

HELLO = rec.DATA_BASE + 0x800  # "Hello, world"
DATA = rec.DATA_BASE


class Shape(NamedTuple):
    """A way the module binds a callable, and a call of it whose conversions run grow()."""

    # The kind of the argument whose conversion runs Python code in `mutated`.
    kind: str
    # Fills `owner`, whose storage grow() moves.
    before: str
    # The element grow() appends.
    element: str
    # A call with an argument whose conversion calls grow() first (`Mutating`, an int subclass).
    mutated: str
    # The same call with plain values.
    plain: str
    # For a bool kind, the same call with an integer-like object that is no int (`Mutating` of
    # INDEX_CHILD) in place of an integer; None for a call without an integer.
    indexed_bool: str = None
    # Run by grow() once the storage has moved: changes the element where it now is, so that
    # a call that read the storage left behind, which still holds the old value, shows it.
    moved: str = ""

    def indexed(self):
        """The call whose __index__ runs grow(), if any: an int kind's is `mutated` itself."""
        return self.mutated if self.kind == "int" else self.indexed_bool


# A bool's conversion calls __bool__ with every version of the binding library; an int
# subclass's __int__ or __index__ runs with some versions only (not Boost 1.74's), while an
# integer-like object that is no int always runs its __index__ (the module's own conversion).
# Some shapes find their container after converting by their own means (container_method.h),
# not through the ordered functions of class_arguments_last.h.
SHAPES = {
    "classic service sent as it stands": Shape(
        "bool",
        "owner = t.vector_of_execution_point(); owner.append(t.execution_point(3, 4))",
        "t.execution_point(1, 1)",
        "c.run_search_next_register_use(owner[0], Mutating(1), True, True, 'rax', t.execution_point())",
        "c.run_search_next_register_use(t.execution_point(3, 4), True, True, True, 'rax', t.execution_point())",
    ),
    "classic service, the class-typed argument after the converted one": Shape(
        "bool",
        f"owner = t.vector_of_VirtualAddress(); owner.append(t.VirtualAddress({DATA + 16}))",
        "t.VirtualAddress(1)",
        "c.run_search_next_memory_use(t.execution_point(0, 0), Mutating(1), False, True, owner[0], 8)",
        f"c.run_search_next_memory_use(t.execution_point(0, 0), True, False, True, t.VirtualAddress({DATA + 16}), 8)",
        indexed_bool="c.run_search_next_memory_use(t.execution_point(0, 0), True, False, True, owner[0], Mutating(8))",
    ),
    "feature method, bound from a member operation": Shape(
        "bool",
        "owner = t.vector_of_StackFrame(); owner.append(t.StackFrame()); owner[0].parent_frame_start_id.value = "
        "cursor_after(2).value; later = cursor_after(3).value",
        "t.StackFrame()",
        "[f.start.id for f in c.stack_get_children_frames(1, owner[0].parent_frame_start_id, 100, Mutating(0)).frames]",
        "[f.start.id for f in c.stack_get_children_frames(1, cursor_after(3), 100, False).frames]",
        indexed_bool="[f.start.id for f in c.stack_get_children_frames(1, owner[0].parent_frame_start_id, Mutating(100), "
        "False).frames]",
        moved="owner[0].parent_frame_start_id.value = later",
    ),
    "classic service through a member operation": Shape(
        "int",
        "owner = t.vector_of_execution_point(); owner.append(t.execution_point(4, 1))",
        "t.execution_point(1, 1)",
        "c.run_search_operand(owner[0], Mutating(1))",
        "c.run_search_operand(t.execution_point(4, 1), 1)",
    ),
    "value constructor": Shape(
        "int",
        "owner = t.vector_of_PhysicalAddress(); owner.append(t.PhysicalAddress(0x1234))",
        "t.PhysicalAddress(1)",
        "repr(t.symbolic(owner[0], Mutating(8)))",
        "repr(t.symbolic(t.PhysicalAddress(0x1234), 8))",
    ),
    "in-place operator, writing through self": Shape(
        "int",
        "owner = t.vector_of_VirtualAddress(); owner.append(t.VirtualAddress(0x1000))",
        "t.VirtualAddress(1)",
        "[owner[0].__iadd__(Mutating(8)).offset, owner[0].offset]",
        "[0x1008, 0x1008]",
    ),
    "binary operator": Shape(
        "int",
        "owner = t.vector_of_PhysicalAddress(); owner.append(t.PhysicalAddress(0x1000))",
        "t.PhysicalAddress(1)",
        "(owner[0] - Mutating(8)).offset",
        "0xFF8",
    ),
    "optional's value setter, through a list element": Shape(
        "int",
        "owner = t.vector_of_StackFrame(); owner.append(t.StackFrame())",
        "t.StackFrame()",
        "[setattr(owner[0].parent_frame_start_id, 'value', Mutating(5)), owner[0].parent_frame_start_id.value]",
        "[None, 5]",
    ),
    "map's membership test, through a list element": Shape(
        "int",
        "owner = t.vector_of_sequence_in_run(); owner.append(t.sequence_in_run()); owner[0].trace_infos[7] = 'x'",
        "t.sequence_in_run()",
        "Mutating(7) in owner[0].trace_infos",
        "True",
    ),
}

CHILD = """
import tormo_api as t

c = t.tormo_connection(port={port})


def cursor_after(count):
    return c.stack_get_children_frames(1, t.OptionalUInt64(), count, False).next_cursor


{before}
conversions = []


def grow():
    conversions.append(1)
    for _ in range(64):
        owner.append({element})
    {moved}


class Mutating(int):
    def __int__(self):
        grow()
        return int.__int__(self)

    def __index__(self):
        grow()
        return int.__index__(self)

    def __bool__(self):
        grow()
        return int.__bool__(self)


def outcome(call):
    try:
        return repr(call())
    except Exception as error:
        return f"{{type(error).__name__}}: {{error}}"


mutated = outcome(lambda: {mutated})
print(mutated == outcome(lambda: {plain}) or mutated, bool(conversions))
c.disconnect()
"""


def child(template, port, shape, call):
    return template.format(
        port=port, before=shape.before, element=shape.element, moved=shape.moved, mutated=call, plain=shape.plain
    )


@pytest.mark.parametrize("shape", SHAPES.values(), ids=SHAPES.keys())
def test_a_conversion_that_moves_a_class_typed_argument(standin, child_python, shape):
    same, converted = child_python(child(CHILD, standin.port, shape, shape.mutated)).rsplit(maxsplit=1)
    assert same == "True"
    assert converted == "True" or shape.kind == "int"


INDEX_CHILD = CHILD.replace(
    "class Mutating(int):",
    """class Mutating:
    # Integer-like, no int: the module's own conversion runs its __index__.
    def __init__(self, number):
        self.number = number

    def __index__(self):
        grow()
        return self.number


class Unused(int):""",
)


# Every shape whose call takes an integer: the register-use search takes bools, a register
# name and class values only.
INDEXED = {name: shape for name, shape in SHAPES.items() if shape.indexed() is not None}


@pytest.mark.parametrize("shape", INDEXED.values(), ids=INDEXED.keys())
def test_an_index_conversion_that_moves_a_class_typed_argument(standin, child_python, shape):
    """An integer-like object that is no int is converted by the module's own conversion,
    which runs its __index__ before the class-typed arguments are found, as every other."""
    out = child_python(child(INDEX_CHILD, standin.port, shape, shape.indexed()))
    assert out.split() == ["True", "True"]


def posing_as(enumeration, seen):
    """An object whose `__class__` claims `enumeration`: isinstance() believes it."""

    class Posing:
        @property
        def __class__(self):
            return enumeration

        def __index__(self):
            seen.append("__index__")
            return 1

        __int__ = __index__

    return Posing()


POSING = {
    "connection method": ("RingFilterPolicy", lambda c, fake: c.filter_query(t.vector_of_Process(), fake, 0, 10)),
    "field setter": ("criterion_type", lambda c, fake: setattr(t.criterion(), "type", fake)),
}


@pytest.mark.parametrize("enumeration, call", POSING.values(), ids=POSING.keys())
def test_an_object_posing_as_an_enumeration_is_refused(connection, enumeration, call):
    """Read as an enumeration's value, such an object would run its __index__ in the middle of
    the call's conversions, or give a number that means nothing."""
    seen = []
    fake = posing_as(getattr(t, enumeration), seen)
    assert isinstance(fake, getattr(t, enumeration))
    with pytest.raises(TypeError):
        call(connection, fake)
    assert seen == []


# What the module's bindings must not use, with why: each has a safe form of the project's own.
FORBIDDEN_IN_BINDINGS = {
    # Takes a class-typed argument as a pointer before converting the others: every
    # constructor with arguments is `py::init<...>` instead.
    "binding library's init with arguments": r"\b(bp|boost\s*::\s*python)\s*::\s*init\s*<\s*[^>\s]",
    # Accepts an object whose __class__ claims the enumeration: `py::enumeration` instead.
    "binding library's enum_": r"\b(bp|boost\s*::\s*python)\s*::\s*enum_\s*<",
}


def lines_using(pattern, text):
    """The lines where a use of `pattern` starts, reading the whole text at once: a use broken
    over lines matches all the same."""
    return [text.count("\n", 0, found.start()) + 1 for found in re.finditer(pattern, text)]


@pytest.mark.parametrize("pattern", FORBIDDEN_IN_BINDINGS.values(), ids=FORBIDDEN_IN_BINDINGS.keys())
def test_the_bindings_use_the_safe_forms(pattern):
    offenders = []
    # The C++ sources alone: python/ also holds the stub generator, and its bytecode once imported.
    sources = glob.glob(os.path.join(REPO, "python", "**", "*.cpp"), recursive=True)
    sources += glob.glob(os.path.join(REPO, "python", "**", "*.h"), recursive=True)
    for path in sorted(sources):
        if path.endswith(os.path.join("py", "enumeration.h")):
            continue
        with open(path, encoding="utf-8") as source:
            offenders += [f"{os.path.relpath(path, REPO)}:{line}" for line in lines_using(pattern, source.read())]
    assert offenders == []


# Each use on the second line of a source; the safe forms and a constructor without arguments on none.
SOURCES = {
    "init on one line": ("bp::init<int>()", [2], []),
    "init broken after its bracket": ("bp::init<\n    int, bool>()", [2], []),
    "init broken after the namespace": ("boost::python::\n    init< int >()", [2], []),
    "enum_ broken after its bracket": ('bp::enum_<\n    Kind>("Kind")', [], [2]),
    "init without arguments": ("bp::init<>()", [], []),
    "the safe forms": ('py::init<int>(); py::enumeration<Kind>("Kind")', [], []),
}


@pytest.mark.parametrize("source, inits, enums", SOURCES.values(), ids=SOURCES.keys())
def test_the_source_check_sees_a_use_broken_over_lines(source, inits, enums):
    init, enum = FORBIDDEN_IN_BINDINGS.values()
    text = f'class_<Kind>("Kind")\n    .def({source});\n'
    assert (lines_using(init, text), lines_using(enum, text)) == (inits, enums)
