"""Machine methods against the stand-in: annotations, logs, framebuffer, the server's summary
and time-out, the point of a time-stamp counter; and the summary's classes."""

import pytest

import tormo_api as t
from classic_calls import check_bad_answer, check_call, check_docstring, check_refused_after_disconnect
from standin import recording as rec
from standin.codec import TEXT, U8, U32, encode
from standin.wire_types import MiniSequence, SequenceInRun, VirtualAddress

RUN = rec.RUN_NAME
ENTRY = rec.CODE_BASE  # annotated "entry point" at start
BLOCK_1 = rec.block_address(1)  # not annotated at start


def sequences(*annotated):
    """A list of one-block sequences, from (address, annotations) pairs."""
    listed = t.vector_of_mini_sequence()
    for address, annotations in annotated:
        sequence = t.mini_sequence()
        sequence.address = t.VirtualAddress(address)
        sequence.size = rec.BLOCK_SIZE
        for annotation in annotations:
            sequence.annotations.append(annotation)
        listed.append(sequence)
    return listed


def wire_sequences(*annotated):
    return [
        MiniSequence(VirtualAddress(offset=address), rec.BLOCK_SIZE, list(annotations))
        for address, annotations in annotated
    ]


def dynamic_note(index, notes):
    sequence = t.sequence_in_run()
    sequence.index = index
    for key, note in notes.items():
        sequence.trace_infos[key] = note
    return sequence


# (call, service, its arguments as the stand-in's values): the payload must be theirs, and
# the result the stand-in's answer to them at its start-up state.
CALLS = {
    "set static annotations": (
        lambda c: c.sequence_set_static_annotations(sequence=sequences((BLOCK_1, ["mine"]))),
        52273,
        (wire_sequences((BLOCK_1, ["mine"])),),
    ),
    "test and set, current annotations known": (
        lambda c: c.sequence_test_and_set_static_annotations(
            old_sequence=sequences((ENTRY, ["entry point"])), new_sequence=sequences((ENTRY, ["start"]))
        ),
        6093,
        (wire_sequences((ENTRY, ["start"])), wire_sequences((ENTRY, ["entry point"]))),
    ),
    "test and set, current annotations not known": (
        lambda c: c.sequence_test_and_set_static_annotations(sequences((ENTRY, ["start"])), sequences((ENTRY, []))),
        6093,
        (wire_sequences((ENTRY, ["start"])), wire_sequences((ENTRY, []))),
    ),
    "set dynamic annotations": (
        lambda c: c.sequence_set_dynamic_annotations(run_name=RUN, sequence=dynamic_note(3, {1: "seen", -2: "twice"})),
        39413,
        (RUN, SequenceInRun(index=3, trace_infos={1: "seen", -2: "twice"})),
    ),
    "all static annotations": (lambda c: c.sequence_get_all_static_annotations(), 35692, ()),
    "logs": (lambda c: c.analysis_get_logs(), 4010, ()),
    "framebuffer": (lambda c: c.analysis_get_framebuffer_information(), 39036, ()),
    "set the time-out": (lambda c: c.server_set_service_timeout(timeout=5), 13969, (5,)),
    "no time-out": (lambda c: c.server_set_service_timeout(-1), 13969, (-1,)),
    "server summary": (lambda c: c.server_get_info(), 13334, ()),
    "point by time-stamp counter": (
        lambda c: c.run_get_execution_point_by_tsc(tsc=rec.tsc(13) - 5),
        7304,
        (rec.tsc(13) - 5,),
    ),
}


@pytest.mark.parametrize("call, service, arguments", CALLS.values(), ids=CALLS.keys())
def test_each_method_sends_its_arguments_and_returns_the_answer(standin, connection, call, service, arguments):
    check_call(standin, connection, call, service, arguments)


def test_the_answers_are_the_recording(connection):
    # What the table above compares with is not empty or a default where it should not be.
    assert [log.message for log in connection.analysis_get_logs()] == [log.message for log in rec.LOGS]
    assert connection.analysis_get_framebuffer_information().total_size == rec.FRAMEBUFFER["total_size"]
    point = connection.run_get_execution_point_by_tsc(rec.tsc(13) - 5)
    assert (point.run_name, point.sequence_identifier, point.instruction_index) == (RUN, 3, 1)
    assert connection.server_get_info().server_mode == t.ServerMode.Trace


def annotations_of(connection):
    return {int(s.address.offset): list(s.annotations) for s in connection.sequence_get_all_static_annotations()}


