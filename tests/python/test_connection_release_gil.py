"""A connection made with release_gil=True gives the interpreter lock up while it waits for the
server: the script's other threads run meanwhile, each with its own connection, while Ctrl-C,
the search's callbacks and every conversion still run with the lock. By default it keeps it."""

import threading
import time

import pytest

import tormo_api as t
from standin import recording
from test_connection_search_in_memory import BEGIN, END, PATTERN, Recorder, expected

TRANSITION_COUNT_SERVICE = 50857


class Ticker:
    """A thread that counts while it runs, ten milliseconds a tick."""

    def __init__(self):
        self.ticks = 0
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def run(self):
        while not self.stopped.wait(0.01):
            self.ticks += 1

    def stop(self):
        self.stopped.set()
        self.thread.join()


# During a call that the stand-in holds for a second: a ticker that runs ticks tens of times,
# one that waits for the lock at most once or twice.
@pytest.mark.parametrize("release_gil, ticking", [(True, True), (False, False)], ids=["given up", "kept"])
def test_other_threads_run_while_a_call_waits_only_when_the_lock_is_given_up(standin, release_gil, ticking):
    connection = t.tormo_connection(port=standin.port, release_gil=release_gil)
    assert standin.command(cmd="rule", action="delay", service=TRANSITION_COUNT_SERVICE, seconds=1, times=1)["ok"]
    ticker = Ticker()
    try:
        before = ticker.ticks
        assert connection.run_get_transition_count() == recording.TRANSITION_COUNT
        during = ticker.ticks - before
    finally:
        ticker.stop()
    assert (during >= 10) if ticking else (during <= 2), during
    connection.disconnect()


def test_ctrl_c_ends_a_main_thread_wait_that_gave_the_lock_up(standin, child_python):
    # The stand-in would answer after ten seconds; a timer thread, which runs since the lock
    # is given up, sends the SIGINT. The bound is a hang guard, wide for a loaded machine.
    assert standin.command(cmd="rule", action="delay", service=TRANSITION_COUNT_SERVICE, seconds=10, times=1)["ok"]
    out = child_python(
        f"""
        import os
        import signal
        import threading
        import time
        import tormo_api as t

        signal.signal(signal.SIGINT, signal.default_int_handler)
        connection = t.tormo_connection(port={standin.port}, release_gil=True)
        sent = []

        def interrupt():
            sent.append(time.monotonic())
            os.kill(os.getpid(), signal.SIGINT)

        threading.Timer(0.3, interrupt).start()
        try:
            connection.run_get_transition_count()
            print("answered")
        except KeyboardInterrupt:
            print("interrupted within 2 s:", time.monotonic() - sent[0] < 2)
        print("next call:", connection.run_get_transition_count())
        connection.disconnect()
        """
    )
    assert out == f"interrupted within 2 s: True\nnext call: {recording.TRANSITION_COUNT}\n"


@pytest.fixture
def released(standin):
    connection = t.tormo_connection(port=standin.port, release_gil=True)
    yield connection
    connection.disconnect()


def test_a_raising_callback_ends_a_search_that_gave_the_lock_up(released):
    error = ValueError("first event")

    def raising(event):
        raise error

    handle = released.search_in_memory_request_filtered(PATTERN, BEGIN, END, *[raising] * 4)
    with pytest.raises(ValueError) as raised:
        released.search_in_memory_advance(handle, 10)
    assert raised.value is error


def test_a_callback_may_start_a_thread_that_calls_its_own_connection(standin, released):
    recorder = Recorder()
    noting = recorder.callables()
    counts = []

    def on_thread():
        own = t.tormo_connection(port=standin.port, release_gil=True)
        counts.append(own.run_get_transition_count())
        own.disconnect()

    def first_new_match_calls_on_a_thread(event):
        if not counts:
            thread = threading.Thread(target=on_thread)
            thread.start()
            thread.join()
        noting[0](event)

    handle = released.search_in_memory_request_filtered(
        PATTERN, BEGIN, END, first_new_match_calls_on_a_thread, *noting[1:]
    )
    while not released.search_in_memory_advance(handle, 10):
        pass
    assert counts == [recording.TRANSITION_COUNT]
    assert recorder.seen == expected()


# Two threads, each with its own connection, call for a few seconds while the main thread runs
# Python code: every answer is right (under the sanitizers too). A small page is read with the
# lock, a page of hundreds of accesses without it.
def test_threads_hammer_their_own_connections_in_parallel(standin):
    results, failures = [], []
    deadline = time.monotonic() + 3
    pages = (50, 300)

    def hammer():
        try:
            connection = t.tormo_connection(port=standin.port, release_gil=True)
            query, row = connection.memory_history_view_query(), 0
            calls = 0
            while time.monotonic() < deadline:
                assert connection.run_get_transition_count() == recording.TRANSITION_COUNT
                page = pages[calls % len(pages)]
                accesses = connection.memory_history_query_next_n(query, page)
                assert [access.row_id for access in accesses] == list(range(row, row + len(accesses)))
                row += len(accesses)
                if len(accesses) < page:
                    query, row = connection.memory_history_view_query(), 0
                calls += 1
            connection.disconnect()
            results.append(calls)
        except BaseException as failure:  # reported by the main thread
            failures.append(failure)

    threads = [threading.Thread(target=hammer) for _ in range(2)]
    for thread in threads:
        thread.start()
    spins = 0
    while any(thread.is_alive() for thread in threads):
        spins += sum(range(100))
    for thread in threads:
        thread.join()
    assert failures == []
    assert len(results) == 2 and min(results) > 0
