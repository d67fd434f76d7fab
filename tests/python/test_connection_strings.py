"""String and dump-file methods against the stand-in: searches paged to the end, the history
of one string, and the capture file of a device."""

import pytest

import tormo_api as t
from classic_calls import calls, check_bad_answer, check_docstring, check_refused_after_disconnect, classic_call
from standin import recording as rec
from standin import wire_types as wire

STRINGS = {s["value"].id: s for s in rec.STRINGS}


def text_of(value):
    return value.data.decode("utf-16-le" if value.is_utf16 else "utf-8")


def described(string):
    """A string read from an answer, as the stand-in's recording writes it."""
    return wire.String(
        string.id,
        string.data.encode(),
        string.first_access,
        string.last_access,
        wire.VirtualAddress(offset=string.address.offset),
        string.size,
        string.is_utf16,
    )


def wire_key(key):
    return wire.StringsResumeKey(key.valid, key.transition_id, key.row_id)


def by_content(pattern):
    return lambda s: pattern.lower() in text_of(s["value"]).lower()


def in_range(begin, end):
    return lambda s: any(begin <= transition < end for transition, _ in s["accesses"])


# The queries' constructors ask for the strings last first.
DESCENDING = wire.QueryDirection.Descending
SEARCHES = {
    "by content": (
        "string_search_by_content",
        lambda take: t.StringsContainQuery("hello", take),
        lambda take, key: wire.StringsContainQuery(take, key, DESCENDING, "hello"),
        39484,
        by_content("hello"),
    ),
    "in range": (
        "string_search_in_range",
        lambda take: t.StringsRangeQuery(t.TransitionRange(0, 1250), take),
        lambda take, key: wire.StringsRangeQuery(take, key, DESCENDING, wire.TransitionRange(0, 1250)),
        45876,
        in_range(0, 1250),
    ),
}


@pytest.mark.parametrize("take", [1, 3])
@pytest.mark.parametrize("method, make, wire_query, service, matches", SEARCHES.values(), ids=SEARCHES.keys())
def test_a_search_pages_to_the_end(standin, connection, method, make, wire_query, service, matches, take):
    expected = [s["value"] for s in reversed(rec.STRINGS) if matches(s)]
    query = make(take)

    found, sent = [], []
    while True:
        page = getattr(connection, method)(query=query)
        sent.append(classic_call(service, wire_query(take, wire_key(query.starting_key))))
        assert isinstance(page, t.StringsResult)
        assert len(page.strings) <= take
        found += [described(s) for s in page.strings]
        if not page.resume_key.valid:
            break
        query.starting_key = page.resume_key
    assert found == expected
    assert len(sent) == max(1, -(-len(expected) // take))
    assert calls(standin) == sent


def test_a_pattern_is_sent_whole(standin, connection):
    # Past a NUL, a pattern cut short would find "Hello, world".
    page = connection.string_search_by_content(t.StringsContainQuery("hello\0 nothing", 10))
    assert len(page.strings) == 0
    assert calls(standin) == [
        classic_call(39484, wire.StringsContainQuery(10, wire.StringsResumeKey(), DESCENDING, "hello\0 nothing"))
    ]


HISTORY_CALLS = {
    "by position": lambda c: c.string_get_history(3, True, 30),
    "by keyword": lambda c: c.string_get_history(id=3, resolve_ossi=True, timeout=30),
    "keywords in another order": lambda c: c.string_get_history(timeout=30, id=3, resolve_ossi=True),
    "mixed": lambda c: c.string_get_history(3, timeout=30, resolve_ossi=True),
}


@pytest.mark.parametrize("call", HISTORY_CALLS.values(), ids=HISTORY_CALLS.keys())
def test_a_string_history_sends_id_flag_and_time_out(standin, connection, call):
    history = call(connection)
    assert calls(standin) == [("NetworkService.call", 1589, "0300000000000000" "01" "1e00000000000000")]  # fmt: skip
    string = STRINGS[3]
    assert isinstance(history, t.dereferenced_string_access)
    assert history.unique_id == 3
    assert list(history.sequences) == [transition // rec.SEQUENCE_LENGTH for transition, _ in string["accesses"]]
    assert [a.offset for a in history.linear_addresses] == [string["value"].address.offset] * 2
    assert [(a.valid, a.offset) for a in history.physical_addresses] == [
        (True, rec.translate(string["value"].address.offset))
    ] * 2
    assert list(history.sizes) == [string["value"].size] * 2
    assert list(history.is_write) == [int(write) for _, write in string["accesses"]]


def test_a_history_without_symbols_sends_a_zero_byte(standin, connection):
    connection.string_get_history(1, False, 0)
    assert calls(standin) == [classic_call(1589, 1, False, 0)]


def test_an_unknown_string_fails_with_the_servers_message(standin, connection):
    with pytest.raises(RuntimeError) as failure:
        connection.string_get_history(99, False, 1)
    assert str(failure.value) == "Unknown string id 99"


@pytest.mark.parametrize("device, sub_device", [("e1000", ""), ("usb-ohci", "port1")])
def test_a_dump_sends_both_names_and_returns_the_count(standin, connection, device, sub_device):
    assert (
        connection.hardware_analysing_dump_file(device_name=device, subdevice_name=sub_device)
        == (rec.DEVICE_PACKETS[device])
    )
    assert calls(standin) == [classic_call(43828, device, sub_device)]


def test_a_device_without_a_profile_fails_with_the_servers_message(standin, connection):
    with pytest.raises(RuntimeError) as failure:
        connection.hardware_analysing_dump_file("ne2000", "")
    assert str(failure.value) == "Device ne2000 has no dissection profile"


NAME_RULE = "name: it must not contain '/', '\\', '..' or a NUL character"


@pytest.mark.parametrize(
    "device, sub_device, refused",
    [
        ("../../etc/e1000", "", "device"),
        ("e1000/x", "", "device"),
        ("e1000\\x", "", "device"),
        ("..", "", "device"),
        ("e1000\0.pcap", "", "device"),
        ("e1000", "../x", "sub-device"),
        ("e1000", "a\0b", "sub-device"),
    ],
    ids=["path up", "slash", "backslash", "parent alone", "NUL in device", "path in sub-device", "NUL in sub-device"],
)
def test_a_device_name_that_is_a_path_is_refused_before_anything_is_sent(
    standin, connection, device, sub_device, refused
):
    with pytest.raises(RuntimeError) as failure:
        connection.hardware_analysing_dump_file(device, sub_device)
    assert str(failure.value) == f"Invalid {refused} {NAME_RULE}"
    assert calls(standin) == []


CALLS = [
    lambda c: c.string_search_by_content(t.StringsContainQuery("a", 1)),
    lambda c: c.string_search_in_range(t.StringsRangeQuery(t.TransitionRange(0, 1), 1)),
    lambda c: c.string_get_history(1, True, 1),
    lambda c: c.hardware_analysing_dump_file("e1000", ""),
]


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda c: c.string_search_by_content(t.StringsRangeQuery()), TypeError),
        (lambda c: c.string_search_in_range(query=t.StringsContainQuery()), TypeError),
        (lambda c: c.string_get_history(-1, True, 30), OverflowError),
        (lambda c: c.string_get_history(1, True, 1 << 64), OverflowError),
        (lambda c: c.string_get_history(1, True), TypeError),
        (lambda c: c.hardware_analysing_dump_file("e1000", None), TypeError),
    ],
    ids=[
        "range query for a content search",
        "content query for a range search",
        "negative id",
        "time-out too large",
        "argument missing",
        "sub-device not a text",
    ],
)
def test_wrong_arguments_are_refused_before_anything_is_sent(standin, connection, call, error):
    with pytest.raises(error):
        call(connection)
    assert calls(standin) == []


