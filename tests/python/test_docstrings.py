"""Docstrings of the module's classes, properties and methods, exactly as given.

A property's docstring is the author's text alone; a method's is the binding library's
Python signature line followed by the author's text, without any C++ signature.
"""
import pytest

import tormo_api as t


def method_doc(signature, text=None):
    return f"\n{signature}" + ("" if text is None else f" :\n    {text}")


DOCSTRINGS = [
    # Register classes.
    (t.RegisterNode, "A node inside of a register tree"),
    (t.RegisterNode.parent, method_doc("parent( (RegisterNode)arg1) -> RegisterNode", "The parent of this node")),
    (t.RegisterNode.reg, "The register"),
    (t.RegisterNode.bit_offset, ""),
    (t.RegisterNode.byte_offset, ""),
    (t.RegisterNode.root, method_doc("root( (RegisterNode)arg1) -> RegisterNode", "The root node of this node")),
    (t.RegisterNode.root_bit_offset, ""),
    (t.RegisterNode.children, method_doc("children( (RegisterNode)arg1) -> iterator_of_RegisterNode", "The children of this node")),
    (t.RegisterNode._default_instance, method_doc("_default_instance() -> RegisterNode")),
    (t.Register, "A handle for a register"),
    (t.Register.name, "The human-readable name of this Register -> String"),
    (t.Register.id, "Unique id of the register -> int"),
    (t.Register.size_bytes, "The minimum number of bytes required to store this Register. -> int"),
    (t.Register.size_bits, "The exact size in bits of this Register. -> int"),
    (t.Register.category, "The register category"),
    (t.Register.node, method_doc("node( (Register)arg1) -> RegisterNode", "The node of the register")),
    (t.Register._default_instance, method_doc("_default_instance() -> Register")),
    (t.RegisterCategory, "Semantic category of registers"),
    (t.iterator_of_RegisterNode, None),
    (t.arch, None),
    (t.arch.amd64, None),
    (t.arch.x87.st_from_r, method_doc("st_from_r( (Register)arg1, (int)arg2) -> Register")),
    (t.arch.msr.get_msr_from_id, method_doc("get_msr_from_id( (int)arg1) -> Register")),
]


@pytest.mark.parametrize("documented, docstring", DOCSTRINGS, ids=lambda value: getattr(value, "__qualname__", None))
def test_docstring(documented, docstring):
    assert documented.__doc__ == docstring


def test_module_has_no_docstring():
    assert t.__doc__ is None
