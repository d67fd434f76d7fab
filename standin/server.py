"""The RPC side of the stand-in: `TormoServer` and the capabilities it hands out, served
with pycapnp over the project's own schema files.

Every incoming call, typed or classic, goes through `Connection.dispatch`, which logs it,
applies the rule of the control that matches it (fail, drop, delay, reshape the answer, call a
search back first) and then runs the method's handler. A method that the stand-in does not
serve yet fails as not implemented.
"""

import asyncio
import inspect
import os
import struct

import capnp
import capnp.lib.capnp as pycapnp

from standin import recording, services
from standin.control import ANSWER_ACTIONS
from standin.failures import failure, rule_failure, server_failure
from standin.interfaces import SERVED_FEATURES, search_query, trace_debugger, vmi_debugger

# TormoServer method -> (schema file, interface) of the capability it answers with; the
# classic services and the debugger are served apart.
FEATURE_INTERFACES = {
    "sessions": ("session.capnp", "Sessions"),
    "trace": ("trace.capnp", "Trace"),
    "bookmarks": ("bookmark.capnp", "Bookmarks"),
    "ossi": ("ossi.capnp", "Ossi"),
    "searchInMemory": ("search_in_memory.capnp", "SearchView"),
    "prototypes": ("prototypes.capnp", "Proto"),
    "filters": ("filter.capnp", "Filters"),
    "stackEvents": ("stack_events.capnp", "StackEvents"),
    "memoryHistory": ("memory_history.capnp", "MemoryHistoryView"),
    "memoryWatchers": ("memory_watcher.capnp", "MemoryWatchers"),
}

# The RPC library refuses to send a message larger than it would accept itself; the client
# accepts up to 64 GiB, so the stand-in does too, and a large answer reaches it.
MESSAGE_LIMIT_WORDS = 0x200000000

# A ServerInfo with no data section and its one (null) pointer, as a whole message: the
# segment table (one segment of two words), the root struct pointer, the null pointer.
SERVER_INFO_WITHOUT_DATA = struct.pack("<IIQQ", 0, 2, 1 << 48, 0)


def set_hollow_list(results, count):
    """Sets the one field of `results`, a list of structs, to `count` elements of no size: two
    words on the wire however many it claims."""
    (field,) = results.schema.fields_list
    name = field.proto.name
    # The segment table (one segment of two words), a root struct pointer with one pointer
    # and no data, and a list pointer to `count` elements of no size.
    message = struct.pack("<IIQQ", 0, 2, 1 << 48, 1 | count << 35)
    hollow = pycapnp._StructModule(results.schema, "Hollow")
    with hollow.from_bytes(message, traversal_limit_in_words=MESSAGE_LIMIT_WORDS) as read:
        setattr(results, name, getattr(read, name))


def default_schema_dir():
    return os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "schema")


class Schemas:
    """The schema files, each loaded once; imports resolve from the schema folder and from
    pycapnp's own folder, which holds the capnp/c++.capnp that every file imports."""

    def __init__(self, schema_dir):
        self._dir = schema_dir
        self._imports = [schema_dir, os.path.dirname(os.path.dirname(capnp.__file__))]
        self._modules = {}
        self.tormo = self.load("tormo.capnp")

    def load(self, file_name):
        if file_name not in self._modules:
            self._modules[file_name] = capnp.load(os.path.join(self._dir, file_name), imports=self._imports)
        return self._modules[file_name]

    def interface(self, file_name, name):
        """The schema of an interface, nested ones named by their path ("Ossi.Binary")."""
        node = self.load(file_name)
        for part in name.split("."):
            node = getattr(node, part)
        return node.schema


class TypedServer(pycapnp._DynamicCapabilityServer):
    """A capability of one interface whose calls the connection dispatches; `handlers`
    maps a method name to a function of the call context."""

    def __init__(self, connection, schema, handlers=None):
        self.schema = schema
        self._connection = connection
        self._handlers = handlers or {}
        node = schema.node
        self._interface = node.displayName[node.displayNamePrefixLength :]

    def __getattr__(self, attribute):
        # pycapnp asks for `<method>_context` first: one entry point serves every method.
        method, sep, _ = attribute.rpartition("_context")
        if not sep or not method:
            raise AttributeError(attribute)
        return lambda context: self._connection.dispatch(self._interface, method, context, self._handlers.get(method))


