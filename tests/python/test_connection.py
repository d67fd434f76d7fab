"""The connection object: connecting, disconnecting, and the thread that owns it."""

import os
import socket
import threading

import pytest

import tormo_api as t

NOT_CONNECTED = "Attempt to call service on disconnected client"
OTHER_THREAD = "This connection belongs to the thread that created it and cannot be used from another thread"
OTHER_PROCESS = "This connection belongs to the process that created it and cannot be used in another process"


def open_descriptors():
    """The file descriptors of this process: sockets, event loop and the like."""
    return len(os.listdir("/proc/self/fd"))


def closed_port():
    """A loopback port that nothing listens on."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def requests(standin, clear=True):
    """(interface, method) of the requests the stand-in received since the last clear."""
    return [(entry["interface"], entry["method"]) for entry in standin.command(cmd="log", clear=clear)["log"]]


CONSTRUCTIONS = {
    "host and port": lambda port: t.tormo_connection("127.0.0.1", port),
    "keywords": lambda port: t.tormo_connection(host="127.0.0.1", port=port),
    "port alone, on the local machine": lambda port: t.tormo_connection(port=port),
    "host name": lambda port: t.tormo_connection("localhost", port),
}


@pytest.mark.parametrize("construct", CONSTRUCTIONS.values(), ids=CONSTRUCTIONS.keys())
def test_construction_connects_and_pings(standin, construct):
    connection = construct(standin.port)
    assert ("TormoServer", "ping") in requests(standin)
    connection.disconnect()


# What construction asks the server for after the ping, in order, by the kind of server: a
# trace server is asked its kind once, any other twice.
FEATURE_REQUESTS = {
    "trace": ["memoryHistory", "serverInfo", "trace", "prototypes", "ossi", "stackEvents"],
    "vmi": ["memoryHistory", "serverInfo", "serverInfo", "trace", "prototypes", "ossi", "stackEvents"],
    "no-data": ["memoryHistory", "serverInfo", "trace", "prototypes", "ossi", "stackEvents"],
}


@pytest.mark.parametrize("kind, expected", FEATURE_REQUESTS.items(), ids=FEATURE_REQUESTS.keys())
def test_construction_asks_for_each_feature_once_in_order(standin, kind, expected):
    assert standin.command(cmd="server-kind", kind=kind)["ok"]
    connection = t.tormo_connection(port=standin.port)
    methods = [method for interface, method in requests(standin) if interface == "TormoServer"]
    assert methods[methods.index("ping") + 1 :] == expected
    connection.disconnect()


@pytest.mark.parametrize("feature", ["memoryHistory", "debugger", "prototypes", "ossi", "stackEvents"])
def test_an_optional_feature_the_server_does_not_offer_is_left_out(standin, feature):
    assert standin.command(cmd="null", feature=feature, on=True)["ok"]
    connection = t.tormo_connection(port=standin.port)
    connection.disconnect()


@pytest.mark.parametrize(
    "fault, message",
    [
        (
            {"cmd": "rule", "method": "TormoServer.ping", "action": "fail", "message": "ping refused"},
            "Could not establish the connection to the server",
        ),
        (
            {"cmd": "rule", "method": "TormoServer.ping", "action": "drop"},
            "Could not establish the connection to the server",
        ),
        ({"cmd": "null", "feature": "trace", "on": True}, "Could not get trace object. Is the server recent enough?"),
        # The last feature asked for, after every other one was taken.
        (
            {"cmd": "rule", "method": "TormoServer.stackEvents", "action": "fail", "message": "no stack events"},
            "no stack events",
        ),
    ],
    ids=["failing ping", "dropped ping", "no trace", "failing feature request"],
)
def test_a_failed_construction_leaves_nothing_open(standin, fault, message):
    assert standin.command(**fault)["ok"]
    before = open_descriptors()
    with pytest.raises(RuntimeError) as failure:
        t.tormo_connection(port=standin.port)
    assert str(failure.value) == message
    assert open_descriptors() == before


def test_an_unreachable_server_ends_construction_and_leaves_nothing_open():
    before = open_descriptors()
    with pytest.raises(RuntimeError, match="Connection refused"):
        t.tormo_connection("127.0.0.1", closed_port())
    assert open_descriptors() == before


@pytest.mark.parametrize(
    "arguments, error",
    [(("localhost", 65536), OverflowError), (("localhost", -1), OverflowError), ((5, 13370), TypeError)],
    ids=["port above 65535", "negative port", "host not a text"],
)
def test_arguments_are_refused_before_connecting(arguments, error):
    with pytest.raises(error):
        t.tormo_connection(*arguments)


def test_disconnect_closes_once_and_later_calls_are_refused(standin):
    connection = t.tormo_connection(port=standin.port)
    requests(standin)
    connection.disconnect()
    connection.disconnect()
    for call in (
        lambda: connection.replay_available_physical_memory(),
        lambda: connection.replay_read_cpu_context(0),
        lambda: connection.replay_read_virtual_buffer(ctx_id=0, addr=t.VirtualAddress(0x600000), size=8),
        lambda: connection.replay_read_physical_buffer(0, t.PhysicalAddress(0x1000), 8),
    ):
        with pytest.raises(RuntimeError) as failure:
            call()
        assert str(failure.value) == NOT_CONNECTED
    # The trace went with the connection.
    with pytest.raises(RuntimeError) as failure:
        connection.replay_read_partial_virtual_buffer(0, t.VirtualAddress(0x600000), 8)
    assert str(failure.value) == "bad optional access"
    assert requests(standin) == []


def in_thread(function):
    """Runs function on a new thread; gives what it returned or raised."""
    outcome = []

    def run():
        try:
            outcome.append(function())
        except Exception as error:  # noqa: BLE001 - handed back to the test
            outcome.append(error)

    thread = threading.Thread(target=run)
    thread.start()
    thread.join()
    return outcome[0]


def test_another_thread_is_refused_and_the_owner_goes_on(standin):
    connection = t.tormo_connection(port=standin.port)
    requests(standin)
    for call in (connection.disconnect, lambda: connection.replay_read_cpu_context(0)):
        refusal = in_thread(call)
        assert isinstance(refusal, RuntimeError)
        assert str(refusal) == OTHER_THREAD
    assert requests(standin) == []
    connection.disconnect()


def test_a_connection_made_on_a_thread_is_used_there(standin):
    def connect_and_close():
        connection = t.tormo_connection(port=standin.port)
        connection.disconnect()
        return connection

    connection = in_thread(connect_and_close)
    assert isinstance(connection, t.tormo_connection)
    # Closed on its thread: nothing is left to leak when it goes here.
    del connection


def test_a_connection_destroyed_on_another_thread_is_left_open(standin, child_python):
    # In a child: destroying it from the wrong thread would abort the process.
    out = child_python(
        f"""
        import gc
        import threading
        import tormo_api as t

        def on_thread(function):
            thread = threading.Thread(target=function)
            thread.start()
            thread.join()

        made = []
        on_thread(lambda: made.append(t.tormo_connection(port={standin.port})))
        made.clear()  # destroyed on the main thread
        gc.collect()

        held = [t.tormo_connection(port={standin.port})]
        on_thread(held.clear)  # destroyed on another thread

        on_thread(lambda: made.append(t.tormo_connection(port={standin.port})))
        kept_until_exit = made  # destroyed as the interpreter exits
        print("still running")
        """
    )
    assert out == "still running\n"


def test_a_forked_process_is_refused_and_its_teardown_leaves_the_parent_connected(standin, child_python):
    # In a child interpreter: a parent whose socket the fork's teardown took away waits for
    # ever, and the alarm (no Python handler: its default action) ends it instead. The child's
    # teardown leaves the inherited connection as it is, down to the callables of its search,
    # which a connection torn down there would release.
    out = child_python(
        f"""
        import gc
        import os
        import signal
        import weakref
        import tormo_api as t

        class Callable:
            def __call__(self, event):
                pass

        signal.alarm(60)
        connection = t.tormo_connection(port={standin.port})
        callables = Callable()
        held_by_the_search = weakref.ref(callables)
        search = connection.search_in_memory_request(b"x", *[callables] * 4)
        del callables
        pid = os.fork()
        if pid == 0:

            def refusal(call):
                try:
                    call()
                except RuntimeError as refused:
                    return str(refused)

            # Nothing else may hold the connection: its last reference goes with `del`.
            refusals = [refusal(lambda: connection.replay_read_cpu_context(0)), refusal(lambda: connection.disconnect())]
            destroyed = weakref.ref(connection)
            del connection
            gc.collect()
            left_alone = destroyed() is None and held_by_the_search() is not None
            os._exit(0 if refusals == [{OTHER_PROCESS!r}] * 2 and left_alone else 1)
        _, status = os.waitpid(pid, 0)
        print("child", os.waitstatus_to_exitcode(status))
        connection.replay_read_cpu_context(0)
        connection.search_in_memory_cancel(search)
        connection.disconnect()
        print("parent went on", held_by_the_search() is None)
        """
    )
    assert out == "child 0\nparent went on True\n"


def test_an_unknown_register_id_in_an_answer_raises_index_error(standin):
    # A context of address space 0x1000 holding one register, id 5000, with no bytes.
    answer = "0010000000000000" "0100000000000000" "8813000000000000" "0000000000000000"  # fmt: skip
    assert standin.command(cmd="rule", action="raw", service=55442, hex=answer)["ok"]
    connection = t.tormo_connection(port=standin.port)
    with pytest.raises(IndexError) as failure:
        connection.replay_read_cpu_context(0)
    assert str(failure.value) == "The requested register id is out of range"
    connection.disconnect()


def test_bookmark_edit_statuses_are_numbered_and_stay_in_their_class():
    status = t.BookmarkEditResultStatus
    values = (status.CouldEdit, status.DoesNotExist, status.AlreadyLocked, status.OutOfDate)
    assert [int(value) for value in values] == [0, 1, 2, 3]
    assert not hasattr(t, "OutOfDate")
