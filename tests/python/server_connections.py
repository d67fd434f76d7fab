"""The stand-in's view of the connections made to it: which were opened, and waiting until it
has seen some close."""

import time

from standin_process import REPLY_SECONDS


def connections_opened(standin):
    """The stand-in's numbers of the connections opened since the last look at its log (each
    connection pings as it is made); the log is cleared."""
    log = standin.command(cmd="log", clear=True)["log"]
    return {entry["connection"] for entry in log if (entry["interface"], entry["method"]) == ("TormoServer", "ping")}


def wait_until_closed(standin, numbers):
    """Returns once the stand-in has seen each of these connections close, which it does a
    moment after the client closed it; fails if one is still open after a wide margin."""
    deadline = time.monotonic() + REPLY_SECONDS
    while still_open := numbers & set(standin.command(cmd="connections")["connections"]):
        assert time.monotonic() < deadline, f"connections {sorted(still_open)} are still open"
