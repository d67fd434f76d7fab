"""Stack-switch methods against the stand-in: what each sends, what it returns, its docstring."""

import pytest

import tormo_api as t
from classic_calls import calls, check_bad_answer, check_docstring, check_refused_after_disconnect, classic_call
from standin import recording as rec

PERIOD = rec.STACK_SWITCH_PERIOD

# (call, service, context, the switch the recording has there or None)
CALLS = {
    "previous": (lambda c, ctx: c.stack_query_previous_stack_switch(ctx_id=ctx), 4177, 2 * PERIOD + 1, 2 * PERIOD),
    "next": (lambda c, ctx: c.stack_query_next_stack_switch(ctx), 13433, 2 * PERIOD, 3 * PERIOD),
    "none before": (lambda c, ctx: c.stack_query_previous_stack_switch(ctx), 4177, PERIOD, None),
    "none after": (lambda c, ctx: c.stack_query_next_stack_switch(ctx_id=ctx), 13433, rec.TRANSITION_COUNT, None),
}


@pytest.mark.parametrize("call, service, context, switch", CALLS.values(), ids=CALLS.keys())
def test_each_method_sends_the_context_and_returns_the_switch(standin, connection, call, service, context, switch):
    result = call(connection, context)
    assert calls(standin) == [classic_call(service, context)]
    assert isinstance(result, t.OptionalUInt64)
    assert result.value == switch


def test_the_stack_switches_are_sent_without_the_stack_events_feature(standin):
    assert standin.command(cmd="null", feature="stackEvents", on=True)["ok"]
    connection = t.tormo_connection(port=standin.port)
    calls(standin)
    assert connection.stack_query_next_stack_switch(0).value == PERIOD
    assert calls(standin) == [classic_call(13433, 0)]
    connection.disconnect()


def test_after_disconnect_every_method_is_refused(standin, connection):
    check_refused_after_disconnect(
        standin, connection, [lambda c, call=call: call(c, 1) for call, *_ in CALLS.values()]
    )


previous = CALLS["previous"][0]

BAD_ANSWERS = {
    "empty": {"action": "truncate", "keep": 0},
    "flag without its value": {"action": "raw", "hex": "01"},
    "value cut short": {"action": "raw", "hex": "01f401"},
}


@pytest.mark.parametrize("rule", BAD_ANSWERS.values(), ids=BAD_ANSWERS.keys())
def test_a_bad_answer_raises_and_the_connection_goes_on(standin, connection, rule):
    check_bad_answer(standin, connection, lambda c: previous(c, PERIOD + 1), 4177, rule, "I/O operation failed")


def test_a_cleared_flag_is_no_switch_whatever_follows(standin, connection):
    assert standin.command(cmd="rule", action="raw", service=4177, hex="00f401000000000000")["ok"]
    assert previous(connection, PERIOD + 1).value is None


DOCS = {
    "stack_query_previous_stack_switch": (
        "stack_query_previous_stack_switch( (tormo_connection)self, (int)ctx_id) -> OptionalUInt64",
        "Get the previous stack switch from a point in time.\n\n"
        "@param ctx_id Context ID from where to get the previous stack switch.\n",
    ),
    "stack_query_next_stack_switch": (
        "stack_query_next_stack_switch( (tormo_connection)self, (int)ctx_id) -> OptionalUInt64",
        "Get the next stack switch from a point in time.\n\n"
        "@param ctx_id Context ID from where to get the next stack switch.\n",
    ),
}


@pytest.mark.parametrize("name, signature, text", [(name, *doc) for name, doc in DOCS.items()], ids=DOCS.keys())
def test_docstring_and_keywords(name, signature, text):
    check_docstring(name, signature, text)
