"""OS-information methods of the features against the stand-in: thread and process at a
context, binaries, OS, symbols, types and executed processes."""

import pytest

import tormo_api as t
from connection_checks import calls, check_group_docstrings
from standin import recording as rec

OSSI_ABSENT = "OSSI feature not available"
NOT_DURING_EXECUTION = (
    "\n@throws ServiceNotAllowedDuringExecutionError If this service is called during the execution."
    "\n@throws RuntimeError: If the connection is lost, in case of bad input, or in case of internal service error."
)
BINARY_ID = "@param binary_id The binary ID, currently is the exact guest path.\n"
PAGE = (
    "@param resume_index The index where to resume the fetch.\n@param fetch_count The max number of symbols to fetch.\n"
)
DEMO, LIBC, KERNEL = rec.DEMO.binary_id, rec.LIBC.binary_id, rec.KERNEL.binary_id

DOCSTRINGS = {
    "ossi_query_current_thread": (
        "ossi_query_current_thread( (tormo_connection)self, (int)ctx_id) -> Thread",
        "Resolve the current thread at a point in time.\n\n"
        "@param ctx_id Context ID where to resolve the current thread.\n",
    ),
    "ossi_query_owner_process_of_current_thread": (
        "ossi_query_owner_process_of_current_thread( (tormo_connection)self, (int)ctx_id) -> Process",
        "Resolve the owner process of the current thread at a point in time.\n\n"
        "@param ctx_id Context ID where to resolve the owner process.\n",
    ),
    "ossi_query_binary_info": (
        "ossi_query_binary_info( (tormo_connection)self, (str)binary_id) -> Binary",
        "Get binary information.\n\n" + BINARY_ID + NOT_DURING_EXECUTION,
    ),
    "ossi_query_executed_binaries": (
        "ossi_query_executed_binaries( (tormo_connection)self) -> vector_of_std_string",
        "Get all the binaries that were executed during the trace.",
    ),
    "ossi_query_os": ("ossi_query_os( (tormo_connection)self) -> OptionalOs", "Get the OS of the trace."),
    "ossi_query_binary_function_symbols": (
        "ossi_query_binary_function_symbols( (tormo_connection)self, (str)binary_id, (int)resume_index, "
        "(int)fetch_count) -> vector_of_Symbol",
        "Get function symbols of a binary.\n\n" + BINARY_ID + PAGE,
    ),
    "ossi_query_binary_data_symbols": (
        "ossi_query_binary_data_symbols( (tormo_connection)self, (str)binary_id, (int)resume_index, "
        "(int)fetch_count) -> vector_of_Symbol",
        "Get data symbols of a binary.\n\n" + BINARY_ID + PAGE,
    ),
    "ossi_query_binary_parse_types": (
        "ossi_query_binary_parse_types( (tormo_connection)self, (str)binary_id, (int)timeout) -> OpenTypeResult",
        "Parse binary debug file to get types.\n\n" + BINARY_ID + "@param timeout Timeout in MS.\n",
    ),
    "ossi_query_binary_find_named_types": (
        "ossi_query_binary_find_named_types( (tormo_connection)self, (str)binary_id, (str)name) "
        "-> vector_of_MaybeTypeDescription",
        "Get binary types that match the given name.\n\n" + BINARY_ID + "@param name Name type to match.\n",
    ),
    "ossi_query_binary_resolve_type": (
        "ossi_query_binary_resolve_type( (tormo_connection)self, (str)binary_id, (str)name) -> MaybeTypeDescription",
        "Get binary the resolve type that match name.\n\n" + BINARY_ID + "@param name Name of the type to match.\n",
    ),
    "ossi_query_executed_processes": (
        "ossi_query_executed_processes( (tormo_connection)self) -> vector_of_Process",
        "Get all the processes that were executed during the trace.",
    ),
}


@pytest.mark.parametrize("name", DOCSTRINGS)
def test_docstring_and_place(name):
    check_group_docstrings(DOCSTRINGS, name)


