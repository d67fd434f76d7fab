"""The stand-in as a child process, and a pycapnp client of it, for its own tests."""

import asyncio

import capnp

from standin.server import Schemas, default_schema_dir
from standin_process import SESSION_SECONDS, StandIn  # noqa: F401

SCHEMAS = Schemas(default_schema_dir())


def with_server(port, session):
    """Runs `await session(bootstrap)` on a fresh connection to the stand-in."""

    async def connected():
        client = capnp.TwoPartyClient(await capnp.AsyncIoStream.create_connection("127.0.0.1", port))
        return await session(client.bootstrap().cast_as(SCHEMAS.tormo.TormoServer))

    async def main():
        return await asyncio.wait_for(connected(), SESSION_SECONDS)

    return asyncio.run(capnp.run(main()))


async def classic(bootstrap, service, payload=b""):
    network = bootstrap.networkService().result
    return bytes((await network.call(service, payload)).result)
