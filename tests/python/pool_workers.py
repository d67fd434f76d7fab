"""What the workers of test_fork.py run: importable, so that every start method finds it
(a worker started by spawn or forkserver imports the functions it is given by name)."""

import os

import tormo_api

# The worker's own connection, made once by its pool's initializer.
connection = None


def connect(port):
    global connection
    connection = tormo_api.tormo_connection(port=port)


def transition_counts(calls):
    """Asks the worker's connection `calls` times: its process and the answers it got."""
    return os.getpid(), {connection.run_get_transition_count() for _ in range(calls)}
