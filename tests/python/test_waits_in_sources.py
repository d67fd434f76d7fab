"""Every wait of the module goes through the client's wait routine (capnp/client/src/wait.h,
wait.cpp), where the thread's interruption poll can end it: a plain wait anywhere else would
hold a script past Ctrl-C until the server answers.

A plain wait is a member function named `wait`, `wait_for` or `wait_until`: the event
library's `Promise::wait(scope)` (on a promise, a branch of a forked one, a join, a sent
request) and the standard library's condition variables and futures. The routine's own
functions are free functions (`wait(answer, scope)`, `interruptible_wait(promise, scope)`),
which these forms do not match."""

import re
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]

# The folders of the module's own code: every layer that the extension module links.
SOURCE_FOLDERS = ("arch", "util", "extracted", "schema", "capnp", "taint", "python")
WAIT_ROUTINE = {"capnp/client/src/wait.h", "capnp/client/src/wait.cpp"}

# Plain waits that no script waits on, each with why, by file and the statement's text.
NOT_A_WAIT_ON_THE_SERVER = {
    (
        "capnp/client/src/notification_thread.cpp",
        "read_commands().exclusiveJoin(kj::mv(failure.promise)).wait(scope)",
    ): ("the notification thread's own loop, on a thread of its own that no script runs on"),
    ("capnp/client/src/notification_thread.cpp", "pipe_->write(&wake, 1).wait(scope)"): (
        "one byte to the notification thread through a local pipe, which that thread drains"
    ),
    ("capnp/client/src/notification_thread.cpp", "pipe_->write(&quit, 1).wait(scope)"): (
        "one byte to the notification thread through a local pipe, which that thread drains"
    ),
}

PLAIN_WAIT = re.compile(r"(?:\.|->)\s*wait(?:_for|_until)?\s*\(")
# What the scan skips: comments, and string and character literals (raw strings included); a
# quote after a digit separates digits.
NOT_CODE = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"(?P<delimiter>[^(\s]*)\(.*?\)(?P=delimiter)"|"(?:\\.|[^"\\\n])*"'
    r"|(?<![0-9A-Fa-f])'(?:\\[^\n]{1,9}?|[^'\\\n])'",
    re.DOTALL,
)


def code_of(text):
    """The text with comments and literals blanked, line breaks kept."""
    return NOT_CODE.sub(lambda m: re.sub(r"[^\n]", " ", m.group()), text)


def plain_waits(text):
    """(line number, the statement's text, spaces folded) of each plain wait."""
    code = code_of(text)
    found = []
    for match in PLAIN_WAIT.finditer(code):
        start = max(code.rfind(c, 0, match.start()) for c in ";{}") + 1
        end = code.find(";", match.end())
        statement = " ".join(code[start : len(code) if end < 0 else end].split())
        found.append((code.count("\n", 0, match.start()) + 1, statement))
    return found


def sources():
    for folder in SOURCE_FOLDERS:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix in (".h", ".cpp") and path.is_file():
                yield path.relative_to(ROOT).as_posix(), path.read_text(errors="replace")


@pytest.mark.parametrize(
    "text, expected",
    [
        (
            "int n;\nreturn request.send().wait(body.wait_scope()).getN();",
            ["return request.send().wait(body.wait_scope()).getN()"],
        ),
        ("{ kj::mv(promise)\n    .wait(scope); }", ["kj::mv(promise) .wait(scope)"]),
        ("pipe_->write(&b, 1).wait(scope);", ["pipe_->write(&b, 1).wait(scope)"]),
        (
            "done.wait(lock); ready.wait_for(lock, 1s); f->wait_until(t);",
            ["done.wait(lock)", "ready.wait_for(lock, 1s)", "f->wait_until(t)"],
        ),
        ("f().exclusiveJoin(g()).wait(io.waitScope);", ["f().exclusiveJoin(g()).wait(io.waitScope)"]),
        ("return wait(request.send(), scope).getX();", []),
        ("interruptible_wait(kept.arrival(), scope);", []),
        ('// never x.wait(scope)\nthrow E("x.wait(scope)", \'"\'); /* y.wait(s) */', []),
        ('auto t = R"(p.wait(scope))";', []),
        ("n = 1'000; x.wait(s); m = 0xF'F, q = '\\''; y.wait(s);", ["x.wait(s)", "y.wait(s)"]),
    ],
    ids=[
        "sent request",
        "across lines",
        "through a pointer",
        "standard library",
        "join",
        "the routine",
        "kept answer",
        "comments and strings",
        "raw string",
        "digit separators",
    ],
)
def test_the_scan_finds_each_form_of_plain_wait(text, expected):
    assert [statement for _, statement in plain_waits(text)] == expected


def test_no_plain_wait_outside_the_wait_routine():
    unexpected, exempt = [], []
    for name, text in sources():
        if name in WAIT_ROUTINE:
            continue
        for line, statement in plain_waits(text):
            if (name, statement) in NOT_A_WAIT_ON_THE_SERVER:
                exempt.append((name, statement))
            else:
                unexpected.append(f"{name}:{line}: {statement}")
    assert unexpected == [], "wait through wait() or interruptible_wait() of capnp/client/src/wait.h"
    # Each exemption names a wait that is still there, once: the scan read its file.
    assert sorted(exempt) == sorted(NOT_A_WAIT_ON_THE_SERVER)
