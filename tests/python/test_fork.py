"""Processes made from a process that holds a connection, each with a connection of its own
beside the parent's, which goes on answering. Each case runs in a child interpreter: a
process that crashes or hangs there fails its case alone (a hang at the child's time limit)."""

import os

import pytest

from test_connection import OTHER_PROCESS

TESTS = os.path.dirname(os.path.abspath(__file__))


def test_a_forked_child_connects_and_calls_while_its_parent_calls(standin, child_python):
    # Both call for a few seconds, the parent for as long as the child runs: had the child's
    # connection joined the event loop it inherited, the parent would take the child's events.
    out = child_python(
        f"""
        import gc
        import os
        import sys
        import time
        import tormo_api as t

        inherited = t.tormo_connection(port={standin.port})
        count = inherited.run_get_transition_count()
        pid = os.fork()
        if pid == 0:
            try:
                inherited.run_get_transition_count()
                refused = False
            except RuntimeError as refusal:
                refused = str(refusal) == {OTHER_PROCESS!r}
            own = t.tormo_connection(port={standin.port})
            answers = set()
            deadline = time.monotonic() + 3
            while time.monotonic() < deadline:
                answers.add(own.run_get_transition_count())
            own.disconnect()
            del inherited
            gc.collect()
            sys.exit(0 if refused and answers == {{count}} else 1)  # the interpreter's whole exit
        answers = set()
        while True:
            answers.add(inherited.run_get_transition_count())
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                break
        print("child", os.waitstatus_to_exitcode(status))
        print("parent", answers == {{count}}, inherited.run_get_transition_count() == count)
        inherited.disconnect()
        """
    )
    assert out == "child 0\nparent True True\n"


# Three workers over six tasks, each worker with its own connection (made by the pool's
# initializer), while the parent calls on its own until every task is done.
@pytest.mark.parametrize("pool", ["fork", "forkserver", "spawn", "ProcessPoolExecutor"])
def test_pool_workers_connect_while_the_parent_calls(standin, child_python, pool):
    out = child_python(
        f"""
        import concurrent.futures
        import multiprocessing
        import os
        import sys

        sys.path.insert(0, {TESTS!r})
        import pool_workers
        import tormo_api as t

        parent = t.tormo_connection(port={standin.port})
        count = parent.run_get_transition_count()
        if {pool!r} == "ProcessPoolExecutor":
            pool = concurrent.futures.ProcessPoolExecutor(3, initializer=pool_workers.connect, initargs=({standin.port},))
            tasks = [pool.submit(pool_workers.transition_counts, 200) for _ in range(6)]
            done, result = concurrent.futures.Future.done, concurrent.futures.Future.result
        else:
            pool = multiprocessing.get_context({pool!r}).Pool(3, pool_workers.connect, ({standin.port},))
            tasks = [pool.apply_async(pool_workers.transition_counts, (200,)) for _ in range(6)]
            done, result = (lambda task: task.ready()), (lambda task: task.get())
        answers = set()
        with pool:
            while not all(map(done, tasks)):
                answers.add(parent.run_get_transition_count())
            results = [result(task) for task in tasks]
        workers = {{worker for worker, _ in results}}
        print("tasks", len(results), all(got == {{count}} for _, got in results))
        print("workers", 1 <= len(workers) <= 3 and os.getpid() not in workers)
        print("parent", answers <= {{count}}, parent.run_get_transition_count() == count)
        parent.disconnect()
        """
    )
    assert out == "tasks 6 True\nworkers True\nparent True True\n"
