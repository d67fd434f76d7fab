"""Processes made from a process that holds a connection, each with a connection of its own
beside the parent's, which goes on answering. Each case runs in a child interpreter: a
process that crashes or hangs there fails its case alone (a hang at the child's time limit)."""

import os

import pytest

from test_connection import OTHER_PROCESS

TESTS = os.path.dirname(os.path.abspath(__file__))


# A child made by a child too: each process that connected leaves its loop to the next.
@pytest.mark.parametrize("generations", [1, 2], ids=["child", "grandchild"])
def test_forked_children_connect_and_call_while_their_parents_call(standin, child_python, generations):
    # Each child calls for a few seconds and its parent for as long as the child runs: had the
    # child's connection joined the event loop it inherited, the parent would take the child's
    # events. The child's exit tears down the connections it inherited.
    out = child_python(
        f"""
        import os
        import sys
        import time
        import tormo_api as t

        def beside_a_child(connection, generations):
            \"\"\"Forks a child that lives its life, and calls on `connection` until it ends:
            the child's exit code, whether each answer was right, and one after the child's end.\"\"\"
            pid = os.fork()
            if pid == 0:
                sys.exit(0 if child_life(connection, generations) else 1)
            answers = set()
            while True:
                answers.add(connection.run_get_transition_count())
                done, status = os.waitpid(pid, os.WNOHANG)
                if done:
                    break
            return os.waitstatus_to_exitcode(status), answers == {{count}}, connection.run_get_transition_count() == count

        def child_life(inherited, generations):
            try:
                inherited.run_get_transition_count()
                refused = False
            except RuntimeError as refusal:
                refused = str(refusal) == {OTHER_PROCESS!r}
            own = t.tormo_connection(port={standin.port})
            if generations > 1:
                fine = beside_a_child(own, generations - 1) == (0, True, True)
            else:
                answers = set()
                deadline = time.monotonic() + 3
                while time.monotonic() < deadline:
                    answers.add(own.run_get_transition_count())
                fine = answers == {{count}}
            own.disconnect()
            return refused and fine

        parent = t.tormo_connection(port={standin.port})
        count = parent.run_get_transition_count()
        print(*beside_a_child(parent, {generations}))
        parent.disconnect()
        """
    )
    assert out == "0 True True\n"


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
