"""The stand-in as a child process, and a pycapnp client of it, for its own tests."""

import asyncio
import json
import os
import subprocess
import sys

import capnp

from standin.server import Schemas, default_schema_dir

SCHEMAS = Schemas(default_schema_dir())
REPO = os.path.dirname(default_schema_dir())


class StandIn:
    """The server started as `python3 -m standin --port 0 [options]`; `port` is the
    port it printed."""

    def __init__(self, *options):
        self.process = subprocess.Popen(
            [sys.executable, "-m", "standin", "--port", "0", *options], cwd=REPO,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line:
            self.process.wait(timeout=10)
            raise RuntimeError(f"the stand-in did not start (exit code {self.process.returncode})")
        self.port = int(line)

    def command(self, **command):
        self.process.stdin.write(json.dumps(command) + "\n")
        self.process.stdin.flush()
        return json.loads(self.process.stdout.readline())

    def stop(self, signal=None):
        """Stops the server by closing its standard input, or by the given signal; gives
        its exit code."""
        if signal is None:
            self.process.stdin.close()
        else:
            self.process.send_signal(signal)
        code = self.process.wait(timeout=10)
        for pipe in (self.process.stdin, self.process.stdout):
            pipe.close()
        return code


def with_server(port, session):
    """Runs `await session(bootstrap)` on a fresh connection to the stand-in."""
    async def main():
        client = capnp.TwoPartyClient(await capnp.AsyncIoStream.create_connection("127.0.0.1", port))
        return await session(client.bootstrap().cast_as(SCHEMAS.tormo.TormoServer))
    return asyncio.run(capnp.run(main()))


async def classic(bootstrap, service, payload=b""):
    network = bootstrap.networkService().result
    return bytes((await network.call(service, payload)).result)