class Connection:
    """One client connection and the capabilities it was given."""

    def __init__(self, control, schemas, number, stream):
        self.control = control
        self.schemas = schemas
        self.number = number
        self.stream = stream

    def drop(self):
        """Closes the connection under the client's feet."""
        self.stream.close()

    def dispatch(self, interface, method, context, handler):
        """Logs a call, applies its rule and runs its handler.

        A failing rule fails the call before its handler runs, so that its changes are not
        made. A plain handler fills the results at once (they leave only when the coroutine
        returned here ends); one that gives an awaitable (an `async def`, or a handler that
        checks and changes at once and then gives what it awaits) is answered once that has
        run to its end, callbacks to the client included, and a delay or a dropped
        connection then comes after whatever it already did."""
        entry = {"connection": self.number, "interface": interface, "method": method}
        service = None
        if (interface, method) == ("NetworkService", "call"):
            service = context.params.serviceId
            known = services.SERVICES.get(service)
            entry.update(service=service, name=known and known.name, args=bytes(context.params.service).hex())
        rule = self.control.on_request(entry, service)
        if rule is not None and rule.action == "fail":
            raise rule_failure(rule)
        if rule is not None and rule.action == "empty":
            # Answered with every result left unset, as a server that knows nothing to say.
            return self._answer(None)
        if rule is not None and rule.action == "hollow":
            set_hollow_list(context.results, rule.count)
            return self._answer(None)
        if rule is not None and rule.action == "answer":
            # What a server that breaks the interface's promises could answer.
            try:
                context.results.from_dict(rule.results)
            except (capnp.KjException, AttributeError, TypeError, ValueError) as e:
                raise failure("Bad answer rule", f": {e}") from None
            return self._answer(None)
        if handler is None:
            raise failure("Method not implemented", f" {interface}.{method}")
        pending = handler(context)
        if inspect.isawaitable(pending):
            return self._answer(rule, pending)
        if rule is not None and rule.action in ANSWER_ACTIONS:
            context.results.result = rule.reshape(bytes(context.results.result))
        return self._answer(rule)

    async def _answer(self, rule, pending=None):
        if pending is not None:
            await pending
        if rule is not None and rule.action == "event":
            # The client is certainly waiting for this answer while its callback runs.
            await search_query.send_event(self.control, rule)
        if rule is not None and rule.action == "delay":
            self.control.held += 1
            try:
                await asyncio.sleep(rule.seconds)
            finally:
                self.control.held -= 1
        if rule is not None and rule.action == "drop":
            self.drop()
            # Never answered: the call dies with the connection.
            await asyncio.get_running_loop().create_future()

    def classic_call(self, context):
        try:
            context.results.result = services.answer(
                self.control.state, context.params.serviceId, bytes(context.params.service)
            )
        except services.ServiceFailure as e:
            raise server_failure(str(e)) from None

    def bootstrap(self):
        handlers = {
            "ping": lambda context: None,
            "serverInfo": self.server_info,
            "debugger": self.debugger,
            "networkService": self.feature(
                "networkService", lambda: self.typed("classic_ns.capnp", "NetworkService", {"call": self.classic_call})
            ),
        }
        for method, (file_name, name) in FEATURE_INTERFACES.items():
            served = SERVED_FEATURES.get(method)
            make = (lambda m=served: m.serve(self)) if served else (lambda f=file_name, n=name: self.typed(f, n))
            handlers[method] = self.feature(method, make)
        return TypedServer(self, self.schemas.tormo.TormoServer.schema, handlers)

    def typed(self, file_name, name, handlers=None):
        return TypedServer(self, self.schemas.interface(file_name, name), handlers)

    def feature(self, method, make):
        """The handler of a TormoServer method that answers with a capability, or with
        null when the control says so."""

        def handle(context):
            if method not in self.control.null_features:
                context.results.result = make()

        return handle

    def debugger(self, context):
        if "debugger" in self.control.null_features:
            return
        if self.control.server_kind == "vmi":
            context.results.result.vmi = vmi_debugger.serve(self)
        else:
            context.results.result.trace = trace_debugger.serve(self)

    def server_info(self, context):
        kind = self.control.server_kind
        tormo = self.schemas.tormo.TormoServer
        if kind == "vmi":
            context.results.result.init("vmi").version = recording.VERSION
        elif kind == "trace":
            info = context.results.result.init("trace")
            info.version, info.project, info.tracePath = recording.VERSION, recording.PROJECT, recording.TRACE_PATH
        else:
            with tormo.ServerInfo.from_bytes(SERVER_INFO_WITHOUT_DATA) as info:
                context.results.result = info


async def serve(control, port, schema_dir, on_listening, stopped):
    """Serves on 127.0.0.1 until `stopped` is set; `on_listening` gets the port."""
    schemas = Schemas(schema_dir)
    numbers = iter(range(1, 1 << 62))

    async def accept(stream):
        connection = Connection(control, schemas, next(numbers), stream)
        control.connections.add(connection)
        try:
            rpc = capnp.TwoPartyServer(
                stream, bootstrap=connection.bootstrap(), traversal_limit_in_words=MESSAGE_LIMIT_WORDS
            )
            await rpc.on_disconnect()
        finally:
            control.connections.discard(connection)

    listener = await capnp.AsyncIoStream.create_server(accept, "127.0.0.1", port)
    on_listening(listener.sockets[0].getsockname()[1])
    await stopped.wait()
    listener.close()
    for connection in list(control.connections):
        connection.drop()
