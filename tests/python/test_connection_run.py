"""Run methods against the stand-in: what each sends, what it returns, its docstring."""

import pytest

import tormo_api as t
from classic_calls import (
    calls,
    check_bad_answer,
    check_call,
    check_docstring,
    check_refused_after_disconnect,
    classic_call,
    converted_as,
    standin_answer,
)
from standin import recording as rec
from standin import services
from standin.codec import encode
from standin.wire_types import (
    Criterion,
    CriterionType,
    ExecutionPoint,
    ExecutionRange,
    LogicalAddressRange,
    PhysicalAddress,
    SearchRequest,
    VirtualAddress,
)

RUN = rec.RUN_NAME
DATA = rec.DATA_BASE
DATA_PHYSICAL = rec.translate(DATA)
BLOCK_3 = rec.block_address(3)


def data_page():
    ranges = t.vector_of_logical_address_range()
    ranges.append(t.logical_address_range(t.VirtualAddress(DATA), t.VirtualAddress(DATA + rec.PAGE_SIZE)))
    return ranges


DATA_PAGE = [LogicalAddressRange(VirtualAddress(offset=DATA), VirtualAddress(offset=DATA + rec.PAGE_SIZE))]


def search_for_block_3():
    criterion = t.criterion()
    criterion.type = t.criterion_type.address
    criterion.address = BLOCK_3
    request = t.search_request(criterion)
    request.max_results = 2
    return request


# (call, service, its arguments as the stand-in's values): the payload must be theirs, and
# the result the stand-in's answer to them.
CALLS = {
    "context between, with memory": (
        lambda c: c.run_get_running_context_between(t.execution_range(2, 1), data_page()),
        6870,
        (ExecutionRange(RUN, 2, -1, 1), DATA_PAGE),
    ),
    "context between, short form": (
        lambda c: c.run_get_running_context_between(execution_range=t.execution_range(2, 1)),
        6870,
        (ExecutionRange(RUN, 2, -1, 1), []),
    ),
    "context, with memory": (
        lambda c: c.run_get_running_context(memory_ranges=data_page(), execution_point=t.execution_point(5, 1)),
        15901,
        (ExecutionPoint(RUN, 5, 1), DATA_PAGE),
    ),
    "context, short form": (
        lambda c: c.run_get_running_context(t.execution_point(5, 1)),
        15901,
        (ExecutionPoint(RUN, 5, 1), []),
    ),
    "sequences": (
        lambda c: c.run_get_sequence_range(range=t.execution_range(98, 3)),
        43076,
        (ExecutionRange(RUN, 98, -1, 3),),
    ),
    # The instruction index is not sent.
    "instructions": (
        lambda c: c.run_get_instructions_range(range=t.execution_range(RUN, 10, 2, 7)),
        56863,
        (RUN, 10, 2),
    ),
    "instructions, largest count": (
        lambda c: c.run_get_instructions_range(t.execution_range(RUN, rec.SEQUENCE_COUNT - 1, 2**31 - 1, -1)),
        56863,
        (RUN, rec.SEQUENCE_COUNT - 1, 2**31 - 1),
    ),
    "search sequences": (
        lambda c: c.run_search_sequences(search=search_for_block_3(), range=t.execution_range(0, 100)),
        55484,
        (
            ExecutionRange(RUN, 0, -1, 100),
            SearchRequest([Criterion(type=CriterionType.address, address=BLOCK_3)], max_results=2),
        ),
    ),
    "transition count": (lambda c: c.run_get_transition_count(), 50857, ()),
    # Without a stop, the default point: no run, no sequence, instruction 0.
    "register use, no stop": (
        lambda c: c.run_search_next_register_use(t.execution_point(1, 0), True, True, False, "rcx"),
        2784,
        (ExecutionPoint(RUN, 1, 0), True, True, False, "rcx", ExecutionPoint()),
    ),
    "register use, backward to a stop": (
        lambda c: c.run_search_next_register_use(
            stop=t.execution_point(2, 0),
            register_name="rax",
            write=True,
            read=False,
            forward=False,
            execution_point=t.execution_point(9, 3),
        ),
        2784,
        (ExecutionPoint(RUN, 9, 3), False, False, True, "rax", ExecutionPoint(RUN, 2, 0)),
    ),
    "memory use, keywords last first": (
        lambda c: c.run_search_next_memory_use(
            size=8,
            address=t.VirtualAddress(DATA + 16),
            write=True,
            read=False,
            forward=True,
            execution_point=t.execution_point(0, 0),
        ),
        65242,
        (ExecutionPoint(RUN, 0, 0), True, False, True, VirtualAddress(offset=DATA + 16), 8),
    ),
    "physical memory use": (
        lambda c: c.run_search_next_memory_use_physical(
            t.execution_point(100, 0), False, True, True, t.PhysicalAddress(DATA_PHYSICAL), 8
        ),
        51322,
        (ExecutionPoint(RUN, 100, 0), False, True, True, PhysicalAddress(True, DATA_PHYSICAL), 8),
    ),
    # The index travels as a signed 64-bit number.
    "operand": (
        lambda c: c.run_search_operand(execution_point=t.execution_point(4, 1), operand_index=1),
        6778,
        (ExecutionPoint(RUN, 4, 1), 1),
    ),
}


