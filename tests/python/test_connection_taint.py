"""Taint methods against the stand-in: a taint started, followed, queried and cancelled."""

import pytest

import tormo_api as t
from classic_calls import calls, check_bad_answer, check_docstring, check_refused_after_disconnect, classic_call
from standin import recording as rec
from standin import wire_types as wire
from tormo_api.arch import amd64
from value_fields import made

BEGIN, END = 100, 104
MEMORY = (0x600000, 0x600008)
# A marker name with a NUL inside travels whole, there and back.
MARKERS = {"input": [(amd64.rax, (0, 4)), (amd64.rbx, None)], "key\0tail": []}


def builder():
    made_builder = made(
        t.TaintBuilder,
        propagation_direction=t.PropagationDirection.forward,
        result_granularity=t.ResultGranularity.block,
    )
    made_builder.tainted_range.begin, made_builder.tainted_range.end = BEGIN, END
    for name, registers in MARKERS.items():
        data = t.TaintedData()
        for register, byte_range in registers:
            register_slice = made(t.RegisterSlice, register=register)
            if byte_range is not None:
                register_slice.slice.value = made(t.UInt8Range, begin=byte_range[0], end=byte_range[1])
            data.tainted_registers.append(register_slice)
        data.tainted_memories.append(made(t.UInt64Range, begin=MEMORY[0], end=MEMORY[1]))
        made_builder.tainted_data[name] = data
    return made_builder


def wire_builder():
    def slice_of(register, byte_range):
        return wire.RegisterSlice(register.id, None if byte_range is None else wire.RangeU8(*byte_range))

    data = {
        name: wire.TaintedData([slice_of(*r) for r in registers], [wire.RangeU64(*MEMORY)])
        for name, registers in MARKERS.items()
    }
    return wire.TaintBuilder(
        wire.RangeU64(BEGIN, END), wire.PropagationDirection.forward, data, wire.ResultGranularity.block
    )


def query(**fields):
    """A query with the optional constraints given (range as a pair, markers as a list)."""
    made_query = t.TaintQuery()
    if "range" in fields:
        made_query.range.value = made(t.UInt64Range, begin=fields["range"][0], end=fields["range"][1])
    if "take_n" in fields:
        made_query.take_n.value = fields["take_n"]
    if "markers" in fields:
        markers = t.vector_of_sequence_node_id()
        markers.extend(fields["markers"])
        made_query.markers.value = markers
    if "order" in fields:
        made_query.order = fields["order"]
    return made_query


def wire_query(**fields):
    return wire.TaintQuery(
        range=wire.RangeU64(*fields["range"]) if "range" in fields else None,
        take_n=fields.get("take_n"),
        markers=fields.get("markers"),
        order=fields.get("order", wire.TaintResultOrder.taint_order),
    )


def register_map(entries):
    """{(register name, byte range or None): markers} of a map keyed by register slices."""

    def key(register_slice):
        byte_range = register_slice.slice.value
        return register_slice.register.name, None if byte_range is None else (byte_range.begin, byte_range.end)

    return {key(entry.key()): entry.data() for entry in entries}


def memory_map(entries):
    return {(entry.key().begin, entry.key().end): entry.data() for entry in entries}


def markers_of(values):
    return {key: list(value) for key, value in values.items()}


# Markers are numbered in name order: "input" 0, "key\0tail" 1.
ALL_REGISTERS = {("rax", (0, 4)): [0], ("rbx", None): [0]}
ALL_MEMORY = {MEMORY: [0, 1]}


@pytest.fixture
def started(standin, connection):
    """A connection whose taint the stand-in has started (and, being the stand-in, finished)."""
    names = connection.taint_start_taint(taint_builder=builder())
    assert list(names) == ["input", "key\0tail"]
    assert calls(standin) == [classic_call(49822, wire_builder())]
    return connection


def test_start_sends_the_builder_and_progress_reads_the_answer(standin, started):
    progress = started.taint_query_taint_progress()
    assert (progress.status, progress.last_known_state) == (t.TaintProgressStatus.finished, END)
    assert calls(standin) == [classic_call(49228)]

    assert started.taint_cancel_taint() is None
    assert calls(standin) == [classic_call(37554)]
    assert started.taint_query_taint_progress().status == t.TaintProgressStatus.canceled


def test_a_builder_by_position_sends_what_the_keyword_sends(standin, connection):
    connection.taint_start_taint(builder())
    assert calls(standin) == [classic_call(49822, wire_builder())]


QUERIES = {
    "whole taint": ({}, list(range(BEGIN, END)), [0, 1]),
    "range and count": ({"range": (BEGIN + 1, END), "take_n": 2}, [BEGIN + 1, BEGIN + 2], [0, 1]),
    "one marker, backward": (
        {"markers": [1], "order": t.TaintResultOrder.backward},
        list(range(END - 1, BEGIN - 1, -1)),
        [1],
    ),
}


