"""tormo_api and pycapnp in one interpreter, imported in either order.

pycapnp carries a Cap'n Proto of its own, of another version. Each library must keep to its
own copy: one bound to the other's objects crashes as soon as a connection closes. Only the
child interpreter loads pycapnp: this process keeps to tormo_api alone.
"""

import pytest

from standin import recording as rec
from standin_process import REPO

HELLO = rec.DATA_BASE + 0x800  # "Hello, world"

IMPORT_ORDERS = {
    "pycapnp first": "import capnp, tormo_api",
    "tormo_api first": "import tormo_api, capnp",
}


@pytest.mark.parametrize("imports", IMPORT_ORDERS.values(), ids=IMPORT_ORDERS.keys())
def test_both_libraries_connect_call_and_close(standin, child_python, imports):
    out = child_python(
        f"""
        import asyncio, sys
        sys.path.insert(0, {REPO!r})
        {imports}
        from standin.server import Schemas, default_schema_dir

        connection = tormo_api.tormo_connection(port={standin.port})
        process = connection.ossi_query_current_process(1500)
        hello = connection.replay_read_virtual_buffer(5, tormo_api.VirtualAddress({HELLO}), 12)
        print(process.name, process.pid, bytes(hello.to_bytearray).decode())
        connection.disconnect()

        # pycapnp's own connection, opened and closed in the same interpreter.
        tormo_server = Schemas(default_schema_dir()).tormo.TormoServer

        async def ping():
            stream = await capnp.AsyncIoStream.create_connection("127.0.0.1", {standin.port})
            client = capnp.TwoPartyClient(stream)
            await client.bootstrap().cast_as(tormo_server).ping()
            client.close()
            return "pong"

        print(asyncio.run(capnp.run(ping())))
        """
    )
    assert out.splitlines() == ["worker 43 Hello, world", "pong"]