def empty_answer(standin, method):
    assert standin.command(cmd="rule", action="empty", method=method)["ok"]


def process_fields(process):
    return (process.valid, process.name, process.pid, process.ppid, process.asid)


@pytest.mark.parametrize("ctx_id", [0, 999, 1000, rec.TRANSITION_COUNT])
def test_thread_and_process_at_a_context(standin, connection, ctx_id):
    thread = connection.ossi_query_current_thread(ctx_id=ctx_id)
    expected = rec.thread_at(ctx_id)
    assert (thread.valid, thread.tid, thread.pid) == (True, expected["tid"], expected["pid"])
    process = rec.process_at(ctx_id)
    assert process_fields(connection.ossi_query_owner_process_of_current_thread(ctx_id)) == (
        True,
        process.name,
        process.pid,
        process.ppid,
        process.asid,
    )
    # Each through the trace: the context, its OS view, the question.
    assert calls(standin) == ["Trace.contextAt", "Context.ossi", "OssiContext.currentThread"] + [
        "Trace.contextAt",
        "Context.ossi",
        "OssiContext.ownerProcessOfCurrentThread",
    ]


def test_an_answer_without_a_thread_or_process_is_not_valid(standin, connection):
    empty_answer(standin, "OssiContext.currentThread")
    empty_answer(standin, "OssiContext.ownerProcessOfCurrentThread")
    thread = connection.ossi_query_current_thread(5)
    assert (thread.valid, thread.tid, thread.pid) == (False, 0, 0)
    assert process_fields(connection.ossi_query_owner_process_of_current_thread(5)) == (False, "", 0, 0, 0)


def test_binaries_and_the_os(connection):
    assert connection.ossi_query_binary_info(binary_id=DEMO).path == DEMO
    assert list(connection.ossi_query_executed_binaries()) == [b.binary_id for b in rec.BINARIES]
    os = connection.ossi_query_os().value
    assert (os.family, os.archi, os.version.value) == (t.OsFamily.Linux, t.OsArchi.x64, None)
    kernel = os.kernel_version.value
    assert (kernel.major, kernel.minor, kernel.patch.value, kernel.version_string) == rec.OS["kernel"]


def test_answers_without_their_results_give_empty_ones(standin, connection):
    for method in ("Ossi.allExecutedBinaries", "Binary.path", "Binary.allFunctionSymbols"):
        empty_answer(standin, method)
    assert list(connection.ossi_query_executed_binaries()) == []
    assert connection.ossi_query_binary_info(DEMO).path == ""
    assert list(connection.ossi_query_binary_function_symbols(DEMO, 0, 10)) == []


# A list of elements that carry nothing costs the server a few words however many it claims:
# the client refuses it rather than make a value for each of them (a count within the answer's
# traversal budget: past it, the reader refuses the answer first).
HOLLOW_LISTS = {
    "function symbols": ("Binary.allFunctionSymbols", lambda c: c.ossi_query_binary_function_symbols(DEMO, 0, 10)),
    "data symbols": ("Binary.allDataSymbols", lambda c: c.ossi_query_binary_data_symbols(DEMO, 0, 10)),
    "named types": ("BinaryTypeRegistry.findNamed", lambda c: c.ossi_query_binary_find_named_types(DEMO, "int")),
}


@pytest.mark.parametrize("method, call", HOLLOW_LISTS.values(), ids=HOLLOW_LISTS.keys())
def test_a_list_of_elements_that_carry_nothing_is_refused(standin, connection, method, call):
    assert standin.command(cmd="rule", action="hollow", method=method, count=512, times=1)["ok"]
    with pytest.raises(RuntimeError, match="^Malformed answer: a list whose elements carry no data$"):
        call(connection)
    assert len(call(connection)) > 0


def symbol_fields(symbols):
    return [(s.valid, s.source_name, s.rva, s.name, s.prototype) for s in symbols]


