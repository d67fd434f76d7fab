"""Command line of the stand-in server: python3 -m standin --port 0 [options].

It prints the port it listens on as the first line of standard output, then answers each
JSON command line of standard input with one JSON line (see README.md). It stops when its
standard input closes or on SIGTERM.
"""

import argparse
import asyncio
import json
import signal
import sys
import threading

import capnp

from standin import control as ctl
from standin import server


def parse_args(argv):
    p = argparse.ArgumentParser(prog="python3 -m standin", description="Stand-in Tormo server for tests and demos.")
    p.add_argument("--port", type=int, default=13370, help="port on 127.0.0.1; 0 takes a free one (default 13370)")
    p.add_argument("--schema-dir", default=server.default_schema_dir(), help="folder of the schema files")
    p.add_argument("--server-kind", choices=ctl.SERVER_KINDS, help="what serverInfo answers (default trace)")
    p.add_argument("--vmi", dest="server_kind", action="store_const", const="vmi", help="same as --server-kind vmi")
    p.add_argument(
        "--null",
        action="append",
        choices=ctl.FEATURES,
        metavar="FEATURE",
        help="answer this TormoServer method with a null capability",
    )
    target = "TARGET is a service number, Interface.method or *"
    p.add_argument("--fail", action="append", metavar="TARGET=MESSAGE", help=f"fail with this message; {target}")
    p.add_argument("--drop", action="append", metavar="TARGET", help=f"drop the connection instead; {target}")
    p.add_argument("--delay", action="append", metavar="TARGET=SECONDS", help=f"answer late; {target}")
    p.add_argument("--truncate", action="append", metavar="SERVICE=N", help="send only the first N bytes")
    p.add_argument("--pad", action="append", metavar="SERVICE=N", help="send N extra bytes after the answer")
    p.add_argument("--raw", action="append", metavar="SERVICE=HEX", help="send these bytes as the answer")
    p.add_argument("--log-file", help="also append every request received to this file, one JSON line each")
    return p.parse_args(argv)


def reply(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


def read_commands(loop, control, stopped):
    """Runs on a thread of its own: standard input blocks, the event loop must not."""
    for line in sys.stdin:
        if line.strip():
            loop.call_soon_threadsafe(run_command, control, line)
    loop.call_soon_threadsafe(stopped.set)


def run_command(control, line):
    try:
        command = json.loads(line)
    except json.JSONDecodeError as e:
        reply({"ok": False, "error": f"not JSON: {e}"})
        return
    reply(control.handle(command))


async def main(args, control):
    loop = asyncio.get_running_loop()
    stopped = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, stopped.set)

    def listening(port):
        reply(port)
        threading.Thread(target=read_commands, args=(loop, control, stopped), daemon=True).start()

    await server.serve(control, args.port, args.schema_dir, listening, stopped)


def run(argv=None):
    args = parse_args(argv)
    log_file = open(args.log_file, "a", encoding="utf-8") if args.log_file else None
    try:
        control = ctl.Control(ctl.commands_from_args(args), log_file)
    except ctl.CommandError as e:
        sys.exit(f"standin: {e}")
    asyncio.run(capnp.run(main(args, control)))


if __name__ == "__main__":
    run()
