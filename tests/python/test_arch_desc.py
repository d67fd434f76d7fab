"""Register classes and the tormo_api.arch sub-modules."""

import pytest

import tormo_api
from tormo_api.arch import AArch32, AArch64, amd64, msr, sse2, x87


def registers_of(module):
    return {name: value for name, value in vars(module).items() if isinstance(value, tormo_api.Register)}


@pytest.mark.parametrize(
    "module, count, first_id, last_id",
    [
        (amd64, 141, 0, 140),
        (x87, 55, 141, 195),
        (sse2, 121, 196, 316),
        (msr, 256, 317, 572),
        (AArch64, 331, 595, 925),
        (AArch32, 17, 573, 589),
    ],
)
def test_sub_module_holds_one_attribute_per_register(module, count, first_id, last_id):
    registers = registers_of(module)
    assert len(registers) == count
    assert sorted(reg.id for reg in registers.values()) == list(range(first_id, last_id + 1))
    # Attributes are created in increasing identifier order.
    assert [reg.id for reg in registers.values()] == list(range(first_id, last_id + 1))


def test_arch_package_holds_the_six_sub_modules_in_order():
    modules = [name for name, value in vars(tormo_api.arch).items() if type(value) is type(tormo_api)]
    assert modules == ["amd64", "x87", "sse2", "msr", "AArch64", "AArch32"]
    assert tormo_api.arch.__name__ == "tormo_api.arch"


@pytest.mark.parametrize(
    "module, attribute, name, reg_id",
    [
        (amd64, "if_", "if", 130),
        (sse2, "sse2r_minus", "sse2r-", 314),
        (sse2, "sse2r_plus", "sse2r+", 315),
        (AArch32, "cpsr", "cpsr", 586),
        (AArch32, "pc", "pc", 589),
        (AArch64, "nf", "nf", 697),
    ],
)
def test_attribute_names(module, attribute, name, reg_id):
    reg = getattr(module, attribute)
    assert (reg.name, reg.id) == (name, reg_id)


@pytest.mark.parametrize(
    "module, missing",
    [(amd64, "if"), (sse2, "sse2r-"), (sse2, "sse2r+")]
    + [(AArch32, flag) for flag in ("nf", "zf", "cf", "vf", "thumb")],
)
def test_attributes_that_do_not_exist(module, missing):
    assert missing not in vars(module)


def test_register_handle():
    rax = tormo_api.Register._default_instance()
    assert rax == amd64.rax
    assert (repr(rax), rax.id, rax.name, rax.size_bits, rax.size_bytes) == ("Register(rax)", 0, "rax", 64, 8)
    assert rax.category == tormo_api.RegisterCategory.general_purpose
    assert hash(rax) == hash(amd64.rax) == 0
    assert {amd64.rax: 1, amd64.rbx: 2}[tormo_api.Register._default_instance()] == 1
    assert rax != amd64.rbx and not (rax != amd64.rax)
    # A register never equals an integer, not even its identifier.
    assert rax != 0 and not (rax == 0)


def test_register_node_tree():
    ah = amd64.ah.node()
    assert (ah.bit_offset, ah.byte_offset, ah.root_bit_offset) == (8, 1, 8)
    assert ah.root().reg == amd64.rax
    assert ah.parent().reg == amd64.ax
    assert amd64.rax.node().parent() is None
    assert [child.reg for child in amd64.ax.node().children()] == [amd64.ah, amd64.al]
    assert tormo_api.RegisterNode._default_instance().reg == amd64.rax
    # No equality is bound on nodes: two lookups of one node are two objects.
    assert ah.root() != ah.root() and ah.root().reg == ah.root().reg


def test_register_without_tree_has_no_node():
    assert msr.tsc.node() is None


def test_empty_node_list():
    assert list(tormo_api.iterator_of_RegisterNode()) == []


@pytest.mark.parametrize("cls", [tormo_api.Register, tormo_api.RegisterNode])
def test_classes_without_constructor(cls):
    with pytest.raises(RuntimeError, match="cannot be instantiated"):
        cls()


def test_register_category_values_in_declared_order():
    assert [(name, int(value)) for name, value in tormo_api.RegisterCategory.names.items()] == [
        ("condensed_flags", 3),
        ("general_purpose", 0),
        ("pc", 1),
        ("flags", 2),
        ("control_register", 4),
        ("segment_register", 5),
        ("fpu", 6),
        ("fpu_flags", 7),
        ("simd", 8),
        ("simd_flags", 9),
        ("debug_register", 10),
        ("msr_register", 11),
        ("special_purpose", 12),
    ]


X87_PHYSICAL = [getattr(x87, f"x87r{i}") for i in range(8)]
X87_STACK = [getattr(x87, f"st{i}") for i in range(8)]


def test_x87_functions_agree_over_every_register_and_top():
    for r, physical in enumerate(X87_PHYSICAL):
        for top in range(8):
            st = X87_STACK[(r - top) % 8]
            assert x87.st_from_r(physical, top) == st
            assert x87.r_from_st(st, top) == physical
            assert x87.index_from_r_st(physical, st) == top


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda: x87.st_from_r(x87.x87r1, 1), x87.st0),
        (lambda: x87.r_from_st(x87.st0, 3), x87.x87r3),
        (lambda: x87.index_from_r_st(x87.x87r3, x87.st0), 3),
        (lambda: x87.is_r(x87.st0), False),
        (lambda: x87.is_r(x87.x87r7), True),
        (lambda: x87.is_st(x87.st7), True),
        (lambda: x87.is_st(x87.fp0), False),
        (lambda: msr.get_msr_from_id(0x10).name, "tsc"),
        (lambda: msr.get_msr_from_id(0x1B).name, "apic_base"),
        (lambda: msr.get_id_from_msr(msr.tsc), 16),
    ],
)
def test_x87_and_msr_functions(call, expected):
    assert call() == expected


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: x87.st_from_r(x87.x87r0, 8), RuntimeError, None),
        (lambda: x87.st_from_r(x87.st0, 0), RuntimeError, None),
        (lambda: x87.r_from_st(x87.st0, 8), RuntimeError, None),
        (lambda: x87.r_from_st(x87.x87r0, 0), RuntimeError, None),
        (lambda: x87.index_from_r_st(x87.st0, x87.x87r0), RuntimeError, "Passed registers are not a (Rx, STy) pair."),
        (lambda: x87.st_from_r(x87.x87r0, -1), OverflowError, None),
        (lambda: x87.st_from_r(x87.x87r0, "1"), TypeError, None),
        (lambda: x87.is_st(174), TypeError, None),
        (lambda: msr.get_msr_from_id(0x12345), IndexError, "bimap<>: invalid key"),
        (lambda: msr.get_id_from_msr(amd64.rax), IndexError, "bimap<>: invalid key"),
        (lambda: msr.get_msr_from_id(2**32), OverflowError, None),
    ],
)
def test_x87_and_msr_errors(call, error, message):
    with pytest.raises(error) as raised:
        call()
    if message is not None:
        assert str(raised.value) == message
