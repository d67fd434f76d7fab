#!/usr/bin/env python3
"""Puts small faults ("mutants") into a private copy of the tree, one at a time, and runs the
tests that should see each; prints which test caught each fault, or MISSED.

    .venv/bin/python scripts/mutants.py [-j 4] [--only TEXT] [--keep DIR] [--list]

The copy (the tracked and untracked files of the working tree, not what git ignores) goes
under /tmp with a build of its own; ccache takes the compilations the copy shares with other
builds. The tests first run on the copy as it is: one that fails there cannot tell a fault
apart. Each fault is a textual edit whose text must be found exactly once, or the run stops:
a table that no longer matches the code must be mended, not skipped. Not part of CI (it
builds once per fault); run it before closing work on a layer that it covers.
"""

import argparse
import dataclasses
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Any single test command longer than this has hung.
TEST_SECONDS = 900
PYTHON_MODULES = ("tormo_api", "tormo_api_fixtures")


@dataclasses.dataclass(frozen=True)
class Fault:
    name: str
    path: str
    before: str
    after: str
    # ("gtest", build target, filter) or ("pytest", file or node id)
    tests: tuple


def gtest(target, test_filter="*"):
    return ("gtest", target, test_filter)


def pytest(node):
    return ("pytest", node)


# The optional's value setter from its conversion to its assignment.
SET_VALUE = (
    "    std::unique_ptr<converted_values> value;\n"
    "    if (!assigned.is_none()) {\n"
    "        value = m.type->new_values();\n"
    "        if (!value->add(assigned.ptr())) {\n"
    '            raise(PyExc_ValueError, "Wrong type, check the type of the optional you\'re assigning to with type()");\n'
    "        }\n"
    "    }\n"
    "    m.type->assign(m.container_in(self), value.get());"
)

