"""Docstrings of the module's classes, properties and methods, exactly as given.

A property's docstring is the author's text alone; a method's is the binding library's
Python signature line followed by the author's text, without any C++ signature.
"""

import pytest

import tormo_api as t
from docstring_table import boost_signature_types_unqualified, docstring_id, method_doc

VALID = (
    "Returns true if the execution point is valid.\n\n"
    "The execution point is only tested for its validity against the sequence identifier. More precisely, this "
    "function returns true if the sequence identifier is not the root sequence identifier.\n"
)


# The end of a classic-service method's docstring when the server refuses the service while
# it runs an execution.
NOT_DURING_EXECUTION = (
    "\n@throws ServiceNotAllowedDuringExecutionError If this service is called during the execution."
    "\n@throws RuntimeError: If the connection is lost, in case of bad input, or in case of internal service error."
)


DOCSTRINGS = [
    # Addresses.
    (t.SegmentRegister, "Allows to define the segment register if used"),
    (t.VirtualAddress, "Represents a virtual address."),
    (
        t.VirtualAddress.__init__,
        method_doc(
            ("__init__( (object)arg1) -> None",),
            (
                "__init__( (object)arg1, (int)offset) -> None",
                "Create a linear address from an offset.\n\n@param offset Virtual offset of the virtual address\n",
            ),
            (
                "__init__( (object)arg1, (int)segment_index, (int)offset) -> None",
                "Create a virtual address from a segment index and an offset.\n\n"
                "@param segment_index Segment index of the virtual address\n"
                "@param offset Virtual offset of the virtual address\n",
            ),
            (
                "__init__( (object)arg1, (SegmentRegister)segment_register, (int)offset) -> None",
                "Create a virtual address from a segment register and an offset.\n\n"
                "@param segment_register Segment register of the virtual address\n"
                "@param offset Virtual offset of the virtual address\n",
            ),
        ),
    ),
    (t.VirtualAddress.offset, "Offset -> integer"),
    (t.VirtualAddress.segment_index, "Segment index -> integer"),
    (t.VirtualAddress.segment_register, "Segment register -> SegmentRegister"),
    (t.vector_of_VirtualAddress, None),
    (t.PhysicalAddress, "Represents a physical address."),
    (
        t.PhysicalAddress.__init__,
        method_doc(
            ("__init__( (object)arg1) -> None",),
            (
                "__init__( (object)arg1, (int)offset) -> None",
                "Create a physical address with an offset.\n\n@param offset Physical offset of the address in main RAM\n",
            ),
        ),
    ),
    (t.PhysicalAddress.offset, "Offset -> integer"),
    (t.PhysicalAddress.valid, "True if the physical address represents a successfully translated address. -> boolean"),
    (t.vector_of_PhysicalAddress, None),
    (t.logical_address_range, "A range of virtual addresses."),
    (
        t.logical_address_range.__init__,
        method_doc(
            ("__init__( (object)arg1) -> None",),
            (
                "__init__( (object)arg1 [, (int)segment=0 [, (int)offset=0 [, (int)size=0]]]) -> None",
                "Create a virtual address range from a segment, an address, and a size.\n\n"
                "@param segment Segment selector of the virtual address\n"
                "@param offset Virtual offset of the virtual address\n"
                "@param size size of the virtual address range\n",
            ),
            (
                "__init__( (object)arg1, (VirtualAddress)start, (VirtualAddress)end) -> None",
                "Create a virtual address range from two virtual addresses.\n\n"
                "@param start virtual address marking the beginning of the range.\n"
                "@param end virtual address marking the end of the range.\n",
            ),
        ),
    ),
    (t.logical_address_range.start, "Start of the range -> VirtualAddress"),
    (t.logical_address_range.end, "End of the range -> VirtualAddress"),
    (t.vector_of_logical_address_range, None),
    # Positions in a run.
    (t.execution_point, "Execution point inside a trace."),
    (
        t.execution_point.__init__,
        method_doc(
            ("__init__( (object)arg1) -> None",),
            (
                "__init__( (object)arg1, (str)run_name, (int)sequence_identifier, (int)instruction_index) -> None",
                "Create an execution point of the specified run point.\n\n"
                "@param run_name The name of the referenced run\n"
                "@param sequence_identifier Index of the sequence inside the run\n"
                "@param instruction_index 0-based index of the instruction inside the sequence",
            ),
            (
                "__init__( (object)arg1, (int)sequence_identifier [, (int)instruction_index=0]) -> None",
                "Create an execution point of the point for the main run.\n\n"
                "@param sequence_identifier Index of the sequence inside the main run\n"
                "@param instruction_index 0-based index of the instruction inside the sequence",
            ),
        ),
    ),
    (t.execution_point.run_name, "Name of the run -> integer"),
    (t.execution_point.sequence_identifier, "Sequence identifier -> integer"),
    (t.execution_point.instruction_index, "Instruction index -> integer"),
    (t.execution_point.valid, method_doc(("valid( (execution_point)arg1) -> bool", VALID))),
    (t.vector_of_execution_point, None),
    (t.execution_range, "An range of sequences or instructions inside an execution."),
    (
        t.execution_range.__init__,
        method_doc(
            ("__init__( (object)arg1) -> None",),
            (
                "__init__( (object)self, (str)run_name, (int)sequence_identifier [, (int)range=1 [, (int)instruction_index=-1]]) -> None",
                "Create an execution range from the specified arguments.\n\n"
                "@param run_name The name of the referenced run\n"
                "@param range Number of sequences or instructions in the range\n"
                "@param sequence_identifier Index of the sequence inside the run\n"
                "@param instruction_index 0-based index of the instruction inside the sequence\n",
            ),
            (
                "__init__( (object)self, (int)sequence_identifier, (int)range, (int)instruction_index) -> None",
                "Create an instruction-based execution range from the specified arguments (begins at the specified "
                "sequence/instruction and end after 'range' instructions).\n\n"
                "@param range Number of sequences or instructions in the range\n"
                "@param sequence_identifier Index of the sequence inside the main run\n"
                "@param instruction_index 0-based index of the instruction inside the sequence\n",
            ),
            (
                "__init__( (object)self, (int)sequence_identifier [, (int)range=1]) -> None",
                "Create a sequence-based execution range from the specified arguments (begins at the first instruction "
                "of the specified sequence and end at the beginning of 'sequence_identifier' + 'range'.\n\n"
                "@param sequence_identifier Index of the sequence inside the main run\n"
                "@param range Number of sequences in the range\n",
            ),
        ),
    ),
    (t.execution_range.run_name, "Name of the run -> string"),
    (t.execution_range.sequence_identifier, "Sequence identifier -> int"),
    (
        t.execution_range.instruction_index,
        "Instruction index in the sequence, -1 if referencing the whole sequence -> int",
    ),
    (
        t.execution_range.range,
        "The range of values. Either an instruction range if instruction_index_ is positive, or a sequence range -> int",
    ),
    (
        t.execution_range.begin,
        method_doc(
            ("begin( (execution_range)arg1) -> execution_point", "Returns the start execution point of this range")
        ),
    ),
    (
        t.execution_range.end,
        method_doc(("end( (execution_range)arg1) -> execution_point", "Returns the end execution point of this range")),
    ),
    (t.execution_range.valid, method_doc(("valid( (execution_range)arg1) -> bool", VALID))),
    (t.vector_of_execution_range, None),
    # Register classes.
    (t.RegisterNode, "A node inside of a register tree"),
    (t.RegisterNode.parent, method_doc(("parent( (RegisterNode)arg1) -> RegisterNode", "The parent of this node"))),
    (t.RegisterNode.reg, "The register"),
    (t.RegisterNode.bit_offset, ""),
    (t.RegisterNode.byte_offset, ""),
    (t.RegisterNode.root, method_doc(("root( (RegisterNode)arg1) -> RegisterNode", "The root node of this node"))),
    (t.RegisterNode.root_bit_offset, ""),
    (
        t.RegisterNode.children,
        method_doc(("children( (RegisterNode)arg1) -> iterator_of_RegisterNode", "The children of this node")),
    ),
    (t.RegisterNode._default_instance, method_doc(("_default_instance() -> RegisterNode",))),
    (t.Register, "A handle for a register"),
    (t.Register.name, "The human-readable name of this Register -> String"),
    (t.Register.id, "Unique id of the register -> int"),
    (t.Register.size_bytes, "The minimum number of bytes required to store this Register. -> int"),
    (t.Register.size_bits, "The exact size in bits of this Register. -> int"),
    (t.Register.category, "The register category"),
    (t.Register.node, method_doc(("node( (Register)arg1) -> RegisterNode", "The node of the register"))),
    (t.Register._default_instance, method_doc(("_default_instance() -> Register",))),
    (t.RegisterCategory, "Semantic category of registers"),
    (t.iterator_of_RegisterNode, None),
    (t.arch, None),
    (t.arch.amd64, None),
    (t.arch.x87.st_from_r, method_doc(("st_from_r( (Register)arg1, (int)arg2) -> Register",))),
    (t.arch.msr.get_msr_from_id, method_doc(("get_msr_from_id( (int)arg1) -> Register",))),
    # Taint-marker parser.
    (t.ParserRegisterSlice, "Register slice resulting from parser"),
    (t.ParserRegisterSlice.name, "String: Register name"),
    (t.ParserRegisterSlice.begin, "Unsigned: first byte of the slice"),
    (t.ParserRegisterSlice.end, "Unsigned: last byte of the slice may be not included"),
    (t.ParserRegisterSlice.with_slice, "Bool: if false only register name token into account"),
    (t.ParserRegisterSlice.end_included, "Bool: true if the end included in the slice"),
    (t.ParserAddressType, "The type of the address used in memory range"),
    (t.ParserSegmentRegister, "Segment registers"),
    (t.ParserMemoryRange, "Memory range resulting from parser"),
    (t.ParserMemoryRange.type, "ParserAddressType: Type of memory address"),
    (t.ParserMemoryRange.segment_register, "ParserSegmentRegister: segment register"),
    (t.ParserMemoryRange.segment_value, "Unsigned: segment value "),
    (t.ParserMemoryRange.offset, "Unsigned long: memory address offset"),
    (t.ParserMemoryRange.size, "Unsigned: memory range size"),
    (t.vector_of_ParserResgiterSlice, None),
    (t.vector_of_ParserMemoryRange, None),
    (t.ParserTaintedData, "Register slices and memory ranges resulting from parser"),
    (t.ParserTaintedData.parser_tainted_registers, "Vector of tainted register slice"),
    (t.ParserTaintedData.parser_tainted_memories, "Vector of tainted memory range"),
    (t.ParserMarkerData, "Marker name with its register slices and memory ranges resulting from parser"),
    (t.ParserMarkerData.marker_name, "String: name of marker"),
    (t.ParserMarkerData.parser_tainted_data, "ParserTaintedData : tainted data for this marker"),
    (t.taint_parse_marker, method_doc(("taint_parse_marker( (str)arg1) -> ParserMarkerData",))),
    (t.taint_parse_memory_range, method_doc(("taint_parse_memory_range( (str)arg1) -> ParserMemoryRange",))),
    # The connection.
    (t.tormo_connection, "Handles the connection to a Tormo server."),
    (
        t.tormo_connection.__init__,
        method_doc(
            ("__init__( (object)arg1) -> None",),
            (
                "__init__( (object)arg1 [, (str)host='localhost' [, (int)port=13370]]) -> None",
                "Create a Tormo connection with the specified host and port.\n\n"
                "@param host Host to connect\n"
                "@param port Port to connect\n",
            ),
            (
                "__init__( (object)arg1 [, (str)host='localhost' [, (int)port=13370 [, (bool)release_gil=False]]])"
                " -> None",
                "Create a Tormo connection with the specified host and port.\n\n"
                "@param host Host to connect\n"
                "@param port Port to connect\n"
                "@param release_gil Whether a call gives up the interpreter lock while it waits for the server, so "
                "that the script's other threads run meanwhile (by default it keeps it)\n",
            ),
        ),
    ),
    (
        t.tormo_connection.disconnect,
        method_doc(("disconnect( (tormo_connection)self) -> None", "Immediately close the connection.")),
    ),
    (t.vector_of_std_string, None),
    (t.vector_of_std_uint32_t, None),
    (getattr(t, "vector_of_network::Session"), None),
    (getattr(t, "vector_of_network::Bookmark"), None),
    (t.OptionalBookmark, None),
    (t.OptionalVirtualAddress, None),
    (t.Session, "A session on the server"),
    (t.Session.name, None),
    (t.Session.subscriber_count, None),
    (t.Bookmark, "A bookmark on the server"),
    (t.Bookmark.transition_id, None),
    (t.Bookmark.id, None),
    (t.Bookmark.description, None),
    (t.BookmarkEditResultStatus, "Status of an edit/delete operation"),
    # Replay methods: the classic services end with what the server says of executions and
    # failures; the others carry their own text alone.
    (
        t.tormo_connection.replay_available_physical_memory,
        method_doc(
            (
                "replay_available_physical_memory( (tormo_connection)self) -> vector_of_PhysicalMemoryRegion",
                "Get the physical memory mapping.\n\n" + NOT_DURING_EXECUTION,
            )
        ),
    ),
    (
        t.tormo_connection.replay_read_cpu_context,
        method_doc(
            (
                "replay_read_cpu_context( (tormo_connection)self, (int)ctx_id) -> Context",
                "Read a cpu context.\n\n@param ctx_id ID of the context to read.\n" + NOT_DURING_EXECUTION,
            )
        ),
    ),
    (
        t.tormo_connection.replay_read_virtual_buffer,
        method_doc(
            (
                "replay_read_virtual_buffer( (tormo_connection)self, (int)ctx_id, (VirtualAddress)addr, (int)size) "
                "-> vector_of_unsigned_char",
                "Read a virtual buffer in a context.\n\n"
                "@param ctx_id ID of the context where to read the virtual buffer.\n"
                "@param addr Virtual address of the buffer to read.\n"
                "@param size Size of the buffer to read.\n" + NOT_DURING_EXECUTION,
            )
        ),
    ),
    (
        t.tormo_connection.replay_read_partial_virtual_buffer,
        method_doc(
            (
                "replay_read_partial_virtual_buffer( (tormo_connection)self, (int)ctx_id, (VirtualAddress)addr, (int)size) "
                "-> vector_of_unsigned_char",
                "Read a virtual buffer in a context.\n\n"
                "If the whole buffer is not totally mapped, read only the first mapped bytes.\n\n"
                "@param ctx_id ID of the context where to read the virtual buffer.\n"
                "@param addr Virtual address of the buffer to read.\n"
                "@param size Size of the buffer to read.\n",
            )
        ),
    ),
    (
        t.tormo_connection.replay_read_physical_buffer,
        method_doc(
            (
                "replay_read_physical_buffer( (tormo_connection)self, (int)ctx_id, (PhysicalAddress)addr, (int)size) "
                "-> vector_of_unsigned_char",
                "Read a physical buffer in a context.\n\n"
                "@param ctx_id ID of the context where to read the physical buffer.\n"
                "@param addr Physical address of the buffer to read.\n"
                "@param size Size of the buffer to read.\n" + NOT_DURING_EXECUTION,
            )
        ),
    ),
    (
        t.tormo_connection.replay_write_physical_buffer,
        method_doc(
            (
                "replay_write_physical_buffer( (tormo_connection)self, (int)ctx_id, (PhysicalAddress)addr, "
                "(vector_of_unsigned_char)buffer) -> bool",
                "Write a buffer in a physical location.\n",
            )
        ),
    ),
    (
        t.tormo_connection.replay_write_virtual_buffer,
        method_doc(
            (
                "replay_write_virtual_buffer( (tormo_connection)self, (int)ctx_id, (VirtualAddress)addr, "
                "(vector_of_unsigned_char)buffer) -> bool",
                "Write a buffer in a virtual location.\n",
            )
        ),
    ),
    # Stack frames and stack-events iterators (the stack switches are classic services, with their group).
    (
        t.tormo_connection.stack_events_iterator_cancel,
        method_doc(
            (
                "stack_events_iterator_cancel( (tormo_connection)self, (int)handle) -> None",
                "Cancel an events iterator.\n\n@param handle The handle of the stack events iterator.\n",
            )
        ),
    ),
    (
        t.tormo_connection.stack_events_iterator_get_events,
        method_doc(
            (
                "stack_events_iterator_get_events( (tormo_connection)self, (int)handle, (int)limit) -> vector_of_StackEvent",
                "Retrieve the events from an iterator of stack events.\n\n"
                "@param handle The handle of the stack events iterator.\n"
                "@param limit The maximum number of events to retrieve.\n",
            )
        ),
    ),
    (
        t.tormo_connection.stack_events_iterator_seek_to_end_of_frame,
        method_doc(
            (
                "stack_events_iterator_seek_to_end_of_frame( (tormo_connection)self, (int)handle, (int)frame_start_id) -> None",
                "Seek to the end of the frame in the events iterator.\n\n"
                "@param handle The handle of the stack events iterator.\n"
                "@param frame_start_id The frame start of the frame to which end we want to seek. If none, use current item.\n",
            )
        ),
    ),
    (
        t.tormo_connection.stack_get_frames_at_ctx,
        method_doc(
            (
                "stack_get_frames_at_ctx( (tormo_connection)self, (int)context_id, (int)limit) -> vector_of_StackFrame",
                "Get the current frame and its ancestors from a context.\n\n"
                "@param context_id The ID of the context.\n"
                "@param limit The maximum number of frames to retrieve.\n",
            )
        ),
    ),
    (
        t.tormo_connection.stack_get_frame_ancestors,
        method_doc(
            (
                "stack_get_frame_ancestors( (tormo_connection)self, (int)frame_start_id, (int)limit) -> vector_of_StackFrame",
                "Get the ancestors of a frame from its frame start ID.\n\n"
                "@param frame_start_id The ID of the frame start.\n"
                "@param limit The maximum number of frames to retrieve.\n",
            )
        ),
    ),
    (
        t.tormo_connection.stack_get_children_frames,
        method_doc(
            (
                "stack_get_children_frames( (tormo_connection)self, (int)parent_frame_start_id, (OptionalUInt64)cursor, (int)limit, (bool)reversed) -> StackChildrenResult",
                "Get the children frames of a frame from its frame start ID.\n\n"
                "@param parent_frame_start_id The ID of the frame start.\n"
                "@param cursor A cursor if you want to retrieve the children after a previous request.\n"
                "@param limit The maximum number of frames to retrieve.\n"
                "@param reversed To retrieve the children in reverse order.\n",
            )
        ),
    ),
    (
        t.tormo_connection.stack_get_descendant_events_iterator,
        method_doc(
            (
                "stack_get_descendant_events_iterator( (tormo_connection)self, (int)parent_frame_start_id) -> int",
                "Retrieve an iterator to descendant stack events from a parent FrameStart.\n\n"
                "@param parent_frame_start_id The ID of the parent FrameStart event.\n",
            )
        ),
    ),
    # Searches in memory: positional only; the runs of blanks are part of the text.
    (
        t.tormo_connection.search_in_memory_request_filtered,
        method_doc(
            (
                "search_in_memory_request_filtered( (tormo_connection)arg1, (str)arg2, (int)arg3, (int)arg4, (object)arg5, (object)arg6, (object)arg7, (object)arg8) -> int",
                "Starts a new search in memory in the specified transition range. \n\n"
                "Use the returned handle as argument to search_in_memory_advance to actually advance the search.\n\n"
                "@param pattern: Byte patterns to search for\n"
                "@param begin_transition: first transition in the search range\n"
                "@param end_transition: first transition not in the search range\n"
                "@param on_new: Function that accepts a NewEvent as first parameter,\n"
                "               that will be called when a new match is written\n"
                "@param on_first_access: Function that accepts a FirstAccessEvent as first parameter,\n"
                "                        that will be called when a previously unknown match is read\n"
                "@param on_access: Function that accepts an AccessEvent as first parameter,\n"
                "               that will be called when an existing match is read\n"
                "@param on_del: Function that accepts a DelEvent as first parameter,\n"
                "               that will be called when an existing match is overwritten\n"
                "@returns: A handle to use in search_in_memory_advance and search_in_memory_cancel\n",
            )
        ),
    ),
    (
        t.tormo_connection.search_in_memory_request,
        method_doc(
            (
                "search_in_memory_request( (tormo_connection)arg1, (str)arg2, (object)arg3, (object)arg4, (object)arg5, (object)arg6) -> int",
                "Starts a new search in memory. \n\n"
                "Use the returned handle as argument to search_in_memory_advance to actually advance the search.\n\n"
                "@param pattern: Byte patterns to search for\n"
                "@param on_new: Function that accepts a NewEvent as first parameter,\n"
                "               that will be called when a new match is written\n"
                "@param on_first_access: Function that accepts a FirstAccessEvent as first parameter,\n"
                "                        that will be called when a previously unknown match is read\n"
                "@param on_access: Function that accepts an AccessEvent as first parameter,\n"
                "                  that will be called when an existing match is read\n"
                "@param on_del: Function that accepts a DelEvent as first parameter,\n"
                "               that will be called when an existing match is overwritten\n"
                "@returns: A handle to use in search_in_memory_advance and search_in_memory_cancel\n",
            )
        ),
    ),
    (
        t.tormo_connection.search_in_memory_advance,
        method_doc(
            (
                "search_in_memory_advance( (tormo_connection)arg1, (int)arg2, (int)arg3) -> bool",
                "Run a started search in memory for a while. \n\n"
                "@param handle: Handle returned by a previous call to search_in_memory_request\n"
                "@param milliseconds: Approximate maximal duration during which the call should block, in milliseconds.\n"
                "                     Actual duration may be slightly greater due to e.g. network overhead.                     The call always returns as soon as the search finishes,                     regardless of the value of this parameter.\n\n"
                "@returns True if the search is over after this call, False otherwise",
            )
        ),
    ),
    (
        t.tormo_connection.search_in_memory_cancel,
        method_doc(
            (
                "search_in_memory_cancel( (tormo_connection)arg1, (int)arg2) -> None",
                "Cancels a running search in memory. \n\n",
            )
        ),
    ),
    # The memory-history view and its queries: positional only.
    (
        t.tormo_connection.memory_history_view_filter_by_transition,
        method_doc(
            (
                "memory_history_view_filter_by_transition( (tormo_connection)arg1, (int)arg2, (int)arg3) -> None",
                "Filter the current memory history view by a transition range. \n\n"
                "@param begin: first transition in the range.\n"
                "@param end: first transition not in the range.",
            )
        ),
    ),
    (
        t.tormo_connection.memory_history_view_filter_by_physical_address,
        method_doc(
            (
                "memory_history_view_filter_by_physical_address( (tormo_connection)arg1, (int)arg2, (int)arg3) -> None",
                "Filter the current memory history view by a physical range. \n\n"
                "@param begin: first address in the range.\n"
                "@param end: first address not in the range.",
            )
        ),
    ),
    (
        t.tormo_connection.memory_history_view_filter_by_operation,
        method_doc(
            (
                "memory_history_view_filter_by_operation( (tormo_connection)arg1, (bool)arg2, (bool)arg3, (bool)arg4) -> None",
                "Filter the current memory history view by operations. \n\n"
                "@param read: keep read accesses.\n"
                "@param write: keep write accesses.\n"
                "@param execute: keep execute accesses.\n",
            )
        ),
    ),
    (
        t.tormo_connection.memory_history_view_order_by_transition,
        method_doc(
            (
                "memory_history_view_order_by_transition( (tormo_connection)arg1, (Order)arg2) -> None",
                "Order the current memory history view by a transition. \n\n@param order: the order.\n",
            )
        ),
    ),
    (
        t.tormo_connection.memory_history_view_reset,
        method_doc(
            (
                "memory_history_view_reset( (tormo_connection)self) -> None",
                "Reset the current memory history view to remove all filters/order prevously applied",
            )
        ),
    ),
    (
        t.tormo_connection.memory_history_view_query,
        method_doc(
            (
                "memory_history_view_query( (tormo_connection)self) -> int",
                "Get the query corresponding to the current memory view\n\n"
                "@returns: A handle to use in memory_history_query_next_n\n",
            )
        ),
    ),
    (
        t.tormo_connection.memory_history_query_next_n,
        method_doc(
            (
                "memory_history_query_next_n( (tormo_connection)arg1, (int)arg2, (int)arg3) -> vector_of_MemoryAccess",
                "Get the N next accesses\n\n"
                "@param N: the maximum number of accesses to fetch.\n\n"
                "@returns: A vector of at most N accesses.",
            )
        ),
    ),
    (
        t.tormo_connection.memory_history_query_cancel,
        method_doc(
            (
                "memory_history_query_cancel( (tormo_connection)arg1, (int)arg2) -> None",
                "Cancels a running memory history query. \n\n",
            )
        ),
    ),
    # Filter queries: positional only.
    (
        t.tormo_connection.filter_query,
        method_doc(
            (
                "filter_query( (tormo_connection)arg1, (vector_of_Process)arg2, (RingFilterPolicy)arg3, (int)arg4, (int)arg5) -> int",
                "Get a filter query corresponding to the given process and ring policies.\n\n"
                "@param process_policies: the process policies that the filter should match.\n"
                "@param ring_policy: the ring policies that the filter should match.\n"
                "@param from: the first context included in the return filter ranges.\n"
                "@param to: the last context included in the return filter ranges.\n"
                "@return: A handle to use in filter_query_* functions.\n",
            )
        ),
    ),
    (
        t.tormo_connection.filter_query_next_n,
        method_doc(
            (
                "filter_query_next_n( (tormo_connection)arg1, (int)arg2, (int)arg3) -> vector_of_FilterRange",
                "Get the N next ranges matching the process and ring policies.\n\n"
                "@param handle: the query handle.\n"
                "@param N: the maximum number of ranges to fetch.\n"
                "@return: A vector of filter range",
            )
        ),
    ),
    (
        t.tormo_connection.filter_query_cancel,
        method_doc(
            (
                "filter_query_cancel( (tormo_connection)arg1, (int)arg2) -> None",
                "Cancels a running filter query. \n\n",
            )
        ),
    ),
]


@pytest.mark.parametrize("documented, docstring", DOCSTRINGS, ids=docstring_id)
def test_docstring(documented, docstring):
    assert boost_signature_types_unqualified(documented.__doc__) == docstring


def test_module_has_no_docstring():
    assert t.__doc__ is None
