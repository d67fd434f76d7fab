"""Rewrites the answer fuzzer's seed corpus from the stand-in's answers: each seed is the
fuzzer's selector byte for a conversion, then an answer of the stand-in as it travels.
Run from the repository root with the project's interpreter, and commit what changed."""

import asyncio
import os
import re
import struct
import sys

import capnp

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [REPO, os.path.join(REPO, "tests", "python")]

from standin import recording  # noqa: E402
from standin.server import Schemas, default_schema_dir  # noqa: E402
from standin_process import StandIn  # noqa: E402

CORPUS = os.path.join(REPO, "fuzz", "corpus", "answer_conversion")
SCHEMAS = Schemas(default_schema_dir())


def selectors():
    """The fuzzer's conversions by name, numbered in its order."""
    with open(os.path.join(REPO, "fuzz", "fuzzed_conversions.h")) as source:
        names = re.findall(r'Conversion\{\s*"(\w+)"', source.read())
    return {name: number for number, name in enumerate(names)}


class SearchEvents:
    """An OnEvent that keeps the parameters of every call as a message, by conversion name:
    they live only as long as the call."""

    def __init__(self, kept):
        calls = {
            "onNew": ("search_new", "newEvent"),
            "onFirstAccess": ("search_first_access", "firstAccess"),
            "onAccess": ("search_access", "access"),
            "onDeletion": ("search_deletion", "deletion"),
        }

        def keeping(name, field):
            async def on_event(server, _context, **params):
                kept.append((name, message_of(_context.params)))

            return on_event

        methods = {method: keeping(*named) for method, named in calls.items()}
        self.server = type("OnEvent", (SCHEMAS.load("search_in_memory.capnp").OnEvent.Server,), methods)()


async def answers(bootstrap):
    """(conversion name, answer) pairs, an answer being a struct reader."""
    found = []
    stack = (await bootstrap.stackEvents()).result
    found.append(("frames", await stack.framesAtCtx(context=1234, limit=10)))
    iterator = (await stack.descendantEventsIterator(parent=next(iter(recording.FRAMES)))).iterator
    found.append(("stack_events", await iterator.events(limit=20)))

    history = (await (await bootstrap.memoryHistory()).result.query()).query
    found.append(("memory_access", await history.next()))
    found.append(("memory_accesses", await history.nextN(n=20)))

    view = (await (await bootstrap.filters()).result.all()).view
    found.append(("process_policies", await view.processPolicies()))
    found.append(("ring_policy", await (await view.filterByRing(ring="r3Only")).filteredView.ringPolicy()))
    query = (await view.query()).query
    found.append(("filter_range", await query.range(contextId=1234)))

    ossi = (await bootstrap.ossi()).result
    found.append(("os", await ossi.os()))
    binary = (await ossi.binary(path=recording.DEMO.binary_id)).binary
    found.append(("function_symbols", await binary.allFunctionSymbols()))
    found.append(("data_symbols", await binary.allDataSymbols()))
    types = (await binary.typeRegistry()).result
    found.append(("open_type_result", await types.parseTypes(timeout=1000)))
    # `name` is also a parameter of pycapnp's own call: these are set on the request.
    for conversion, method, name in (
        ("type_description", "resolve", "struct nest3"),
        ("named_types", "findNamed", "point"),
    ):
        request = getattr(types, f"{method}_request")()
        request.name = name
        found.append((conversion, await request.send()))

    bookmarks = (await bootstrap.bookmarks()).result
    for transition, description in ((10, "start"), (2500, "a longer description of the end")):
        added = await bookmarks.add(trId=transition, description=description)
    found.append(("bookmark", added))
    found.append(("bookmarks", await bookmarks.bookmarks()))

    sessions = (await bootstrap.sessions()).result
    subscriber = type("Subscriber", (SCHEMAS.load("session.capnp").Sessions.Subscriber.Server,), {})()
    subscription = (await sessions.subscribe(session_name="analysis", subscriber=subscriber)).subscription
    found.append(("sessions", await sessions.listSessions()))

    debugger = (await bootstrap.debugger()).result.trace
    for pc in (0x401000, 0x401010, 0x7F0000000040):
        await debugger.addBreakpoint(pc=pc)
    found.append(("breakpoints", await debugger.breakpoints()))

    prototypes = (await bootstrap.prototypes()).result
    found.append(
        (
            "prototypes",
            await prototypes.parse(
                translationUnit="struct point { int x; int y; };\nint draw(struct point *at, unsigned long n);\nnope(;\n"
            ),
        )
    )

    events = []
    search = (await (await bootstrap.searchInMemory()).result.query(pattern=b"\xad\xde")).query
    on_event = SearchEvents(events).server
    while not (await search.advance(milliseconds=1, onEvent=on_event)).finished:
        pass
    # The recording's pattern is never read before it is written: the stand-in is told to
    # send that event.
    await bootstrap.ping()
    del subscription
    return found, events


