"""The failures that the stand-in sends, with the descriptions that the client receives."""

import traceback

import capnp.lib.capnp as pycapnp


class _FailureClass(type):
    def __repr__(cls):
        return cls.head


def failure(head, tail):
    """An exception that pycapnp turns into a failure whose description is exactly
    `head + ":" + tail`.

    pycapnp describes an exception raised while it dispatches a call as the class's repr, a
    colon and the exception's text, so the class's repr is `head`. Raised later, from an
    asynchronous handler after it awaited, pycapnp frames the text as `message = ...`
    whatever is done, and would put a whole Python traceback there: the formatter below
    keeps it to the one line, `message = head:tail`.
    """
    cls = _FailureClass("ServerFailure", (Exception,), {"head": head, "__str__": lambda self: tail})
    return cls()


def server_failure(message):
    """What a server that reports its failure as a standard exception sends: the client
    sees the message after its documented prefix."""
    return failure("std::exception", " " + message)


def rule_failure(rule):
    if rule.message is not None:
        return server_failure(rule.message)
    head, _, tail = rule.description.partition(":")
    return failure(head, tail)


class _OneLineFailures:
    """Stands for the traceback module where pycapnp formats the failure of an asynchronous
    handler: the stand-in's own failures keep their one line, anything else its traceback."""

    def __getattr__(self, name):
        return getattr(traceback, name)

    @staticmethod
    def format_exception(kind, *args, **kwargs):
        if isinstance(kind, _FailureClass):
            return [f"{kind!r}:{args[0] if args else ''}"]
        return traceback.format_exception(kind, *args, **kwargs)


pycapnp._traceback = _OneLineFailures()