def test_an_unreadable_answer_raises_and_the_connection_goes_on(standin, connection):
    check_bad_answer(standin, connection, CALLS[0], 39484, {"action": "raw", "hex": "ff" * 8}, "I/O operation failed")


def test_after_disconnect_every_method_is_refused(standin, connection):
    check_refused_after_disconnect(standin, connection, CALLS)


DEVICE_DOC = (
    "Request the generation of a pcap file by dissecting device accesses.\n\n"
    "The resulting file will be located **server side**, in the /output directory of the current project. "
    "Only devices with a dissection profile can be used with this service.\n\n"
    "The returned value is the number of packets in the generated pcap file.\n\n"
    "@param device_name name of the device. Must be '```e1000```' or '```usb-ohci```'.\n"
    "@param subdevice_name _\n"
)
DOCS = {
    "string_search_by_content": (
        "(StringsContainQuery)query) -> StringsResult",
        "Search for all strings that contains a given string.\n\n@param query The query\n",
    ),
    "string_search_in_range": (
        "(StringsRangeQuery)query) -> StringsResult",
        "Request the dereferenced strings\n\n@param query The query\n",
    ),
    "string_get_history": (
        "(int)id, (bool)resolve_ossi, (int)timeout) -> dereferenced_string_access",
        "Request a list of accesses for a string\n\n"
        "The identifier is found in the <String> object, under the `id` field.\n\n"
        "@param id String identifier\n"
        "@param resolve_ossi boolean to retrieve or not symbols at each access\n"
        "@param timeout define the maximum time (in seconds) to wait for the response\n",
    ),
    "hardware_analysing_dump_file": ("(str)device_name, (str)subdevice_name) -> int", DEVICE_DOC),
}


@pytest.mark.parametrize("name", DOCS)
def test_docstring_and_keywords(name):
    rest, text = DOCS[name]
    check_docstring(name, f"{name}( (tormo_connection)self, {rest}", text)
