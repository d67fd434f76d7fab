"""Session methods against the stand-in: publications that reach the Vardel clients subscribed
to a session, and the sessions every connection sees."""

import pytest

import tormo_api as t
from class_checks import assert_arguments_refused
from docstring_table import method_doc, shown

DATA = 0x600000

DOCSTRINGS = {
    "publish_transition": method_doc(
        (
            "publish_transition( (tormo_connection)self, (int)transition [, (str)session='default']) -> bool",
            "Instruct Vardel sessions to go to a specific transition\n\n"
            "@param transition transition id to publish\n"
            "@param session Session name to publish.",
        )
    ),
    "publish_address": method_doc(
        (
            "publish_address( (tormo_connection)self, (VirtualAddress)address, (int)size, (str)addr_name "
            "[, (str)session='default']) -> bool",
            "Instruct Vardel sessions to open an hexdump with a specific address\n\n"
            "@param address address to publish\n"
            "@param size the size of the address to display in the hexdump"
            "@param addr_name a string that will be used as a name for the hexdump"
            "@param session Session name to publish.",
        )
    ),
    "ping_session": method_doc(
        (
            "ping_session( (tormo_connection)self, (str)session) -> int",
            "Reminds the server of the specified session\n\n@param session Session name to ping.",
        )
    ),
    "list_sessions": method_doc(
        (
            "list_sessions( (tormo_connection)self) -> vector_of_network::Session",
            "List the existing sessions",
        )
    ),
}


@pytest.mark.parametrize("name, docstring", DOCSTRINGS.items(), ids=DOCSTRINGS.keys())
def test_docstring(name, docstring):
    assert shown(getattr(t.tormo_connection, name)) == docstring


def linear(offset):
    """An address as the server sends it on: always a virtual one."""
    return {"virtual": {"linear": offset}}


PUBLICATIONS = {
    "transition, default session": (lambda c: c.publish_transition(100), {"session": "default", "transition": 100}),
    "transition, named session": (lambda c: c.publish_transition(100, "s1"), {"session": "s1", "transition": 100}),
    "transition, keywords": (
        lambda c: c.publish_transition(session="s1", transition=2999),
        {"session": "s1", "transition": 2999},
    ),
    "address, default session": (
        lambda c: c.publish_address(t.VirtualAddress(DATA), 64, "data"),
        {"session": "default", "address": linear(DATA), "size": 64, "name": "data"},
    ),
    "address through a segment": (
        lambda c: c.publish_address(t.VirtualAddress(t.SegmentRegister.fs, 0x10), 4, "tls"),
        {
            "session": "default",
            "address": {"virtual": {"logical": {"segment": {"register": "fs"}, "offset": 0x10}}},
            "size": 4,
            "name": "tls",
        },
    ),
    "address, keywords": (
        lambda c: c.publish_address(address=t.VirtualAddress(DATA + 8), size=8, addr_name="slot", session="s1"),
        {"session": "s1", "address": linear(DATA + 8), "size": 8, "name": "slot"},
    ),
}


@pytest.mark.parametrize("publish, heard", PUBLICATIONS.values(), ids=PUBLICATIONS.keys())
def test_a_publication_reaches_the_subscribers_of_its_session_only(connection, collaborator, publish, heard):
    for session in ("default", "s1"):
        collaborator.command(cmd="subscribe", session=session)
    assert publish(connection) is True
    assert collaborator.command(cmd="heard")["heard"] == [heard]


def test_a_publication_nobody_hears_returns_false(connection, collaborator):
    collaborator.command(cmd="subscribe", session="s1")
    assert connection.publish_transition(100, "s2") is False
    assert connection.publish_address(t.VirtualAddress(DATA), 8, "data") is False
    assert collaborator.command(cmd="heard")["heard"] == []


def test_every_connection_sees_the_sessions_and_their_subscribers(standin, connection, collaborator):
    for session in ("s1", "s2", "s2"):
        collaborator.command(cmd="subscribe", session=session)
    second = t.tormo_connection(port=standin.port)
    for seen_by in (connection, second):
        sessions = seen_by.list_sessions()
        assert [(s.name, s.subscriber_count) for s in sessions] == [("s1", 1), ("s2", 2)]
        assert (seen_by.ping_session("s1"), seen_by.ping_session(session="s2")) == (1, 2)
        assert seen_by.ping_session("nobody") == 0
    second.disconnect()


def test_session_values_and_their_list():
    session = t.Session()
    assert (session.name, session.subscriber_count) == ("", 0)
    session.name, session.subscriber_count = "s1", 3
    sessions = getattr(t, "vector_of_network::Session")()
    sessions.append(session)
    # Both fields count.
    assert session in sessions
    other = t.Session()
    other.name, other.subscriber_count = "s1", 4
    assert other not in sessions


def test_ping_session_has_no_default_session(connection):
    assert_arguments_refused(connection.ping_session)


@pytest.mark.parametrize(
    "call",
    [
        lambda c: c.publish_transition(1, "s1\0s2"),
        lambda c: c.publish_address(t.VirtualAddress(DATA), 8, "a\0b"),
        lambda c: c.ping_session("s1\0"),
    ],
    ids=["publish_transition", "publish_address", "ping_session"],
)
def test_a_name_holding_a_zero_byte_is_refused_before_anything_is_sent(standin, connection, call):
    # The server would read it cut at the zero byte: another session than the one named.
    with pytest.raises(RuntimeError) as failure:
        call(connection)
    assert str(failure.value) == "A name must not hold a zero byte"
    assert standin.requests() == []


CALLS = {
    "publish_transition": (
        lambda c: c.publish_transition(1),
        "publishTransition",
        "Attempt to publish on disconnected client",
    ),
    "publish_address": (
        lambda c: c.publish_address(t.VirtualAddress(DATA), 8, "data"),
        "publishAddress",
        "Attempt to publish on disconnected client",
    ),
    "ping_session": (lambda c: c.ping_session("s1"), "pingSession", "Attempt to ping session on disconnected client"),
    "list_sessions": (lambda c: c.list_sessions(), "listSessions", "Attempt to list sessions on disconnected client"),
}


@pytest.mark.parametrize("call, method, _", CALLS.values(), ids=CALLS.keys())
def test_a_server_failure_reaches_python(standin, connection, call, method, _):
    assert standin.command(cmd="rule", action="fail", method=f"Sessions.{method}", message="sessions are down")["ok"]
    with pytest.raises(RuntimeError) as failure:
        call(connection)
    assert str(failure.value) == "sessions are down"


def test_after_disconnect_nothing_is_sent(standin, connection):
    connection.disconnect()
    for call, _, message in CALLS.values():
        with pytest.raises(RuntimeError) as failure:
            call(connection)
        assert str(failure.value) == message
    assert standin.requests() == []


def test_a_server_without_sessions_fails_each_call(standin):
    assert standin.command(cmd="null", feature="sessions", on=True)["ok"]
    connection = t.tormo_connection(port=standin.port)
    for call, _, _ in CALLS.values():
        with pytest.raises(RuntimeError):
            call(connection)
    connection.disconnect()
