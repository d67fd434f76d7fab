"""thread_connection: one connection for each thread, process, host and port, made at its first
use, closed on its own thread as the thread ends (the main thread's as the interpreter exits)."""

import concurrent.futures
import threading

import pytest

import thread_connection_tasks
import tormo_api as t
from connection_checks import exactly
from server_connections import connections_opened, wait_until_closed
from standin import recording
from test_connection import NOT_CONNECTED, closed_port
from test_connection_release_gil import TRANSITION_COUNT_SERVICE, Ticker


def on_threads(count, function):
    """Runs function on `count` threads at once (all alive together); gives what each returned."""
    started = threading.Barrier(count)
    results = [None] * count

    def run(index):
        started.wait()
        results[index] = function()
        started.wait()  # none ends before every other has made its connections

    threads = [threading.Thread(target=run, args=(index,)) for index in range(count)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return results


def test_each_thread_gets_its_own_connection_and_the_same_one_again(standin):
    def calls():
        first = t.thread_connection(port=standin.port)
        return first, t.thread_connection(port=standin.port), t.thread_connection("127.0.0.1", standin.port)

    connections_opened(standin)
    (first, again, other_host), (second_thread_first, _, _) = on_threads(2, calls)
    assert again is first
    # Another host name, or another thread, is another connection.
    assert other_host is not first and second_thread_first is not first
    assert len(connections_opened(standin)) == 4


@pytest.mark.parametrize("held_elsewhere", [False, True], ids=["dropped with its thread", "held elsewhere"])
def test_a_thread_connection_closes_when_its_thread_ends(standin, held_elsewhere):
    connections_opened(standin)
    kept = []

    def use():
        connection = t.thread_connection(port=standin.port)
        connection.run_get_transition_count()
        if held_elsewhere:
            kept.append(connection)

    thread = threading.Thread(target=use)
    thread.start()
    thread.join()
    wait_until_closed(standin, connections_opened(standin))


def test_the_main_thread_connection_is_made_again_once_disconnected(standin):
    connection = t.thread_connection(port=standin.port)
    try:
        assert t.thread_connection(port=standin.port) is connection
        connection.disconnect()
        renewed = t.thread_connection(port=standin.port)
        assert renewed is not connection
        assert renewed.run_get_transition_count() == recording.TRANSITION_COUNT
        with pytest.raises(RuntimeError, match=exactly(NOT_CONNECTED)):
            connection.run_get_transition_count()
    finally:
        # The next test module's stand-in may listen on this port again.
        t.thread_connection(port=standin.port).disconnect()


@pytest.mark.parametrize("release_gil, ticking", [(True, True), (False, False)], ids=["given up", "kept"])
def test_a_thread_connection_gives_the_lock_up_as_its_first_call_asked(standin, release_gil, ticking):
    def held_call():
        connection = t.thread_connection(port=standin.port, release_gil=release_gil)
        assert t.thread_connection(port=standin.port, release_gil=release_gil) is connection
        with pytest.raises(ValueError, match=f"was made with release_gil={release_gil}$"):
            t.thread_connection(port=standin.port, release_gil=not release_gil)
        assert standin.command(cmd="rule", action="delay", service=TRANSITION_COUNT_SERVICE, seconds=1, times=1)["ok"]
        ticker = Ticker()
        try:
            before = ticker.ticks
            assert connection.run_get_transition_count() == recording.TRANSITION_COUNT
            return ticker.ticks - before
        finally:
            ticker.stop()

    # On a thread of its own, which closes its connection as it ends.
    (during,) = on_threads(1, held_call)
    assert (during >= 10) if ticking else (during <= 2), during


def test_a_connection_that_fails_to_open_is_not_kept():
    port = closed_port()
    for _ in range(2):
        with pytest.raises(RuntimeError, match="Connection refused"):
            t.thread_connection("127.0.0.1", port)


def test_a_forked_child_gets_its_own_and_leaves_the_parent_connected(standin, child_python):
    # The child leaves by a normal exit, which closes its own connection, not the parent's.
    out = child_python(
        f"""
        import os
        import signal
        import sys
        import tormo_api as t

        signal.alarm(60)  # a parent whose socket the child took would wait for ever
        parent = t.thread_connection(port={standin.port})
        pid = os.fork()
        if pid == 0:
            child = t.thread_connection(port={standin.port})
            fine = child is not parent and t.thread_connection(port={standin.port}) is child
            sys.exit(0 if fine and child.run_get_transition_count() == {recording.TRANSITION_COUNT} else 1)
        _, status = os.waitpid(pid, 0)
        print("child", os.waitstatus_to_exitcode(status))
        print(t.thread_connection(port={standin.port}) is parent, parent.run_get_transition_count())
        """
    )
    assert out == f"child 0\nTrue {recording.TRANSITION_COUNT}\n"


def test_the_main_thread_connection_closes_at_interpreter_exit(standin, child_python):
    # An exit handler registered before the module's runs after it.
    out = child_python(
        f"""
        import atexit

        def after_the_module():
            try:
                kept.run_get_transition_count()
                print("still open")
            except RuntimeError as refusal:
                print(refusal)

        atexit.register(after_the_module)
        import tormo_api as t

        kept = t.thread_connection(port={standin.port})
        kept.run_get_transition_count()
        """
    )
    assert out == NOT_CONNECTED + "\n"


def thread_pool(port, tasks):
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        return list(pool.map(thread_connection_tasks.transition_count, [port] * tasks, range(tasks)))


def process_pool(port, tasks):
    with concurrent.futures.ProcessPoolExecutor(max_workers=2) as pool:
        return list(pool.map(thread_connection_tasks.transition_count, [port] * tasks, range(tasks)))


def dask_cluster(port, tasks):
    distributed = pytest.importorskip("dask.distributed")
    with (
        distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0") as cluster,
        distributed.Client(cluster) as client,
    ):
        futures = client.map(thread_connection_tasks.transition_count, [port] * tasks, range(tasks))
        return client.gather(futures)


@pytest.mark.parametrize("run", [thread_pool, process_pool, dask_cluster], ids=["threads", "processes", "dask"])
def test_the_tasks_of_a_pool_share_their_worker_thread_connection(standin, run):
    connections_opened(standin)
    done = run(standin.port, 12)
    assert {count for *_, count in done} == {recording.TRANSITION_COUNT}
    # One connection for each worker thread, which all its tasks used.
    workers = {(process, thread): set() for process, thread, _, _ in done}
    for process, thread, connection, _ in done:
        workers[process, thread].add(connection)
    assert all(len(connections) == 1 for connections in workers.values())
    assert len(connections_opened(standin)) == len(workers)
