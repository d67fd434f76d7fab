"""Import of the module: package shape, registration order, enumerations."""

import pytest

import tormo_api

# The classes in the order the module registers them (other areas insert theirs between).
REGISTRATION_ORDER = [
    "map_std::uint64_t_to_std::string",
    "map_std::string_to_register_category",
    "vector_of_unsigned_char",
    "UInt8Range",
    "OptionalUInt64",
    "OptionalUInt8Range",
    "UInt64Range",
    "PhysicalMemoryRange",
    "vector_of_UInt64Range",
    "OptionalUInt64Range",
    "MemoryHistoryResumeKey",
    "QueryDirection",
    "MemoryHistoryQuery",
    "MemoryHistoryResult",
    "PhysicalAddressRange",
    "level_type",
    "log",
    "vector_of_log",
    "vector_of_sequence_node_id",
    "TransitionRange",
    "String",
    "vector_of_String",
    "StringsResumeKey",
    "StringsContainQuery",
    "StringsRangeQuery",
    "StringsResult",
    "dereferenced_string_access",
    "framebuffer_information",
    "scenario_item",
    "vector_of_scenario_item",
    "SegmentRegister",
    "VirtualAddress",
    "vector_of_VirtualAddress",
    "PhysicalAddress",
    "vector_of_PhysicalAddress",
    "logical_address_range",
    "vector_of_logical_address_range",
    "criterion_type",
    "criterion_effect",
    "criterion_accuracy",
    "criterion",
    "vector_of_criterion",
    "search_request",
    "search_item",
    "vector_of_search_item",
    "search_result",
    "running_context",
    "running_context_range",
    "symbolic_context",
    "vector_of_symbolic_context",
    "memory_range",
    "vector_of_memory_range",
    "port_range",
    "vector_of_port_range",
    "memory_access",
    "vector_of_memory_access",
    "execution_point",
    "vector_of_execution_point",
    "execution_range",
    "vector_of_execution_range",
    "register_category",
    "numeric_register",
    "float_register",
    "vector_register",
    "memory_page_chunk",
    "vector_of_memory_page_chunk",
    "map_std::string_to_numeric_register",
    "map_std::string_to_float_register",
    "map_std::string_to_vector_register",
    "sequence_instructions",
    "vector_of_sequence_instructions",
    "mini_sequence",
    "vector_of_mini_sequence",
    "instruction",
    "vector_of_instruction",
    "sequence_in_run",
    "vector_of_sequence_in_run",
    "map_machines::sequence_node_id_to_std::vector<sequence_in_run>",
    "symbolic_type",
    "symbolic",
    "vector_of_symbolic",
    "map_arch::Register_to_std::vector<byte>",
    "Context",
    "PhysicalMemoryRegion",
    "vector_of_PhysicalMemoryRegion",
    "OsFamily",
    "OsArchi",
    "OsVersion",
    "OsVersionStruct",
    "KernelVersion",
    "Os",
    "OptionalOs",
    "OptionalKernelVersion",
    "OptionalOsVersionStruct",
    "Thread",
    "Process",
    "vector_of_Process",
    "MappedMemoryArea",
    "vector_of_MappedMemoryArea",
    "MappedBinary",
    "vector_of_MappedBinary",
    "Binary",
    "Symbol",
    "vector_of_Symbol",
    "SymbolContext",
    "StackEventKind",
    "StackFrameStartType",
    "StackFrameEndType",
    "StackFrameStartEvent",
    "StackFrameEndEvent",
    "StackEnterLeaveEvent",
    "StackFrame",
    "vector_of_StackFrame",
    "StackEvent",
    "vector_of_StackEvent",
    "StackChildrenResult",
    "PropagationDirection",
    "ResultGranularity",
    "RegisterSlice",
    "vector_of_RegisterSlice",
    "TaintedData",
    "map_MarkerName_to_TaintedData",
    "TaintBuilder",
    "map_RegisterSlice_to_MarkerSet",
    "map_PhysicalMemoryRange_to_MarkerSet",
    "TaintMap",
    "TaintState",
    "vector_of_TaintState",
    "TaintDiffValue",
    "map_RegisterSlice_to_TaintDiffValue",
    "map_PhysicalMemoryRange_to_TaintDiffValue",
    "TaintDiff",
    "TaintChange",
    "vector_of_TaintChange",
    "TaintQueryType",
    "TaintResultOrder",
    "OptionalMarkerSet",
    "OptionalTaintedData",
    "TaintQuery",
    "TaintProgressStatus",
    "TaintProgress",
    "LiftingWarning",
    "ForwardTaintingWarning",
    "BackwardTaintingWarning",
    "vector_of_LiftingWarning",
    "vector_of_ForwardAnalysisInformation",
    "vector_of_BackwardAnalysisInformation",
    "TaintWarning",
    "vector_of_TaintWarning",
    "TaintWarningState",
    "vector_of_TaintWarningState",
    "Type",
    "vector_of_prototypes::Type",
    "Argument",
    "vector_of_prototypes::Argument",
    "Function",
    "vector_of_prototypes::Function",
    "ParsedTranslationUnit",
    "NewEvent",
    "FirstAccessEvent",
    "AccessEvent",
    "DelEvent",
    "SearchEventKind",
    "SearchEvent",
    "vector_of_SearchEvent",
    "Operation",
    "MemoryAccess",
    "vector_of_MemoryAccess",
    "Order",
    "Mode",
    "TransitionData",
    "RingFilterPolicy",
    "FilterRange",
    "vector_of_FilterRange",
    "Breakpoint",
    "vector_of_TormoConnection::Breakpoint",
    "VmiStatus",
    "OpenTypeResultKind",
    "TypeDescriptionKind",
    "OpenTypeResult",
    "MaybeField",
    "vector_of_MaybeField",
    "MaybeTypeDescription",
    "vector_of_MaybeTypeDescription",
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
    "vector_of_std_string",
    "vector_of_std_uint32_t",
    "vector_of_network::Session",
    "vector_of_network::Bookmark",
    "OptionalBookmark",
    "OptionalVirtualAddress",
    "Session",
    "Bookmark",
    "BookmarkEditResultStatus",
    "tormo_connection",
]