@pytest.mark.parametrize("call, service, arguments", CALLS.values(), ids=CALLS.keys())
def test_each_method_sends_its_arguments_and_returns_the_answer(standin, connection, call, service, arguments):
    check_call(standin, connection, call, service, arguments)


def test_a_count_beyond_the_signed_32_bit_field_is_refused_before_anything_is_sent(standin, connection):
    for count in (2**31, 2**32 + 1, 2**64 - 1):
        with pytest.raises(RuntimeError) as failure:
            connection.run_get_instructions_range(t.execution_range(RUN, 10, count, 0))
        assert str(failure.value) == (
            f"Cannot get the instructions of {count} sequences at once: the count must not exceed 2147483647"
        )
    assert calls(standin) == []


def test_a_negative_operand_index_is_sent_sign_extended_and_the_server_refusal_reaches_python(standin, connection):
    with pytest.raises(RuntimeError) as failure:
        connection.run_search_operand(t.execution_point(4, 1), -1)
    assert str(failure.value) == "Operand index -1 out of range"
    assert calls(standin) == [classic_call(6778, ExecutionPoint(RUN, 4, 1), -1)]


@pytest.mark.parametrize("index", [2**31, -(2**31) - 1])
def test_an_operand_index_outside_32_bits_is_refused_by_the_binding(standin, connection, index):
    with pytest.raises(OverflowError):
        connection.run_search_operand(t.execution_point(4, 1), index)
    assert calls(standin) == []


def test_after_disconnect_every_method_is_refused(standin, connection):
    check_refused_after_disconnect(standin, connection, [call for call, _, _ in CALLS.values()])


transition_count, _, _ = CALLS["transition count"]
sequences, _, sequence_arguments = CALLS["sequences"]
context, _, _ = CALLS["context, short form"]
SEQUENCES_SIZE = len(encode([services.SERVICES[43076].result], [standin_answer(43076, *sequence_arguments)]))

BAD_ANSWERS = {
    "empty": (transition_count, 50857, {"action": "truncate", "keep": 0}),
    "short number": (transition_count, 50857, {"action": "truncate", "keep": 7}),
    "last byte of a list missing": (sequences, 43076, {"action": "truncate", "keep": SEQUENCES_SIZE - 1}),
    # 2^62 registers and nothing after: fails at once instead of allocating for them.
    "map count larger than the bytes": (context, 15901, {"action": "raw", "hex": "0000000000000040"}),
}


@pytest.mark.parametrize("call, service, rule", BAD_ANSWERS.values(), ids=BAD_ANSWERS.keys())
def test_a_bad_answer_raises_and_the_connection_goes_on(standin, connection, call, service, rule):
    check_bad_answer(standin, connection, call, service, rule, "I/O operation failed")


