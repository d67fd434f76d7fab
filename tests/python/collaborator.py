"""Another client of the stand-in, as a Vardel analysis client would be: it subscribes to
sessions and holds bookmark edit locks, which tormo_api's surface never does. It runs in a
child process of its own, since pycapnp cannot share a process with tormo_api.

    python3 tests/python/collaborator.py PORT

First line: "ready". Then one JSON command a line on standard input, one JSON reply a line:
  {"cmd": "subscribe", "session": NAME}   subscribed (the server has it once answered)
  {"cmd": "heard"}                        {"heard": [...]}: the publications since the last look
  {"cmd": "lock", "bookmark": ID}         {"status": "ok" | "alreadyLocked" | "doesNotExist"}
  {"cmd": "release"}                      the locks it holds let go, the server told
A publication is recorded before it is acknowledged, so one that tormo_api's call saw
answered is in the next "heard".
"""

import asyncio
import json
import os
import sys

import capnp

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, REPO)

from standin.server import Schemas, default_schema_dir  # noqa: E402

SCHEMAS = Schemas(default_schema_dir())
SESSION = SCHEMAS.load("session.capnp")
BOOKMARK = SCHEMAS.load("bookmark.capnp")


class Subscriber(SESSION.Sessions.Subscriber.Server):
    def __init__(self, session, heard):
        self.session, self.heard = session, heard

    async def onPublishTransition(self, transition, **kwargs):
        self.heard.append({"session": self.session, "transition": transition})

    async def onPublishAddress(self, address, size, addressName, **kwargs):
        self.heard.append({"session": self.session, "address": address.to_dict(), "size": size, "name": addressName})


async def serve(port):
    client = capnp.TwoPartyClient(await capnp.AsyncIoStream.create_connection("127.0.0.1", port))
    server = client.bootstrap().cast_as(SCHEMAS.tormo.TormoServer)
    # Waited for, so that the stand-in has logged them before "ready".
    sessions = (await server.sessions()).result
    bookmarks = (await server.bookmarks()).result
    heard, held = [], []

    async def run(command):
        cmd = command["cmd"]
        if cmd == "subscribe":
            name = command["session"]
            held.append((await sessions.subscribe(name, Subscriber(name, heard))).subscription)
            return {}
        if cmd == "heard":
            listed = list(heard)
            heard.clear()
            return {"heard": listed}
        if cmd == "lock":
            result = (await bookmarks.edit(command["bookmark"])).editResult
            if result.which() == "ok":
                held.append(result.ok)
                return {"status": "ok"}
            return {"status": result.err.which()}
        if cmd == "release":
            held.clear()
            # Answered after the releases, which left before it.
            await bookmarks.count()
            return {}
        raise ValueError(f"unknown command {cmd!r}")

    loop = asyncio.get_running_loop()
    print("ready", flush=True)
    while line := await loop.run_in_executor(None, sys.stdin.readline):
        print(json.dumps({"ok": True, **await run(json.loads(line))}), flush=True)


if __name__ == "__main__":
    asyncio.run(capnp.run(serve(int(sys.argv[1]))))
