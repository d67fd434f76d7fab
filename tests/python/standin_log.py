"""What the stand-in received, in the form the connection tests compare."""
import pytest

from standin import services
from standin.codec import encode


def calls(standin):
    """(interface.method, service or None, payload) of every request since the last look."""
    return [(f"{e['interface']}.{e['method']}", e.get("service"), e.get("args"))
            for e in standin.command(cmd="log", clear=True)["log"]]


def classic_call(service, *arguments):
    """The log entry of a classic call, its payload written by the stand-in's own encoder."""
    return ("NetworkService.call", service, encode(list(services.SERVICES[service].args), list(arguments)).hex())


def check_refused_after_disconnect(standin, connection, method_calls):
    """Once disconnected, each call ({method name: call on the connection}) raises the
    disconnected client's error and sends nothing."""
    connection.disconnect()
    for name, call in method_calls.items():
        with pytest.raises(RuntimeError) as failure:
            call(connection)
        assert str(failure.value) == "Attempt to call service on disconnected client", name
    assert calls(standin) == []
