"""Classic services as the stand-in sees them: the requests it logged, the log entry that a
call must leave (its payload written by the stand-in's own encoder, apart from the
client's), and the stand-in's own answer to compare a converted result with."""

import dataclasses

import pytest

import tormo_api
from docstring_table import method_doc, shown
from standin import services
from standin.codec import encode


def calls(standin):
    """(interface.method, service or None, payload) of every request since the last look."""
    return [
        (f"{e['interface']}.{e['method']}", e.get("service"), e.get("args"))
        for e in standin.command(cmd="log", clear=True)["log"]
    ]


def classic_call(service, *arguments):
    """The log entry of a classic call, its payload written by the stand-in's own encoder."""
    return ("NetworkService.call", service, encode(list(services.SERVICES[service].args), list(arguments)).hex())


def standin_answer(service, *arguments):
    """What the stand-in answers to these arguments at its start-up state, as its own values."""
    return services.SERVICES[service].handler(services.ServerState(), *arguments)


def converted_as(got, want):
    """Whether a result holds the stand-in's answer `want`, at any depth (lists element by
    element, maps key by key, byte lists as bytes, optionals by their value, enumerations by
    number). A class value is compared field by field through its pickled state, which holds
    every field the byte format carries, hidden ones included, in the order it carries them;
    the fields it shows under the names of `want` must agree too."""
    if type(got).__name__.startswith("Optional"):
        got = got.value
    if dataclasses.is_dataclass(want):
        shared = [f.name for f in dataclasses.fields(want) if hasattr(got, f.name)]
        assert shared, f"{type(got).__name__} shows no field of {type(want).__name__}"
        return state_holds(pickled_state(got), want) and all(
            converted_as(getattr(got, name), getattr(want, name)) for name in shared
        )
    if isinstance(want, bytes):
        return bytes(got.to_bytearray) == want
    if isinstance(want, list):
        return len(got) == len(want) and all(converted_as(g, w) for g, w in zip(got, want))
    if isinstance(want, dict):
        return len(got) == len(want) and all(converted_as(got[key], value) for key, value in want.items())
    return got == want


def pickled_state(value):
    """The fields of a class value as its pickling gives them."""
    _, _, (state, _) = value.__reduce_ex__(2)
    return state


def state_holds(state, want):
    """Whether the pickled state of a value (nested tuples and lists of plain values, text as
    bytes) holds the stand-in's value `want` in the byte format's order of fields."""
    if dataclasses.is_dataclass(want):
        wire = [name for name, _ in type(want).WIRE]
        assert isinstance(state, tuple) and len(state) == len(wire), (state, type(want).__name__)
        return all(state_holds(part, getattr(want, name)) for part, name in zip(state, wire))
    if isinstance(want, str):
        return state == want.encode("utf-8", "surrogateescape")
    if isinstance(want, dict):  # pairs in the order of the C++ map
        return len(state) == len(want) and all(
            any(state_holds(key, k) and state_holds(value, v) for key, value in state) for k, v in want.items()
        )
    if isinstance(want, (list, tuple)):
        return len(state) == len(want) and all(state_holds(s, w) for s, w in zip(state, want))
    if want is None:
        return state is None
    return state == want


def service_doc(text, during_execution=False):
    """The author's text of a classic-service method followed by what the binding adds."""
    return (
        text
        + (
            "\nThis service *can* be called during the execution."
            if during_execution
            else "\n@throws ServiceNotAllowedDuringExecutionError If this service is called during the execution."
        )
        + "\n@throws RuntimeError: If the connection is lost, in case of bad input, or in case of internal service error."
    )


NOT_CONNECTED = "Attempt to call service on disconnected client"


def check_refused_after_disconnect(standin, connection, methods):
    """After disconnect(), each call raises the client's refusal and nothing reaches the server."""
    connection.disconnect()
    for call in methods:
        with pytest.raises(RuntimeError) as failure:
            call(connection)
        assert str(failure.value) == NOT_CONNECTED
    assert calls(standin) == []


def check_bad_answer(standin, connection, call, service, rule, message):
    """The answer that the stand-in's rule makes of the service's raises RuntimeError with
    the message, and the same call answers again once the server answers well."""
    assert standin.command(cmd="rule", service=service, times=1, **rule)["ok"]
    with pytest.raises(RuntimeError) as failure:
        call(connection)
    assert str(failure.value) == message
    call(connection)


def check_call(standin, connection, call, service, arguments):
    """The call sends the service with these arguments, the stand-in's values, and returns
    the stand-in's answer to them."""
    result = call(connection)
    assert calls(standin) == [classic_call(service, *arguments)]
    assert converted_as(result, standin_answer(service, *arguments))


def check_docstring(name, signature, text, during_execution=False):
    """The method's docstring: its signature line, which names the keywords, their order and
    defaults, then the author's text with what the binding adds."""
    method = getattr(tormo_api.tormo_connection, name)
    assert shown(method) == method_doc((signature, service_doc(text, during_execution)))