@pytest.mark.parametrize("fields, states, markers", QUERIES.values(), ids=QUERIES.keys())
def test_states_are_read_back_in_the_answers_order(standin, started, fields, states, markers):
    answer = started.taint_query_taint_states(taint_query=query(**fields))
    assert calls(standin) == [classic_call(6869, wire_query(**fields))]
    assert isinstance(answer, t.vector_of_TaintState)
    assert [state.state_id for state in answer] == states
    expected_registers = {k: v for k, v in ALL_REGISTERS.items() if set(v) & set(markers)}
    for state in answer:
        assert markers_of(register_map(state.taint_map.tainted_registers)) == expected_registers
        assert markers_of(memory_map(state.taint_map.tainted_memories)) == {MEMORY: markers}


def test_changes_and_warnings_are_read_back(standin, started):
    changes = started.taint_query_taint_changes(query())
    assert calls(standin) == [classic_call(33580, wire_query())]
    assert [change.transition_id for change in changes] == [BEGIN]
    diff = changes[0].taint_diff
    assert {
        k: (list(v.gained_markers), list(v.lost_markers))
        for k, v in register_map(diff.tainted_register_changes).items()
    } == {k: (v, []) for k, v in ALL_REGISTERS.items()}
    assert {k: list(v.gained_markers) for k, v in memory_map(diff.tainted_memory_changes).items()} == ALL_MEMORY

    warnings = started.taint_query_taint_warnings(taint_query=query(take_n=5))
    assert calls(standin) == [classic_call(63090, wire_query(take_n=5))]
    assert [(w.range.begin, w.range.end, [warning.code for warning in w.warnings]) for w in warnings] == [
        (BEGIN, BEGIN + 1, list(rec.TAINT_WARNINGS))
    ]


def test_before_any_taint_the_answers_are_empty(standin, connection):
    progress = connection.taint_query_taint_progress()
    assert (progress.status, progress.last_known_state) == (t.TaintProgressStatus.not_started, 0)
    assert len(connection.taint_query_taint_states(query())) == 0
    assert len(connection.taint_query_taint_warnings(query())) == 0


def test_cancel_ignores_what_the_answer_holds(standin, connection):
    standin.command(cmd="rule", action="raw", service=37554, hex="ffffffff")
    assert connection.taint_cancel_taint() is None
    assert calls(standin) == [classic_call(37554)]


@pytest.mark.parametrize(
    "rule",
    [{"action": "truncate", "keep": 5}, {"action": "raw", "hex": "ff" * 8}],
    ids=["cut short", "count larger than the answer"],
)
def test_an_unreadable_answer_raises_and_the_connection_goes_on(standin, started, rule):
    check_bad_answer(
        standin, started, lambda c: c.taint_query_taint_states(query()), 6869, rule, "I/O operation failed"
    )


def test_a_server_failure_reaches_python_with_its_message(standin, connection):
    standin.command(cmd="rule", action="fail", service=49822, message="taint already running")
    with pytest.raises(RuntimeError) as failure:
        connection.taint_start_taint(builder())
    assert str(failure.value) == "taint already running"


CALLS = [
    lambda c: c.taint_start_taint(builder()),
    lambda c: c.taint_cancel_taint(),
    lambda c: c.taint_query_taint_states(query()),
    lambda c: c.taint_query_taint_changes(query()),
    lambda c: c.taint_query_taint_warnings(query()),
    lambda c: c.taint_query_taint_progress(),
]


@pytest.mark.parametrize(
    "call",
    [
        lambda c: c.taint_query_taint_changes(builder()),
        lambda c: c.taint_start_taint(query()),
        lambda c: c.taint_query_taint_states(query=query()),
        lambda c: c.taint_query_taint_progress(query()),
    ],
    ids=["builder for a query", "query for a builder", "unknown keyword", "argument too many"],
)
def test_wrong_arguments_are_refused_before_anything_is_sent(standin, connection, call):
    with pytest.raises(TypeError):  # Boost.Python's ArgumentError
        call(connection)
    assert calls(standin) == []


def test_after_disconnect_every_method_is_refused(standin, connection):
    check_refused_after_disconnect(standin, connection, CALLS)


QUERY_DOC = "@param taint_query The taint query constraints \n"
DOCS = {
    "taint_start_taint": (
        "(TaintBuilder)taint_builder) -> vector_of_std_string",
        "Start tainting the requested data.\n\n@param taint_builder The taint initialization\n",
    ),
    "taint_cancel_taint": (") -> None", "Cancel current taint.\n\n"),
    "taint_query_taint_states": (
        "(TaintQuery)taint_query) -> vector_of_TaintState",
        "Request a list of taint states\n\n" + QUERY_DOC,
    ),
    "taint_query_taint_changes": (
        "(TaintQuery)taint_query) -> vector_of_TaintChange",
        "Request a list of taint changes\n\n" + QUERY_DOC,
    ),
    "taint_query_taint_warnings": (
        "(TaintQuery)taint_query) -> vector_of_TaintWarningState",
        "Request a list of taint warnings\n\n" + QUERY_DOC,
    ),
    "taint_query_taint_progress": (") -> TaintProgress", "Request the taint progress\n\n"),
}


@pytest.mark.parametrize("name", DOCS)
def test_docstring_and_keywords(name):
    rest, text = DOCS[name]
    # Without a parameter of its own, self closes the list.
    signature = f"{name}( (tormo_connection)self{'' if rest.startswith(')') else ', '}{rest}"
    check_docstring(name, signature, text)