FAULTS = [
    # The byte format.
    Fault(
        "register id mapped before the reader moves past it",
        "util/codec.h",
        "        in.move_to(at);\n        value = arch::Description::register_from_id(id);",
        "        value = arch::Description::register_from_id(id);",
        (gtest("util_tests", "ViewReader.*"),),
    ),
    Fault(
        "a bool read in place is true only for 1",
        "util/codec.h",
        "        value = *at++ != 0;",
        "        value = *at++ == 1;",
        (gtest("util_tests", "ViewReader.*"),),
    ),
    Fault(
        "the stand-in's codec writes a byte block's length one long",
        "standin/codec.py",
        "        U64.write(w, len(value))\n        w.raw(bytes(value))",
        "        U64.write(w, len(value) + 1)\n        w.raw(bytes(value))",
        (pytest("tests/python/standin/test_standin_codec.py"),),
    ),
    # The schema conversions and the client.
    Fault(
        "a memory access's transition read from its row id",
        "capnp/client/src/memory_history.cpp",
        "    access.transition = wire.getTransition();",
        "    access.transition = wire.getRowid();",
        (pytest("tests/python/test_connection_memory_history.py"),),
    ),
    Fault(
        "traversal budget of an answer 4 -> 64 words per word",
        "capnp/client/src/recycling_message_stream.h",
        "traversal_words_per_word = 4;",
        "traversal_words_per_word = 64;",
        (gtest("network_tests", "*Budget*:*budget*"),),
    ),
    Fault(
        "poll interval of a wait 50 ms -> 2,000 ms",
        "capnp/client/src/wait.cpp",
        "poll_interval = 50 * kj::MILLISECONDS;",
        "poll_interval = 2000 * kj::MILLISECONDS;",
        (pytest("tests/python/test_connection_interrupt.py::test_ctrl_c_ends_a_wait_within_a_second"),),
    ),
    Fault(
        "a server's failure keeps the RPC library's prefix",
        "capnp/client/src/wait.cpp",
        "    if (text.starts_with(server_failure_prefix)) text.remove_prefix(server_failure_prefix.size());\n",
        "",
        (pytest("tests/python/test_connection_run.py"), pytest("tests/python/test_connection_replay.py")),
    ),
    Fault(
        # Their types differ: what a caller reads of each, its transition, is swapped.
        "a stack frame's start and end transitions swapped",
        "capnp/client/src/stack_events.cpp",
        "    return {wire.getFirstContext(),  wire.getLastContext(), wire.getFirstExecutedContext(),\n"
        "            unpack(wire.getStart()), unpack(wire.getEnd()), optional_id(wire.getParent())};",
        "    Frame frame{wire.getFirstContext(),  wire.getLastContext(), wire.getFirstExecutedContext(),\n"
        "                unpack(wire.getStart()), unpack(wire.getEnd()), optional_id(wire.getParent())};\n"
        "    std::swap(frame.start.transition_id, frame.end.transition_id);\n"
        "    return frame;",
        (pytest("tests/python/test_connection_stack.py"),),
    ),
    # The connection class.
    Fault(
        "the owner check forgets the process",
        "python/connection/tormo_connection.cpp",
        "    return ::getpid() == owner_process_ && current_thread_number() == owner_thread_;",
        "    return current_thread_number() == owner_thread_;",
        (pytest("tests/python/test_connection.py"), pytest("tests/python/test_fork.py")),
    ),
    Fault(
        "a docstring of a stack method changed",
        "python/connection/stack.cpp",
        '"Get the ancestors of a frame from its frame start ID.\\n\\n"',
        '"Get the ancestors of a frame from its start ID.\\n\\n"',
        (pytest("tests/python/test_docstrings.py"),),
    ),
    Fault(
        "a stack-events iterator freed when it returned exactly its limit",
        "python/connection/stack.cpp",
        "    if (events.size() < limit) members_->stack_events_iterators.release(handle);",
        "    if (events.size() <= limit) members_->stack_events_iterators.release(handle);",
        (pytest("tests/python/test_connection_stack.py"),),
    ),
    Fault(
        "a handle table holds one slot too many",
        "python/connection/handle_table.h",
        "        if (slots_.size() >= capacity) throw std::runtime_error(messages_.table_full);",
        "        if (slots_.size() > capacity) throw std::runtime_error(messages_.table_full);",
        (
            pytest("tests/python/test_connection_stack.py"),
            pytest("tests/python/test_connection_filters.py"),
            pytest("tests/python/test_connection_memory_history.py"),
            pytest("tests/python/test_connection_search_in_memory.py"),
        ),
    ),
    Fault(
        "a forward filter walk takes a range that begins at its cursor",
        "python/connection/filters.cpp",
        "        if (!next || next->begin > walk.to || next->begin <= position.cursor || next->end <= next->begin) {",
        "        if (!next || next->begin > walk.to || next->begin < position.cursor || next->end <= next->begin) {",
        (pytest("tests/python/test_connection_filters.py"),),
    ),
    # The wrappers.
    Fault(
        "a list index equal to the length taken as in the list",
        "python/py/list.cpp",
        "    if (position < 0 || position >= length) raise(PyExc_IndexError",
        "    if (position < 0 || position > length) raise(PyExc_IndexError",
        (pytest("tests/python/test_wrappers.py"),),
    ),
    Fault(
        "a class-typed argument used where the first pass found it",
        "python/py/class_arguments_last.h",
        "        if (data_.stage1.construct == nullptr) return argument(source_, nullptr);",
        "        if (data_.stage1.construct == nullptr)\n"
        "            return argument(source_, static_cast<value_type*>(data_.stage1.convertible));",
        (pytest("tests/python/test_argument_order.py"),),
    ),
    Fault(
        "an optional's value setter finds its optional before converting the value",
        "python/py/optional.cpp",
        SET_VALUE,
        "    void* const found_first = m.container_in(self);\n"
        + SET_VALUE.replace("m.container_in(self)", "found_first"),
        (pytest("tests/python/test_argument_order.py"),),
    ),
    Fault(
        "an optional's refused value empties it",
        "python/py/optional.cpp",
        "        if (!value->add(assigned.ptr())) {\n",
        "        if (!value->add(assigned.ptr())) {\n            m.type->assign(m.container_in(self), nullptr);\n",
        (pytest("tests/python/test_wrappers.py"),),
    ),
    # Pickling.
    Fault(
        "a read-only field left out of pickling",
        "python/py/field.h",
        "        pickle_with_field(cls, name_, member_);",
        "        if (writable_) pickle_with_field(cls, name_, member_);",
        (pytest("tests/python/test_pickling.py"),),
    ),
    Fault(
        "an enumeration pickled as its first value",
        "python/enum_pickling.cpp",
        "    return bp::make_tuple(cls, bp::make_tuple(number));",
        "    return bp::make_tuple(cls, bp::make_tuple(0));",
        (pytest("tests/python/test_pickling.py"),),
    ),
    # Text forms.
    Fault(
        "a hexadecimal number in a text form without its 0x",
        "python/text_forms.cpp",
        "    return out << std::showbase << std::hex << h.value << std::noshowbase << std::dec;",
        "    return out << std::hex << h.value << std::dec;",
        (pytest("tests/python/test_text_forms.py"),),
    ),
    # The taint-marker parser.
    Fault(
        "a register slice closed by ']' no longer includes its end",
        "taint/marker_grammar.h",
        "(lit(']')[bind(&RegSpan::end_included, _val) = true] |",
        "(lit(']')[bind(&RegSpan::end_included, _val) = false] |",
        (pytest("tests/python/test_taint_parser.py"),),
    ),
]