def test_annotations_set_are_what_the_server_gives_back(connection):
    connection.sequence_set_static_annotations(sequences((BLOCK_1, ["mine"])))
    assert annotations_of(connection)[BLOCK_1] == ["mine"]
    # A change made on the belief of stale annotations is refused and changes nothing.
    assert (
        connection.sequence_test_and_set_static_annotations(
            sequences((BLOCK_1, ["new"])), sequences((BLOCK_1, ["old"]))
        )
        is False
    )
    assert annotations_of(connection)[BLOCK_1] == ["mine"]

    connection.sequence_set_dynamic_annotations(RUN, dynamic_note(3, {1: "seen"}))
    [sequence] = connection.run_get_sequence_range(t.execution_range(3, 1))
    assert (len(sequence.trace_infos), sequence.trace_infos[1]) == (1, "seen")


def test_the_time_out_call_gives_the_previous_one_and_zero_leaves_it(connection):
    assert connection.server_set_service_timeout(5) == rec.INITIAL_SERVICE_TIMEOUT
    assert connection.server_set_service_timeout(0) == 5
    assert connection.server_set_service_timeout(0) == 5


def test_after_disconnect_every_method_is_refused(standin, connection):
    check_refused_after_disconnect(standin, connection, [call for call, _, _ in CALLS.values()])


logs = CALLS["logs"][0]
framebuffer = CALLS["framebuffer"][0]
summary = CALLS["server summary"][0]
time_out = CALLS["set the time-out"][0]

BAD_ANSWERS = {
    "empty summary": (summary, 13334, {"action": "truncate", "keep": 0}),
    # A project name of 2^62 bytes: fails at once instead of allocating for it.
    "text longer than the bytes": (summary, 13334, {"action": "raw", "hex": "0000000000000040"}),
    "summary without its architecture": (summary, 13334, {"action": "raw", "hex": "00" * 25 + "01000000"}),
    "list count larger than the bytes": (logs, 4010, {"action": "raw", "hex": "0000000000000040"}),
    "framebuffer cut short": (framebuffer, 39036, {"action": "truncate", "keep": 17}),
    "short time-out": (time_out, 13969, {"action": "truncate", "keep": 4}),
}


@pytest.mark.parametrize("call, service, rule", BAD_ANSWERS.values(), ids=BAD_ANSWERS.keys())
def test_a_bad_answer_raises_and_the_connection_goes_on(standin, connection, call, service, rule):
    check_bad_answer(standin, connection, call, service, rule, "I/O operation failed")


def summary_answer(mode, arch):
    return encode([TEXT, TEXT, TEXT, U8, U32, U32], ["P", "T", "V", 0, mode, arch]).hex()


def test_the_summary_text_gives_the_mode_and_architecture_by_number(standin, connection):
    assert standin.command(cmd="rule", action="raw", service=13334, hex=summary_answer(1, 2))["ok"]
    info = connection.server_get_info()
    assert (info.server_mode, info.server_arch) == (t.ServerMode.Trace, t.ServerArch.AArch64)
    assert str(info) == "server_summary(project=P, trace path=T, version=V, server mode=1, server arch=2)"


def test_a_mode_or_architecture_the_enumerations_do_not_name_is_kept_as_received(standin, connection):
    assert standin.command(cmd="rule", action="raw", service=13334, hex=summary_answer(7, 0xFFFFFFFF))["ok"]
    info = connection.server_get_info()
    assert (int(info.server_mode), int(info.server_arch)) == (7, 0xFFFFFFFF)
    assert str(info).endswith("server mode=7, server arch=4294967295)")


def test_a_new_summary_is_empty_and_its_properties_are_read_only():
    info = t.ServerSummary()
    assert (info.project, info.trace_path, info.version, info.server_mode, info.server_arch) == (
        "",
        "",
        "",
        t.ServerMode.Vmi,
        t.ServerArch.Amd64,
    )
    for name in ("project", "trace_path", "version", "server_mode", "server_arch"):
        with pytest.raises(AttributeError):
            setattr(info, name, getattr(info, name))


def test_the_enumerations_number_their_values():
    assert {name: int(value) for name, value in t.ServerMode.names.items()} == {"Vmi": 0, "Trace": 1}
    assert {name: int(value) for name, value in t.ServerArch.names.items()} == {"Amd64": 0, "AArch32": 1, "AArch64": 2}
    assert not hasattr(t, "Trace") and not hasattr(t, "AArch64")