def test_import_in_fresh_interpreter_with_warnings_as_errors(child_python):
    out = child_python(
        """
        import tormo_api, threading
        print(tormo_api.__doc__, tormo_api.__path__, threading.active_count())
        """
    )
    assert out.split() == ["None", "[]", "1"]


@pytest.mark.parametrize("enabled", [True, False], ids=["collector on", "collector off"])
def test_import_leaves_the_collector_as_it_found_it(child_python, enabled):
    out = child_python(
        f"""
        import gc
        {"gc.enable()" if enabled else "gc.disable()"}
        import tormo_api
        print(gc.isenabled())
        """
    )
    assert out.split() == [str(enabled)]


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
    assert {enum.__name__ for enum in enums} >= {
        "SegmentRegister",
        "RegisterCategory",
        "QueryDirection",
        "level_type",
        "register_category",
        "symbolic_type",
        "criterion_type",
        "criterion_effect",
        "criterion_accuracy",
        "OsFamily",
        "OsArchi",
        "OsVersion",
        "PropagationDirection",
        "ResultGranularity",
        "TaintQueryType",
        "TaintResultOrder",
        "TaintProgressStatus",
        "LiftingWarning",
        "ForwardTaintingWarning",
        "BackwardTaintingWarning",
        "VmiStatus",
    }
    # A value's name may also name a class of the module (ResultGranularity.instruction and
    # the class `instruction`): what must not be there is the value itself.
    for enum in enums:
        for name, value in enum.names.items():
            assert vars(tormo_api).get(name) is not value, f"{enum.__name__}.{name} is exported to the module"
