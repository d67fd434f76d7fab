"""`with tormo_connection(...) as connection:` closes the connection as the block is left,
however it is left."""

import threading
from contextlib import nullcontext

import pytest

import tormo_api as t
from connection_checks import exactly
from server_connections import connections_opened, wait_until_closed
from standin import recording
from test_connection import NOT_CONNECTED, OTHER_THREAD


class Inside(Exception):
    pass


def completes(connection):
    assert connection.run_get_transition_count() == recording.TRANSITION_COUNT


def raises(connection):
    connection.run_get_transition_count()
    raise Inside


@pytest.mark.parametrize("block, error", [(completes, None), (raises, Inside)], ids=["completes", "raises"])
def test_leaving_the_block_closes_the_connection(standin, block, error):
    connections_opened(standin)
    connection = t.tormo_connection(port=standin.port)
    with pytest.raises(error) if error else nullcontext():
        with connection as entered:
            assert entered is connection
            block(entered)
    wait_until_closed(standin, connections_opened(standin))
    with pytest.raises(RuntimeError, match=exactly(NOT_CONNECTED)):
        connection.run_get_transition_count()


def test_a_block_on_another_thread_is_refused_as_it_opens(standin):
    connection = t.tormo_connection(port=standin.port)
    refusals = []

    def enter():
        try:
            with connection:
                refusals.append("entered")
        except RuntimeError as refusal:
            refusals.append(str(refusal))

    thread = threading.Thread(target=enter)
    thread.start()
    thread.join()
    assert refusals == [OTHER_THREAD]
    assert connection.run_get_transition_count() == recording.TRANSITION_COUNT
    connection.disconnect()
