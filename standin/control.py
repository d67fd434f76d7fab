"""How a test steers the stand-in: the switches, the rules applied to calls, and the log
of the requests received.

The same commands arrive as JSON objects, one a line, on standard input, and from the
command line (which `commands_from_args` turns into the same commands). Each command gets
one JSON line back: {"ok": true, ...} or {"ok": false, "error": "..."}.
"""

import json
from dataclasses import dataclass

from standin import facts
from standin.services import ServerState

# The TormoServer methods whose answer can be switched to a null capability.
FEATURES = (
    "networkService",
    "sessions",
    "trace",
    "bookmarks",
    "ossi",
    "searchInMemory",
    "debugger",
    "prototypes",
    "filters",
    "stackEvents",
    "memoryHistory",
    "memoryWatchers",
)
SERVER_KINDS = ("trace", "vmi", "no-data")
ACTIONS = ("fail", "drop", "delay", "truncate", "pad", "raw", "empty", "hollow", "answer", "event")
# The search events that the event action can send, by their kind in `recording.search_events`.
EVENT_KINDS = ("new", "first_access", "access", "deletion")
# Actions that reshape the bytes of a classic answer.
ANSWER_ACTIONS = ("truncate", "pad", "raw")
MAX_DELAY_SECONDS = 10.0
# The most elements a list of elements of no size can claim.
MAX_HOLLOW_COUNT = (1 << 29) - 1
# Room to pass the RPC library's default message limit (64 MiB), so that a test can show
# that the client reads larger answers.
MAX_PAD_BYTES = 128 << 20


class CommandError(ValueError):
    pass


@dataclass
class Rule:
    """What to do with the calls that match: a classic `service` number, a typed
    `method` ("TormoServer.ping"), or any call when both are None."""

    action: str
    service: int = None
    method: str = None
    message: str = None  # fail: the server's message, sent as a standard exception
    description: str = None  # fail: the whole failure description, as it stands
    seconds: float = 0.0  # delay
    keep: int = 0  # truncate: the answer's first bytes that are sent
    extra: int = 0  # pad: bytes added after the answer
    raw: bytes = b""  # raw: the answer sent instead
    times: int = None  # how many calls it applies to; None for all
    event: dict = None  # event: the search event sent, as `recording.search_events` gives one
    search: int = None  # event: the search it goes to (see Control.search_callbacks); None for the last
    count: int = 0  # hollow: the elements that the list claims
    results: dict = None  # answer: the typed results sent, as a JSON object of their fields

    def matches(self, service, method):
        if self.service is not None:
            return self.service == service
        if self.method is not None:
            return self.method == method
        return True

    def reshape(self, answer):
        if self.action == "truncate":
            return answer[: self.keep]
        if self.action == "pad":
            return answer + b"\xee" * self.extra
        if self.action == "raw":
            return self.raw
        return answer


def parse_rule(command):
    action = command.get("action")
    if action not in ACTIONS:
        raise CommandError(f"action must be one of {', '.join(ACTIONS)}")
    rule = Rule(action, service=command.get("service"), method=command.get("method"), times=command.get("times"))
    if rule.service is not None and not (isinstance(rule.service, int) and 0 <= rule.service <= 0xFFFF):
        raise CommandError("service must be a number from 0 to 65535")
    if rule.method is not None and "." not in str(rule.method):
        raise CommandError("method must read Interface.method, as TormoServer.ping")
    if rule.times is not None and not (isinstance(rule.times, int) and rule.times > 0):
        raise CommandError("times must be a positive number")
    if action == "empty" and rule.method is None and rule.service is None:
        raise CommandError("empty leaves an answer unset: give a method or a service")
    if action == "hollow" and rule.method is None:
        raise CommandError("hollow fills a typed answer's list: give a method")
    if action == "answer" and rule.method is None:
        raise CommandError("answer sets a typed answer: give a method")
    if action in ANSWER_ACTIONS and rule.service is None:
        raise CommandError(f"{action} reshapes a classic answer: give a service")
    if action == "fail":
        rule.message, rule.description = command.get("message"), command.get("description")
        if (rule.message is None) == (rule.description is None):
            raise CommandError("fail takes a message or a description")
        if rule.description is not None and ":" not in rule.description:
            raise CommandError("a failure description must hold a colon")
    elif action == "event":
        rule.event = search_event(command)
        rule.search = command.get("search")
        if rule.search is not None and not (isinstance(rule.search, int) and rule.search > 0):
            raise CommandError("search must be a positive number")
    elif action == "answer":
        rule.results = command.get("results")
        if not isinstance(rule.results, dict):
            raise CommandError("results must be a JSON object of the answer's fields")
    elif action == "hollow":
        rule.count = int(number(command, "count", 0, MAX_HOLLOW_COUNT))
    elif action == "delay":
        rule.seconds = number(command, "seconds", 0, MAX_DELAY_SECONDS)
    elif action == "truncate":
        rule.keep = int(number(command, "keep", 0, MAX_PAD_BYTES))
    elif action == "pad":
        rule.extra = int(number(command, "bytes", 0, MAX_PAD_BYTES))
    elif action == "raw":
        try:
            rule.raw = bytes.fromhex(command.get("hex", ""))
        except ValueError:
            raise CommandError("hex must be an even number of hexadecimal digits") from None
    return rule


def search_event(command):
    """The event of an event rule: its kind, the given ids, every other field zero."""
    kind = command.get("kind")
    if kind not in EVENT_KINDS:
        raise CommandError(f"kind must be one of {', '.join(EVENT_KINDS)}")
    event = {"kind": kind, "start_address": 0, "offset": 0, "size": 0, "virtual_address": None}
    for key in ("match_id", "transition_id"):
        event[key] = int(number(command, key, 0, 0xFFFFFFFFFFFFFFFF)) if key in command else 0
    return event


