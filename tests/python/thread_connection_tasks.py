"""What the pools' and the Dask cluster's tasks of test_thread_connection.py run: importable,
so that a worker started by spawn (as Dask starts its workers) finds it by name."""

import os
import threading

import tormo_api


def transition_count(port, _task):
    """One task: where it ran (process, thread, connection) and the transition count its
    thread's connection answered."""
    connection = tormo_api.thread_connection(port=port)
    return os.getpid(), threading.get_ident(), id(connection), connection.run_get_transition_count()
