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


# A fork inside a call: the child returns from the callback or the signal handler that forked,
# into the wait of its parent's call. The child's wait stops at once with the refusal, its
# exit tears down what it inherited, and the parent's call ends as it would have, its next
# calls answered. Had the child run the inherited loop, the two would share the answers.
HELD_CALLS = {
    "search callback": """
        def held_call():
            handle = connection.search_in_memory_request_filtered(b"\\xad\\xde", 3, 1400, *[fork_once] * 4)
            while not connection.search_in_memory_advance(handle, 10):
                pass
            return len(seen)
        """,
    "SIGALRM handler": """
        def held_call():
            signal.signal(signal.SIGALRM, fork_once)
            signal.setitimer(signal.ITIMER_REAL, 0.2)
            return connection.run_get_transition_count()
        """,
}


@pytest.mark.parametrize("held_call", HELD_CALLS.values(), ids=HELD_CALLS.keys())
def test_a_fork_inside_a_call_leaves_the_call_to_the_parent(standin, child_python, held_call):
    # The stand-in holds the classic calls long enough for the alarm to come during a wait.
    assert standin.command(cmd="rule", action="delay", service=50857, seconds=1, times=2)["ok"]
    out = child_python(
        f"""
        import os
        import signal
        import sys
        import tormo_api as t

        connection = t.tormo_connection(port={standin.port})
        count = connection.run_get_transition_count()
        seen, children = [], []

        def fork_once(*_):
            seen.append(1)
            if not children:
                children.append(os.fork())
        """
        + held_call
        + f"""
        try:
            outcome = ("answered", held_call())
        except RuntimeError as refusal:
            outcome = ("refused", str(refusal))
        if children == [0]:
            sys.exit(0 if outcome == ("refused", {OTHER_PROCESS!r}) else 3)
        _, status = os.waitpid(children[0], 0)
        print("child", os.waitstatus_to_exitcode(status))
        print("parent", outcome[0], connection.run_get_transition_count() == count)
        connection.disconnect()
        """
    )
    assert out == "child 0\nparent answered True\n"


# Descriptors of a child: it closes its copies of what its parent's connections hold, so that
# an idle child keeps nothing of them open, and a parent that closes its connection closes it
# for the server too.
def test_an_idle_child_holds_nothing_of_its_parents_connection(standin, child_python):
    out = child_python(
        f"""
        import os
        import tormo_api as t

        def open_files():
            return len(os.listdir("/proc/self/fd"))

        def established():
            \"\"\"This machine's TCP connections to the stand-in, from the client's side.\"\"\"
            found = 0
            for table in ("/proc/net/tcp", "/proc/net/tcp6"):
                with open(table) as rows:
                    for row in list(rows)[1:]:
                        fields = row.split()
                        found += int(fields[2].split(":")[1], 16) == {standin.port} and fields[3] == "01"
            return found

        go_read, go_write = os.pipe()
        report_read, report_write = os.pipe()
        before = open_files()
        connection = t.tormo_connection(port={standin.port})
        connected = established()
        pid = os.fork()
        if pid == 0:
            os.write(report_write, str(open_files()).encode())
            os.read(go_read, 1)  # idle until the parent has looked
            os._exit(0)
        held_by_child = int(os.read(report_read, 100)) - before
        connection.disconnect()
        print("connected", connected, "child holds", held_by_child, "after the close", established())
        os.write(go_write, b"x")
        _, status = os.waitpid(pid, 0)
        print("child", os.waitstatus_to_exitcode(status))
        """
    )
    assert out == "connected 1 child holds 0 after the close 0\nchild 0\n"


# A chain of processes that each connect then fork, each parent keeping its connection while its
# child lives: every generation starts with the same descriptors open.
def test_a_chain_of_forks_keeps_its_descriptors_flat(standin, child_python):
    out = child_python(
        f"""
        import os
        import tormo_api as t

        open_at_start = []
        for generation in range(100):
            open_at_start.append(len(os.listdir("/proc/self/fd")))
            connection = t.tormo_connection(port={standin.port})
            pid = os.fork()
            if pid != 0:
                _, status = os.waitpid(pid, 0)
                os._exit(os.waitstatus_to_exitcode(status))
        t.tormo_connection(port={standin.port}).run_get_transition_count()
        print(len(open_at_start), "generations, open at their start:", sorted(set(open_at_start)) == open_at_start[:1])
        """
    )
    assert out == "100 generations, open at their start: True\n"