def number(command, key, low, high):
    value = command.get(key)
    if not isinstance(value, (int, float)) or isinstance(value, bool) or not low <= value <= high:
        raise CommandError(f"{key} must be a number from {low} to {high}")
    return value


class Control:
    """The stand-in's switches, rules, log and the state of the classic services."""

    def __init__(self, startup_commands=(), log_file=None):
        self._startup = list(startup_commands)
        self._log_file = log_file
        self.connections = set()
        # The answers that a delay rule holds back now, their handlers run.
        self.held = 0
        self.reset()
        for command in self._startup:
            reply = self.handle(command)
            if not reply["ok"]:
                raise CommandError(f"{json.dumps(command)}: {reply['error']}")

    def reset(self):
        self.rules = []
        self.null_features = set()
        self.server_kind = "trace"
        self.log = []
        self.state = ServerState()
        # What the typed interfaces keep across connections (bookmarks, sessions...), by interface.
        self.shared = {}
        # The OnEvent capability of each search, kept from its first advance on so that an
        # event rule can call it whenever a test wants, even once the search is over; the
        # searches are numbered from 1 in that order.
        self.search_callbacks = []

    def handle(self, command):
        """Runs one command and gives its reply."""
        try:
            if not isinstance(command, dict):
                raise CommandError("a command is a JSON object")
            return {"ok": True, **(self._run(command) or {})}
        except CommandError as e:
            return {"ok": False, "error": str(e)}

    def _run(self, command):
        cmd = command.get("cmd")
        if cmd == "ping":
            return None
        if cmd == "null":
            feature = command.get("feature")
            if feature not in FEATURES:
                raise CommandError(f"feature must be one of {', '.join(FEATURES)}")
            (self.null_features.add if command.get("on", True) else self.null_features.discard)(feature)
            return None
        if cmd == "server-kind":
            kind = command.get("kind")
            if kind not in SERVER_KINDS:
                raise CommandError(f"kind must be one of {', '.join(SERVER_KINDS)}")
            self.server_kind = kind
            self.state.trace_server = kind != "vmi"
            return None
        if cmd == "vm-status":
            status = command.get("status")
            if not isinstance(status, int) or isinstance(status, bool) or not 0 <= status <= 0xFFFF:
                raise CommandError("status must be a number from 0 to 65535")
            self.state.vm_status = status
            return None
        if cmd == "breakpoints":
            pcs = command.get("pcs")
            if not isinstance(pcs, list) or not all(
                isinstance(pc, int) and not isinstance(pc, bool) and 0 <= pc < 1 << 64 for pc in pcs
            ):
                raise CommandError("pcs must be a list of 64-bit addresses")
            return {"ids": [self.state.add_breakpoint(pc) for pc in pcs]}
        if cmd == "rule":
            self.rules.append(parse_rule(command))
            return None
        if cmd == "clear-rules":
            self.rules.clear()
            return None
        if cmd == "log":
            entries = list(self.log)
            if command.get("clear", False):
                self.log.clear()
            return {"log": entries}
        if cmd == "clear-log":
            self.log.clear()
            return None
        if cmd == "subscribers":
            return {"subscribers": {name: state.subscriber_counts() for name, state in self.shared.items()}}
        if cmd == "connections":
            return {"connections": sorted(connection.number for connection in self.connections)}
        if cmd == "held":
            return {"held": self.held}
        if cmd == "drop":
            for connection in list(self.connections):
                connection.drop()
            return None
        if cmd == "facts":
            try:
                return {"facts": facts.answer(command)}
            except facts.FactsError as e:
                raise CommandError(str(e)) from None
        if cmd == "reset":
            self.reset()
            for startup in self._startup:
                self._run(startup)
            return None
        raise CommandError(f"unknown command {cmd!r}")

    def on_request(self, entry, service=None):
        """Logs a request and gives the rule that applies to it, if any; the latest rule
        added wins."""
        self.log.append(entry)
        if self._log_file is not None:
            self._log_file.write(json.dumps(entry) + "\n")
            self._log_file.flush()
        method = f"{entry['interface']}.{entry['method']}"
        for rule in reversed(self.rules):
            if rule.matches(service, method):
                if rule.times is not None:
                    rule.times -= 1
                    if rule.times == 0:
                        self.rules.remove(rule)
                return rule
        return None


def parse_target(text):
    """A rule's target on the command line: a service number, Interface.method, or *."""
    if text == "*":
        return {}
    if text.isdigit():
        return {"service": int(text)}
    return {"method": text}


def commands_from_args(args):
    """The commands that the command-line options stand for, in a fixed order."""
    commands = []
    if args.server_kind:
        commands.append({"cmd": "server-kind", "kind": args.server_kind})
    for feature in args.null or []:
        commands.append({"cmd": "null", "feature": feature})
    options = (
        ("fail", "message", str),
        ("delay", "seconds", float),
        ("truncate", "keep", int),
        ("pad", "bytes", int),
        ("raw", "hex", str),
    )
    for action, key, convert in options:
        for value in getattr(args, action) or []:
            target, sep, parameter = value.partition("=")
            if not sep:
                raise CommandError(f"--{action} takes TARGET=VALUE")
            try:
                parameter = convert(parameter)
            except ValueError:
                raise CommandError(f"--{action} {value}: bad value") from None
            commands.append({"cmd": "rule", "action": action, **parse_target(target), key: parameter})
    for target in args.drop or []:
        commands.append({"cmd": "rule", "action": "drop", **parse_target(target)})
    return commands