SYMBOL_PAGES = {
    "first page": (lambda c: c.ossi_query_binary_function_symbols(DEMO, 0, 2), rec.SYMBOLS[DEMO][:2]),
    "by keyword, from a resume index": (
        lambda c: c.ossi_query_binary_function_symbols(fetch_count=10, resume_index=1, binary_id=DEMO),
        rec.SYMBOLS[DEMO][1:],
    ),
    "past the end": (lambda c: c.ossi_query_binary_function_symbols(LIBC, 5, 10), ()),
    "data, without prototypes": (lambda c: c.ossi_query_binary_data_symbols(DEMO, 1, 2), rec.DATA_SYMBOLS[DEMO][1:3]),
}


@pytest.mark.parametrize("call, expected", SYMBOL_PAGES.values(), ids=SYMBOL_PAGES.keys())
def test_symbols_come_one_page_per_call(connection, call, expected):
    assert symbol_fields(call(connection)) == [
        (True, s.source_name, s.rva, s.name, s.prototype or "") for s in expected
    ]


PARSES = {
    "a binary with debug information": (DEMO, 10, t.OpenTypeResultKind.ok, ""),
    "no debug file": (LIBC, 10, t.OpenTypeResultKind.could_not_open_file, f"No debug file for {LIBC}"),
    "out of time": (KERNEL, 100, t.OpenTypeResultKind.timeout, f"Parsing {KERNEL} takes longer than 100 ms"),
    "in time": (KERNEL, rec.KERNEL_TYPES_PARSE_MS, t.OpenTypeResultKind.ok, ""),
}


@pytest.mark.parametrize("binary, timeout, kind, message", PARSES.values(), ids=PARSES.keys())
def test_parsing_types(connection, binary, timeout, kind, message):
    parsed = connection.ossi_query_binary_parse_types(binary_id=binary, timeout=timeout)
    assert (parsed.kind, parsed.error_msg) == (kind, message)


def described(description):
    """A type description as the recording writes it."""
    return dict(
        kind=int(description.kind),
        size=description.size,
        name=description.name.encode(),
        mangled=description.mangled_name.encode(),
        error=description.error_msg,
        fields=[
            dict(
                type=described(f.type),
                name=f.name.encode(),
                offset=f.offset,
                position=f.bitfield_position,
                length=f.bitfield_length,
                item=f.item_value,
            )
            for f in description.fields
        ],
    )


@pytest.mark.parametrize("name", ["struct config", "struct flags", "enum color", "struct nest12"])
def test_a_resolved_type_is_whole_through_every_level(connection, name):
    resolved = connection.ossi_query_binary_resolve_type(binary_id=DEMO, name=name)
    assert described(resolved) == rec.resolve_type(DEMO, name.encode())


def test_types_reached_through_several_levels(connection):
    depth = 12
    level = connection.ossi_query_binary_resolve_type(DEMO, f"struct nest{depth}")
    for inner in range(depth - 1, -1, -1):
        level = level.fields[0].type
        assert (level.name, level.fields[0].name) == (f"struct nest{inner}", "inner" if inner else "value")
    assert level.fields[0].type.name == "int"


def test_finding_types_by_name(connection):
    found = connection.ossi_query_binary_find_named_types(DEMO, "point")
    assert [described(d) for d in found] == rec.find_types(DEMO, b"point")
    assert list(connection.ossi_query_binary_find_named_types(LIBC, "point")) == []


def test_a_name_that_resolves_to_nothing_or_an_empty_answer(standin, connection):
    missing = connection.ossi_query_binary_resolve_type(DEMO, "struct nowhere")
    assert (missing.kind, missing.error_msg) == (t.TypeDescriptionKind.error_kind, "No type named struct nowhere")
    for method in ("BinaryTypeRegistry.resolve", "BinaryTypeRegistry.parseTypes", "BinaryTypeRegistry.findNamed"):
        empty_answer(standin, method)
    empty = connection.ossi_query_binary_resolve_type(DEMO, "int")
    assert (empty.kind, empty.size, empty.name, empty.mangled_name, len(empty.fields), empty.error_msg) == (
        t.TypeDescriptionKind.none_kind,
        0,
        "",
        "",
        0,
        "",
    )
    parsed = connection.ossi_query_binary_parse_types(DEMO, 10)
    assert (parsed.kind, parsed.error_msg) == (t.OpenTypeResultKind.ok, "")
    assert list(connection.ossi_query_binary_find_named_types(DEMO, "int")) == []


