"""Import of the module: package shape, registration order, enumerations."""
import tormo_api

# The classes in the order the module registers them (other areas insert theirs between).
REGISTRATION_ORDER = [
    "SegmentRegister",
    "VirtualAddress",
    "vector_of_VirtualAddress",
    "PhysicalAddress",
    "vector_of_PhysicalAddress",
    "logical_address_range",
    "vector_of_logical_address_range",
    "execution_point",
    "vector_of_execution_point",
    "execution_range",
    "vector_of_execution_range",
    "iterator_of_RegisterNode",
    "RegisterNode",
    "Register",
    "RegisterCategory",
    "arch",
    "ParserRegisterSlice",
    "ParserAddressType",
    "ParserSegmentRegister",
    "ParserMemoryRange",
    "vector_of_ParserResgiterSlice",
    "vector_of_ParserMemoryRange",
    "ParserTaintedData",
    "ParserMarkerData",
    "taint_parse_marker",
    "taint_parse_memory_range",
]


def test_import_in_fresh_interpreter_with_warnings_as_errors(child_python):
    out = child_python(
        """
        import tormo_api, threading
        print(tormo_api.__doc__, tormo_api.__path__, threading.active_count())
        """
    )
    assert out.split() == ["None", "[]", "1"]


def test_sub_module_as_first_import(child_python):
    out = child_python(
        """
        import tormo_api.arch.x87
        from tormo_api.arch import msr
        print(tormo_api.arch.x87.__name__, msr.__name__, tormo_api.arch.x87 is tormo_api.arch.x87)
        """
    )
    assert out.split() == ["tormo_api.arch.x87", "tormo_api.arch.msr", "True"]


def test_second_import_returns_the_same_module(child_python):
    child_python(
        """
        import importlib, sys, tormo_api
        first = tormo_api.Register
        assert importlib.import_module("tormo_api") is sys.modules["tormo_api"]
        assert importlib.import_module("tormo_api").Register is first
        """
    )


def test_classes_registered_in_fixed_order():
    names = list(vars(tormo_api))
    positions = [names.index(name) for name in REGISTRATION_ORDER]
    assert positions == sorted(positions)


def test_enumeration_values_stay_in_their_class():
    enums = [value for value in vars(tormo_api).values() if isinstance(value, type) and issubclass(value, int)]
    assert {enum.__name__ for enum in enums} >= {"SegmentRegister", "RegisterCategory"}
    for enum in enums:
        for name in enum.names:
            assert name not in vars(tormo_api), f"{enum.__name__}.{name} is exported to the module"