FRAMEBUFFER_DOC = "\n".join(
    [
        "Retrieve the framebuffer information.",
        "",
        "With this information, you can retrieve a view of the framebuffer if it's valid.",
        "",
        "### Get the framebuffer contents ###",
        "",
        "# This example saves the contents of the framebuffer to a raw image.",
        "",
        "r = tormo_api.tormo_connection('localhost', 13370)",
        "fbi = r.analysis_get_framebuffer_information()",
        "if not fbi.address.paged:",
        "    print 'Framebuffer not available.'",
        "else:",
        "    exec_point = tormo_api.execution_point('Execution run', 0, 0)",
        "    with open('file.raw', 'wb') as f:",
        "        f.write(r.memory_get_physical_buffer(exec_point, fbi.address, fbi.total_size))",
        "",
        "~~~",
    ]
)

# name: (signature line, author text, whether the server takes it during an execution)
DOCS = {
    "sequence_set_static_annotations": (
        "sequence_set_static_annotations( (tormo_connection)self, (vector_of_mini_sequence)sequence) -> None",
        "Modify the annotations for a static sequence.\n\n"
        "@param sequence The sequence to update (annotations are inside this object)\n",
        False,
    ),
    "sequence_test_and_set_static_annotations": (
        "sequence_test_and_set_static_annotations( (tormo_connection)self, (vector_of_mini_sequence)new_sequence, "
        "(vector_of_mini_sequence)old_sequence) -> bool",
        "Modify atomically the annotations for a static sequence.\n"
        "The modification takes place only if the client knows the current value of the annotations.This prevents "
        "accidental losses of data.\n\n"
        "@param new_sequence The sequence to update (annotations are inside this object)\n"
        "@param old_sequence What the client thinks are the current annotations.\n\n"
        "@return True if the update took place, False if it didn't.",
        False,
    ),
    "sequence_set_dynamic_annotations": (
        "sequence_set_dynamic_annotations( (tormo_connection)self, (str)run_name, (sequence_in_run)sequence) -> None",
        "Modify the annotations for a dynamic sequence (sequence_in_run).\n\n"
        "@param run_name Run to update\n"
        "@param sequence The sequence in run to update (annotations are inside this object)\n",
        False,
    ),
    "sequence_get_all_static_annotations": (
        "sequence_get_all_static_annotations( (tormo_connection)self) -> vector_of_mini_sequence",
        "Find all the static sequences containing an annotation.",
        False,
    ),
    "analysis_get_logs": (
        "analysis_get_logs( (tormo_connection)self) -> vector_of_log",
        "Get the logs raised during an analysis.",
        False,
    ),
    "analysis_get_framebuffer_information": (
        "analysis_get_framebuffer_information( (tormo_connection)self) -> framebuffer_information",
        FRAMEBUFFER_DOC,
        True,
    ),
    "server_set_service_timeout": (
        "server_set_service_timeout( (tormo_connection)self, (int)timeout) -> int",
        "Defines the timeout for all services.\n\n"
        "@param timeout timeout. Not changed if 0. If the timeout is negative, there is no timeout.\n"
        "@returns the old timeout. \n\n"
        "Note: If you only want to get the timeout without setting it, you can use set_service_timeout(0)\n",
        True,
    ),
    "server_get_info": (
        "server_get_info( (tormo_connection)self) -> ServerSummary",
        "Retrieve information on current server instance.\n\n@returns ServerSummary: the summary of the server\n\n",
        True,
    ),
    "run_get_execution_point_by_tsc": (
        "run_get_execution_point_by_tsc( (tormo_connection)self, (int)tsc) -> execution_point",
        "Return the first execution point with tsc greater than or equal to the given tsc.\n\n"
        "@param tsc Timestamp counter to search\n",
        False,
    ),
}


@pytest.mark.parametrize(
    "name, signature, text, during_execution", [(name, *doc) for name, doc in DOCS.items()], ids=DOCS.keys()
)
def test_docstring_and_keywords(name, signature, text, during_execution):
    check_docstring(name, signature, text, during_execution)


@pytest.mark.parametrize(
    "documented, doc",
    [
        (t.ServerMode, "The mode of the server"),
        (t.ServerArch, "The architecture of the server"),
        (t.ServerSummary, None),
        (t.ServerSummary.project, None),
        (t.ServerSummary.server_arch, None),
    ],
)
def test_the_summary_classes_docstrings(documented, doc):
    assert documented.__doc__ == doc