def tracked_files(root):
    listed = subprocess.run(
        ["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        cwd=root,
        check=True,
        capture_output=True,
    ).stdout
    return [name for name in listed.decode().split("\0") if name]


def same_file(source, target):
    if not os.path.exists(target) or os.path.islink(source) != os.path.islink(target):
        return False
    if os.path.islink(source):
        return os.readlink(source) == os.readlink(target)
    with open(source, "rb") as one, open(target, "rb") as other:
        return one.read() == other.read()


def copy_tree(root, copy):
    """Copies the working tree's files into `copy`, leaving those already the same untouched
    so that a kept copy's build redoes only what changed."""
    for name in tracked_files(root):
        source = os.path.join(root, name)
        target = os.path.join(copy, name)
        if not os.path.lexists(source) or same_file(source, target):  # deleted, or already there
            continue
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.lexists(target):
            os.remove(target)
        if os.path.islink(source):
            os.symlink(os.readlink(source), target)
        else:
            shutil.copy2(source, target)
    # The shared set-up, as the working tree has it.
    for link in (".venv", ".deps"):
        if os.path.exists(os.path.join(root, link)) and not os.path.lexists(os.path.join(copy, link)):
            os.symlink(os.path.realpath(os.path.join(root, link)), os.path.join(copy, link))


def environment(copy):
    env = dict(os.environ, CCACHE_BASEDIR=copy, CCACHE_NOHASHDIR="true")
    env.pop("CI", None)
    return env


def configure(copy):
    subprocess.run(
        [
            "cmake", "-S", copy, "-B", os.path.join(copy, "build"), "-G", "Ninja",
            "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG",
            f"-DPython_EXECUTABLE={os.path.join(copy, '.venv', 'bin', 'python')}", "-DTORMO_BUILD_BENCH=OFF",
        ],
        env=environment(copy),
        check=True,
        stdout=subprocess.DEVNULL,
    )  # fmt: skip


def targets_of(tests):
    targets = []
    for test in tests:
        wanted = [test[1]] if test[0] == "gtest" else list(PYTHON_MODULES)
        targets += [target for target in wanted if target not in targets]
    return targets


def build(copy, targets, jobs):
    """Whether the targets built; the compiler's output is kept in the build folder."""
    log = os.path.join(copy, "build", "mutant-build.log")
    with open(log, "w") as out:
        done = subprocess.run(
            ["cmake", "--build", os.path.join(copy, "build"), "-j", str(jobs), "--target", *targets],
            env=environment(copy),
            stdout=out,
            stderr=subprocess.STDOUT,
        )
    return done.returncode == 0


def gtest_binary(copy, target):
    for folder, _, files in os.walk(os.path.join(copy, "build", "tests")):
        if target in files:
            return os.path.join(folder, target)
    raise SystemExit(f"mutants.py: no test program {target} in {copy}/build")


def run_test(copy, test):
    """The tests of one command that failed (their names), or a word on why it ended."""
    if test[0] == "gtest":
        command = [gtest_binary(copy, test[1]), f"--gtest_filter={test[2]}"]
        # A parameterized test's line goes on with ", where GetParam() = ...".
        failure = re.compile(r"^\[  FAILED  \] ([^\s,]+\.[^\s,]+)(?:,| \(\d+ ms\)|$)", re.M)
    else:
        command = [os.path.join(copy, ".venv", "bin", "python"), "-m", "pytest", "-q", "-rfE", "-p",
                   "no:cacheprovider", test[1]]  # fmt: skip
        # The whole node id (a case's id may hold spaces), without the message after " - ".
        failure = re.compile(r"^(?:FAILED|ERROR) (.+?)(?: - .*)?$", re.M)
    env = dict(
        environment(copy),
        TORMO_BUILD_DIR=os.path.join(copy, "build"),
        PYTHONPATH=os.path.join(copy, "build", "python"),
    )
    try:
        done = subprocess.run(command, cwd=copy, env=env, capture_output=True, text=True, timeout=TEST_SECONDS)
    except subprocess.TimeoutExpired:
        return ["(hung)"]
    failed = sorted(set(failure.findall(done.stdout)))
    if done.returncode != 0 and not failed:
        return [f"(ended with {done.returncode})"]
    return failed


def apply(copy, fault):
    """Puts the fault in; gives the file's text before. Stops the run when its text is not
    there exactly once."""
    path = os.path.join(copy, fault.path)
    with open(path) as source:
        text = source.read()
    found = text.count(fault.before)
    if found != 1:
        raise SystemExit(f"mutants.py: {fault.name}: its text is in {fault.path} {found} times, not once")
    with open(path, "w") as source:
        source.write(text.replace(fault.before, fault.after))
    return text


def restore(copy, fault, text):
    with open(os.path.join(copy, fault.path), "w") as source:
        source.write(text)


def by_test(failed):
    """The failed cases of each test, a test's cases counted: "file.py::test (12 cases)"."""
    counts = {}
    for name in failed:
        # A pytest case's parameters in brackets; a GoogleTest case's after the last slash.
        test = name.partition("[")[0] if "::" in name else re.sub(r"(\.[^/]+)/[^/]+$", r"\1", name)
        counts[test] = counts.get(test, 0) + 1
    return ", ".join(test if count == 1 else f"{test} ({count} cases)" for test, count in counts.items())


def table(rows):
    width = max(len(name) for name, _ in rows)
    lines = [f"{'fault'.ljust(width)}  caught by", f"{'-' * width}  ---------"]
    for name, caught in rows:
        lines.append(f"{name.ljust(width)}  {caught}")
    return "\n".join(lines)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-j", "--jobs", type=int, default=4, help="build jobs (default 4)")
    parser.add_argument("--only", action="append", default=[], help="only the faults whose name holds this text")
    parser.add_argument("--keep", help="build the copy in this folder and keep it (reused when it exists)")
    parser.add_argument("--list", action="store_true", help="list the faults and check that each applies")
    args = parser.parse_args(argv)

    faults = [f for f in FAULTS if not args.only or any(text in f.name for text in args.only)]
    if not faults:
        raise SystemExit("mutants.py: no fault matches")
    if args.list:
        for fault in faults:
            with open(os.path.join(ROOT, fault.path)) as source:
                if source.read().count(fault.before) != 1:
                    raise SystemExit(f"mutants.py: {fault.name}: its text is not in {fault.path} exactly once")
            print(f"{fault.name}  ({fault.path})")
        return 0

    copy = args.keep or tempfile.mkdtemp(prefix="tormo-mutants-")
    try:
        os.makedirs(copy, exist_ok=True)
        copy_tree(ROOT, copy)
        configure(copy)
        tests = []
        for fault in faults:
            tests += [test for test in fault.tests if test not in tests]
        print(f"building the copy in {copy} ...", flush=True)
        if not build(copy, targets_of(tests), args.jobs):
            raise SystemExit(f"mutants.py: the copy does not build as it is: {copy}/build/mutant-build.log")
        failing = {test: run_test(copy, test) for test in tests}
        broken = {test: failed for test, failed in failing.items() if failed}
        if broken:
            raise SystemExit(f"mutants.py: tests fail without any fault: {broken}")
        rows = []
        for fault in faults:
            started = time.monotonic()
            text = apply(copy, fault)
            try:
                if not build(copy, targets_of(fault.tests), args.jobs):
                    failed = ["(does not build)"]
                else:
                    failed = [name for test in fault.tests for name in run_test(copy, test)] or ["MISSED"]
            finally:
                restore(copy, fault, text)
            rows.append((fault.name, by_test(failed)))
            print(f"{fault.name}: {', '.join(failed)} ({time.monotonic() - started:.0f} s)", flush=True)
        print()
        print(table(rows))
        return 1 if any(caught == "MISSED" for _, caught in rows) else 0
    finally:
        if not args.keep:
            shutil.rmtree(copy, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