def test_executed_processes_are_those_of_the_filter(standin, connection):
    processes = connection.ossi_query_executed_processes()
    assert [process_fields(p) for p in processes] == [(True, p.name, p.pid, p.ppid, p.asid) for p in rec.PROCESSES]
    assert calls(standin) == ["TormoServer.filters", "Filters.all", "View.processPolicies"]


def test_without_a_filter_view_executed_processes_are_refused(standin, connection):
    assert standin.command(cmd="null", feature="filters")["ok"]
    with pytest.raises(RuntimeError) as failure:
        connection.ossi_query_executed_processes()
    assert str(failure.value) == "OSSI range feature not available"


OSSI_CALLS = {
    "binary info": lambda c: c.ossi_query_binary_info(DEMO),
    "executed binaries": lambda c: c.ossi_query_executed_binaries(),
    "os": lambda c: c.ossi_query_os(),
    "function symbols": lambda c: c.ossi_query_binary_function_symbols(DEMO, 0, 1),
    "data symbols": lambda c: c.ossi_query_binary_data_symbols(DEMO, 0, 1),
    "parse types": lambda c: c.ossi_query_binary_parse_types(DEMO, 1),
    "find named types": lambda c: c.ossi_query_binary_find_named_types(DEMO, "int"),
    "resolve type": lambda c: c.ossi_query_binary_resolve_type(DEMO, "int"),
}


def test_without_the_ossi_feature_its_methods_send_nothing(standin):
    assert standin.command(cmd="null", feature="ossi")["ok"]
    connection = t.tormo_connection(port=standin.port)
    standin.command(cmd="clear-log")
    for name, call in OSSI_CALLS.items():
        with pytest.raises(RuntimeError) as failure:
            call(connection)
        assert str(failure.value) == OSSI_ABSENT, name
    assert calls(standin) == []
    # The trace still answers for the thread.
    assert connection.ossi_query_current_thread(0).valid
    connection.disconnect()


def test_after_disconnect_every_method_is_refused(standin, connection):
    connection.disconnect()
    standin.command(cmd="clear-log")
    for name, call in OSSI_CALLS.items():
        with pytest.raises(RuntimeError) as failure:
            call(connection)
        assert str(failure.value) == OSSI_ABSENT, name
    for call in (connection.ossi_query_current_thread, connection.ossi_query_owner_process_of_current_thread):
        with pytest.raises(RuntimeError):
            call(0)
    with pytest.raises(RuntimeError):
        connection.ossi_query_executed_processes()
    assert calls(standin) == []


FAILURES = {
    # Past the reader's nesting limit: refused whole, not cut short.
    "a type nested too deeply": (
        lambda c: c.ossi_query_binary_resolve_type(DEMO, f"struct nest{rec.MAX_NEST}"),
        "too deeply-nested",
    ),
    "unknown binary": (lambda c: c.ossi_query_binary_info("/nowhere"), "Unknown binary /nowhere"),
    "context past the trace": (
        lambda c: c.ossi_query_current_thread(rec.TRANSITION_COUNT + 1),
        f"Invalid context id {rec.TRANSITION_COUNT + 1}",
    ),
}


@pytest.mark.parametrize("call, message", FAILURES.values(), ids=FAILURES.keys())
def test_server_failures_reach_python_and_the_connection_goes_on(connection, call, message):
    with pytest.raises(RuntimeError, match=message):
        call(connection)
    assert connection.ossi_query_binary_info(DEMO).path == DEMO
