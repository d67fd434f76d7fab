"""Operating-system information methods against the stand-in: what each sends, what it
returns, its docstring."""

import pytest

import tormo_api as t
from classic_calls import (
    calls,
    check_bad_answer,
    check_call,
    check_docstring,
    check_refused_after_disconnect,
    classic_call,
)
from standin import recording as rec

PARSE_INPUT = rec.DEMO.base_address + 0x1040

# (call, service, its arguments as the stand-in's values): the payload must be theirs, and
# the result the stand-in's answer to them.
CALLS = {
    "current process": (lambda c: c.ossi_query_current_process(ctx_id=1500), 36913, (1500,)),
    "process mapping": (lambda c: c.ossi_query_current_process_mapping(ctx_id=5), 52268, (5,)),
    "kernel mapping": (lambda c: c.ossi_query_kernel_mapping(5), 28226, (5,)),
    "current symbol context": (lambda c: c.ossi_query_current_symbol_context(ctx_id=9), 48348, (9,)),
    "symbol context": (lambda c: c.ossi_query_symbol_context(7, PARSE_INPUT), 45990, (7, PARSE_INPUT)),
    # The context goes first whatever the order of the keywords.
    "symbol context, keywords last first": (
        lambda c: c.ossi_query_symbol_context(address=PARSE_INPUT, ctx_id=7),
        45990,
        (7, PARSE_INPUT),
    ),
    "symbol context in no binary": (lambda c: c.ossi_query_symbol_context(7, 0x10), 45990, (7, 0x10)),
}


@pytest.mark.parametrize("call, service, arguments", CALLS.values(), ids=CALLS.keys())
def test_each_method_sends_its_arguments_and_returns_the_answer(standin, connection, call, service, arguments):
    check_call(standin, connection, call, service, arguments)


def test_the_answers_are_the_recording(connection):
    # What the table above compares with is not empty or invalid where it should not be.
    process = connection.ossi_query_current_process(1500)
    assert (process.valid, process.name, process.pid) == (True, "worker", 43)
    assert [b.binary_id for b in connection.ossi_query_kernel_mapping(5)] == ["/boot/vmlinux"]
    context = connection.ossi_query_symbol_context(7, PARSE_INPUT)
    assert (context.valid, context.binary.binary_id, context.symbol.name, context.rva) == (
        True,
        "/usr/bin/demo",
        "parse_input",
        0x1040,
    )
    # The server leaves the memory areas out.
    assert len(context.binary.memory_areas) == 0
    assert not connection.ossi_query_symbol_context(7, 0x10).valid


def test_the_classic_services_are_sent_without_the_ossi_feature(standin):
    assert standin.command(cmd="null", feature="ossi", on=True)["ok"]
    connection = t.tormo_connection(port=standin.port)
    calls(standin)
    assert connection.ossi_query_current_process(5).name == "demo"
    assert calls(standin) == [classic_call(36913, 5)]
    connection.disconnect()


def test_a_server_refusal_reaches_python_with_its_message(standin, connection):
    with pytest.raises(RuntimeError) as failure:
        connection.ossi_query_current_process(rec.TRANSITION_COUNT + 1)
    assert str(failure.value) == f"Invalid context id {rec.TRANSITION_COUNT + 1}"
    assert calls(standin) == [classic_call(36913, rec.TRANSITION_COUNT + 1)]


def test_after_disconnect_every_method_is_refused(standin, connection):
    check_refused_after_disconnect(standin, connection, [call for call, _, _ in CALLS.values()])


current_process, _, _ = CALLS["current process"]
mapping, _, _ = CALLS["process mapping"]
symbol_context, _, _ = CALLS["symbol context"]

BAD_ANSWERS = {
    "empty": (current_process, 36913, {"action": "truncate", "keep": 0}),
    # A valid process whose name claims 2^62 bytes: fails at once instead of allocating.
    "name longer than the bytes": (
        current_process,
        36913,
        {"action": "raw", "hex": "01" + "00" * 24 + "0000000000000040"},
    ),
    "list count larger than the bytes": (mapping, 52268, {"action": "raw", "hex": "0000000000000040"}),
    "symbol context cut short": (symbol_context, 45990, {"action": "truncate", "keep": 20}),
}


@pytest.mark.parametrize("call, service, rule", BAD_ANSWERS.values(), ids=BAD_ANSWERS.keys())
def test_a_bad_answer_raises_and_the_connection_goes_on(standin, connection, call, service, rule):
    check_bad_answer(standin, connection, call, service, rule, "I/O operation failed")


def context_doc(what):
    return f"Resolve the {what} at a point in time.\n\n@param ctx_id Context ID where to resolve the {what}.\n"


SYMBOL_CONTEXT_WARNING = (
    "**warning:** Due to missing information server side, the returned `SymbolContext` object have the field "
    "`binary.memory_areas` uninitialized.\n"
    "@param ctx_id The context ID where to resolve the symbol context.\n"
)

DOCS = {
    "ossi_query_current_process": (
        "ossi_query_current_process( (tormo_connection)self, (int)ctx_id) -> Process",
        context_doc("current process"),
    ),
    "ossi_query_current_process_mapping": (
        "ossi_query_current_process_mapping( (tormo_connection)self, (int)ctx_id) -> vector_of_MappedBinary",
        context_doc("current process mapping"),
    ),
    "ossi_query_kernel_mapping": (
        "ossi_query_kernel_mapping( (tormo_connection)self, (int)ctx_id) -> vector_of_MappedBinary",
        context_doc("kernel mapping"),
    ),
    "ossi_query_current_symbol_context": (
        "ossi_query_current_symbol_context( (tormo_connection)self, (int)ctx_id) -> SymbolContext",
        "Resolve the current symbol context. \n\nThe value stored in the PC register is used as the address.\n\n"
        + SYMBOL_CONTEXT_WARNING,
    ),
    "ossi_query_symbol_context": (
        "ossi_query_symbol_context( (tormo_connection)self, (int)ctx_id, (int)address) -> SymbolContext",
        "Resolve the symbol context.\n\n" + SYMBOL_CONTEXT_WARNING + "@param address The address to resolve.\n",
    ),
}


@pytest.mark.parametrize("name, signature, text", [(name, *doc) for name, doc in DOCS.items()], ids=DOCS.keys())
def test_docstring_and_keywords(name, signature, text):
    check_docstring(name, signature, text)