def message_of(answer):
    """The answer alone as a message, as it travels. pycapnp copies a struct field by field,
    not an answer whole."""
    message = capnp._MallocMessageBuilder()
    root = message.init_root(answer.schema)
    for field in answer.schema.fieldnames:
        setattr(root, field, getattr(answer, field))
    return root.to_bytes()


# Answers whose pointers share one object, which no builder writes: each reads as many copies
# of it, and must be refused. Written word by word: a segment table of one segment, then the
# segment, whose first word is the root pointer.
SHARERS = 200


def struct_pointer(offset, data_words, pointers):
    return (offset << 2) | data_words << 32 | pointers << 48


def list_pointer(offset, element_size, count):
    return 1 | (offset << 2) | element_size << 32 | count << 35


def as_message(words):
    return struct.pack(f"<II{len(words)}Q", 0, len(words), *words)


def texts_sharing_one_text(sharers=10 * SHARERS, length=4000):
    """Prototypes' answer (no data, three pointers) whose diagnostics all point at one text."""
    words = [struct_pointer(0, 0, 3), 0, 0, list_pointer(0, 6, sharers)]
    text_at = len(words) + sharers
    words += [list_pointer(text_at - (len(words) + i + 1), 2, length + 1) for i in range(sharers)]
    text = b"d" * length + b"\0"
    text += b"\0" * (-len(text) % 8)
    return as_message(words + list(struct.unpack(f"<{len(text) // 8}Q", text)))


def types_sharing_one_field_list(fields=SHARERS):
    """The named types' answer (no data, one pointer) whose descriptions (two data words, four
    pointers, the third their fields) all point at one list of fields (three data words, two
    null pointers)."""
    words = [struct_pointer(0, 0, 1), list_pointer(0, 7, SHARERS * 6), struct_pointer(SHARERS, 2, 4)]
    fields_at = len(words) + SHARERS * 6
    struct_kind = 21
    for i in range(SHARERS):
        fields_pointer_at = len(words) + 4
        words += [struct_kind, 0, 0, 0, list_pointer(fields_at - (fields_pointer_at + 1), 7, fields * 5), 0]
    words += [struct_pointer(fields, 3, 2)] + [0] * (fields * 5)
    return as_message(words)


SHARED_ANSWERS = {
    "prototypes_sharing_one_text": ("prototypes", texts_sharing_one_text()),
    "named_types_sharing_one_field_list": ("named_types", types_sharing_one_field_list()),
}


def main():
    numbers = selectors()
    server = StandIn()
    assert server.command(
        cmd="rule", action="event", method="TormoServer.ping", kind="first_access", match_id=7, transition_id=9, times=1
    )["ok"]
    try:

        async def session():
            client = capnp.TwoPartyClient(await capnp.AsyncIoStream.create_connection("127.0.0.1", server.port))
            found, events = await answers(client.bootstrap().cast_as(SCHEMAS.tormo.TormoServer))
            return [(name, message_of(answer)) for name, answer in found] + events

        seeds = asyncio.run(capnp.run(session()))
    finally:
        server.stop()
    missing = set(numbers) - {name for name, _ in seeds}
    if missing:
        sys.exit(f"no answer of the stand-in for {sorted(missing)}")
    # Seeds of other origins (a fuzzer's findings, answers written by hand) stay.
    os.makedirs(CORPUS, exist_ok=True)
    firsts = dict(reversed(seeds))  # the first answer of each kind
    seeds = {name: (name, message) for name, message in firsts.items()} | SHARED_ANSWERS
    for name, (conversion, message) in seeds.items():
        with open(os.path.join(CORPUS, name), "wb") as seed:
            seed.write(bytes([numbers[conversion]]) + message)
    print(len(seeds))


if __name__ == "__main__":
    main()
