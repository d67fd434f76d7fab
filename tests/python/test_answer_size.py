"""What reading an answer may cost against the stand-in: an answer of a few words that reads as
many elements is refused by the reader's traversal budget, which is the answer's own, so that
answers read one after another on a connection, however many, are never refused for it."""

import pytest

from standin import recording as rec

DEMO = rec.DEMO.binary_id
# The most elements a list of elements of no size can claim: two words on the wire.
CLAIMED = (1 << 29) - 1

HOLLOW_ANSWERS = {
    "function symbols": ("Binary.allFunctionSymbols", lambda c: c.ossi_query_binary_function_symbols(DEMO, 0, 10)),
    "data symbols": ("Binary.allDataSymbols", lambda c: c.ossi_query_binary_data_symbols(DEMO, 0, 10)),
    "named types": ("BinaryTypeRegistry.findNamed", lambda c: c.ossi_query_binary_find_named_types(DEMO, "int")),
    "breakpoints": ("TraceDebugger.breakpoints", lambda c: c.breakpoint_list()),
}


@pytest.mark.parametrize("method, call", HOLLOW_ANSWERS.values(), ids=HOLLOW_ANSWERS.keys())
def test_an_answer_that_reads_as_far_more_than_it_holds_is_refused(standin, connection, method, call):
    assert standin.command(cmd="rule", action="hollow", method=method, count=CLAIMED, times=1)["ok"]
    with pytest.raises(RuntimeError, match="Exceeded message traversal limit"):
        call(connection)
    call(connection)


def test_answers_read_one_after_another_are_each_read_whole(connection):
    # Far more reading in all than one answer's budget allows.
    first = [(d.name, len(d.fields)) for d in connection.ossi_query_binary_find_named_types(DEMO, "point")]
    assert first
    for _ in range(500):
        found = connection.ossi_query_binary_find_named_types(DEMO, "point")
        assert [(d.name, len(d.fields)) for d in found] == first