def test_bytes_after_the_answer_are_ignored(standin, connection):
    assert standin.command(cmd="rule", action="pad", service=43076, bytes=9)["ok"]
    assert converted_as(sequences(connection), standin_answer(43076, *sequence_arguments))


# The two memory-use searches differ only by their first line.
NEXT_MEMORY_USE_PARAMS = (
    "\n"
    "@param execution_point Where to start the search\n"
    "@param forward True to search forward in time, false to search backward\n"
    "@param read True to search read memories\n"
    "@param write True to search written memories\n"
    "@param address Address to search\n"
    "@param size Size in bytes of the buffer to search\n"
)

DOCS = {
    "run_get_running_context_between": (
        "run_get_running_context_between( (tormo_connection)self, (execution_range)execution_range "
        "[, (vector_of_logical_address_range)memory_ranges]) -> running_context_range",
        "Compute the running context between two points in time.\n\n"
        "Since the memory is potentially huge, the memory is not fully returned. You can request as many "
        "memory_ranges as required, though.\n\n"
        "**Warning:** Each range must be page-aligned.\n\n"
        "@param execution_range Starting and stopping point of the context.\n"
        "@param memory_ranges Memory ranges to fetch. Each range must be page aligned.\n",
    ),
    "run_get_running_context": (
        "run_get_running_context( (tormo_connection)self, (execution_point)execution_point "
        "[, (vector_of_logical_address_range)memory_ranges]) -> running_context",
        "Compute the running context at a point in time.Since the memory is potentially huge, the memory is not "
        "fully returned. You can request as many memory_ranges as required, though.\n\n"
        "**Warning:** Each range must be page-aligned.\n\n"
        "@param execution_point Starting and stopping point of the context.\n"
        "@param memory_ranges Memory ranges to fetch. Each range must be page aligned.\n"
        "@see run_get_running_context_between if you need values before and after a point\n",
    ),
    "run_get_sequence_range": (
        "run_get_sequence_range( (tormo_connection)self, (execution_range)range) -> vector_of_sequence_in_run",
        "Retrieve the sequences of a run for a specific a range.\n\n@param range Range of sequences to retrieve\n",
    ),
    "run_get_instructions_range": (
        "run_get_instructions_range( (tormo_connection)self, (execution_range)range) -> "
        "vector_of_sequence_instructions",
        "Get a range of instructions for one run, starting at a specific sequence timestamp.\n\n"
        "@param range Range of instructions to get (in sequences).\n",
    ),
    "run_search_sequences": (
        "run_search_sequences( (tormo_connection)self, (execution_range)range, (search_request)search) -> "
        "search_result",
        "\n".join(
            [
                "Search sequences matching the specified set of criteria.",
                "",
                "@param range Range of sequences where to restrict the search. This range can be (0, 0xffffffff) to "
                "search the entire run",
                "@param search Search request object with the specified criteria",
                "",
                "### Example: Simple search by address",
                "r = tormo_api.tormo_connection('localhost', 13370)",
                "execution_range = tormo_api.execution_range(0, 20000)",
                "criterion = tormo_api.criterion()",
                "criterion.type = tormo_api.criterion_type.address",
                "criterion.effect = tormo_api.criterion_effect.match",
                "criterion.address = 0x400000",
                "search = tormo_api.search_request(criterion)",
                "results = r.run_search_sequences(execution_range, search)",
                "for result in results.content:",
                "    print(result.sequence)",
                "",
                "### Example: Search sequences contained in binary test or binary kernel",
                "execution_range = tormo_api.execution_range(0, 72100)",
                "criterion_test = tormo_api.criterion()",
                "criterion_test.type = tormo_api.criterion_type.binary",
                "criterion_test.effect = tormo_api.criterion_effect.match",
                "criterion_test.pattern = 'test'",
                "criterion_test.accuracy = tormo_api.criterion_accuracy.contains",
                "criterion_test.case_sensitive = False",
                "criterion_kernel = tormo_api.criterion()",
                "criterion_kernel.type = tormo_api.criterion_type.binary",
                "criterion_kernel.effect = tormo_api.criterion_effect.match",
                "criterion_kernel.pattern = 'kernel'",
                "criterion_kernel.accuracy = tormo_api.criterion_accuracy.contains",
                "criterion_kernel.case_sensitive = False",
                "criterions = tormo_api.vector_of_criterion()",
                "criterions.append(criterion_test)",
                "criterions.append(criterion_kernel)",
                "search = tormo_api.search_request(criterions,",
                "  False)",
                "for result in r.run_search_sequences(execution_range, search).content:",
                "    print(result.sequence)",
                "",
                "### Example: Find the first result incrementally search",
                "criterion = tormo_api.criterion()",
                "criterion.type = tormo_api.criterion_type.address",
                "criterion.effect = tormo_api.criterion_effect.match",
                "criterion.address = 0xb7e48f5c",
                "search = tormo_api.search_request(criterion)",
                "# Stop after one result only",
                "search.max_results = 1",
                "",
                "# The service returns each time we process 1000 sequences (to print a progress bar)",
                "search.max_sequences = 1000",
                "",
                "execution_range = tormo_api.execution_range(0, 72100)",
                "results = []",
                "while execution_range.begin() != execution_range.end():",
                "    run = r.run_search_sequences(execution_range, search)",
                "    results += [result.sequence for result in run.content]",
                "    execution_range = run.remaining_range",
                "    b = execution_range.begin().sequence_identifier",
                "    e = execution_range.end().sequence_identifier",
                "    # Very basic progress bar",
                "    completion = b * 100/e",
                "    sys.stdout.write('[')",
                "    for i in range(0, completion):",
                "        sys.stdout.write('-')",
                "    for i in range(completion, 100):",
                "        sys.stdout.write(' ')",
                "    print('] {:3}%'.format(completion))",
                "# Completed, print matching sequence numbers",
                "for result in results:",
                "    print result.index",
                "",
                "~~~",
            ]
        ),
    ),
    "run_get_transition_count": (
        "run_get_transition_count( (tormo_connection)self) -> int",
        "Get the number of transitions in the trace.\n",
    ),
    "run_search_next_register_use": (
        "run_search_next_register_use( (tormo_connection)self, (execution_point)execution_point, (bool)forward, "
        "(bool)read, (bool)write, (str)register_name [, (execution_point)stop=execution_point()]) -> execution_point",
        "Find the next use of the specified register, before or after the specified point.\n\n"
        "This service returns either when a result is found or stop if no result is found.\n"
        "@param execution_point Where to start the search\n"
        "@param forward True to search forward in time, false to search backward\n"
        "@param read True to search read registers\n"
        "@param write True to search written registers\n"
        "@param register_name Register name to search\n"
        "@param stop Stop searching when this point is reached\n",
    ),
    "run_search_next_memory_use": (
        "run_search_next_memory_use( (tormo_connection)self, (execution_point)execution_point, (bool)forward, "
        "(bool)read, (bool)write, (VirtualAddress)address, (int)size) -> execution_point",
        "Find the next use of the specified logical memory, before or after the specified point.\n"
        + NEXT_MEMORY_USE_PARAMS,
    ),
    "run_search_next_memory_use_physical": (
        "run_search_next_memory_use_physical( (tormo_connection)self, (execution_point)execution_point, "
        "(bool)forward, (bool)read, (bool)write, (PhysicalAddress)address, (int)size) -> execution_point",
        "Find the next use of the specified physical memory, before or after the specified point.\n"
        + NEXT_MEMORY_USE_PARAMS,
    ),
    "run_search_operand": (
        "run_search_operand( (tormo_connection)self, (execution_point)execution_point, (int)operand_index) -> symbolic",
        "Find the next use of the specified symbolic value, at the specified point\n\n"
        "@param execution_point The point where to search the operand\n"
        "@param operand_index Number of operand to search (0, 1 or 2 on x86)\n",
    ),
}


@pytest.mark.parametrize("name, signature, text", [(name, *doc) for name, doc in DOCS.items()], ids=DOCS.keys())
def test_docstring_and_keywords(name, signature, text):
    check_docstring(name, signature, text)
