"""Ossi: the OS of the recording and its binaries."""

from standin import recording
from standin.failures import server_failure
from standin.interfaces import binary as binary_interface

FILE, NAME = "ossi.capnp", "Ossi"


def serve(connection):
    paths = [b.binary_id for b in recording.BINARIES]

    def executed_binaries(call):
        hint = call.params.hint
        call.results.executedBinaries = [p for p in paths if hint in p]

    def all_executed_binaries(call):
        call.results.executedBinaries = paths

    def binary(call):
        path = call.params.path
        if path not in paths:
            raise server_failure(f"Unknown binary {path}")
        call.results.binary = binary_interface.serve(connection, path)

    def os(call):
        described = recording.OS
        some = call.results.init("os").init("some")
        some.family, some.archi = int(described["family"]), int(described["archi"])
        if described["version"] is None:
            some.init("version").none = None
        else:
            some.init("version").some = described["version"]
        major, minor, patch, text = described["kernel"]
        kernel = some.init("kernelVersion").init("some")
        kernel.major, kernel.minor, kernel.versionString = major, minor, text
        kernel.init("patch").some = patch

    return connection.typed(
        FILE,
        NAME,
        {
            "executedBinaries": executed_binaries,
            "allExecutedBinaries": all_executed_binaries,
            "binary": binary,
            "os": os,
        },
    )
