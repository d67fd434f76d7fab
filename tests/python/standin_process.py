"""The stand-in server as a child process of a test, steered through its JSON-line control."""

import contextlib
import json
import os
import select
import signal as signal_module
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Every wait on the stand-in is bounded, so that one that stalls fails the test instead of
# hanging it. Python, pycapnp and the schema load take well under a second; the margin is
# for a busy machine.
STARTUP_SECONDS = 30
REPLY_SECONDS = 20
EXIT_SECONDS = 10
SESSION_SECONDS = 30  # a whole pycapnp session of the stand-in's own tests


class ChildEnded(RuntimeError):
    """The child ended while a test still used it; the message says how, with what it wrote
    on its standard error."""


class JsonLineChild:
    """A child process steered by JSON lines: one command a line on its standard input, one
    reply a line on its standard output, after a first line of its own (`first_line`).
    However it ends, the process is waited for. What it writes on its standard error is kept
    for the message of a child that ended unasked."""

    def __init__(self, argv):
        self._stderr = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            argv, cwd=REPO, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._stderr
        )
        # Read straight from the descriptor: a buffered reader could hold a line that
        # select() no longer sees.
        self._buffered = b""
        try:
            self.first_line = self._read_line(STARTUP_SECONDS)
        except BaseException:
            self._reap()
            raise

    def command(self, **command):
        self.send(command)
        return json.loads(self._read_line(REPLY_SECONDS))

    def send(self, command):
        """Sends a command without waiting for its reply."""
        try:
            self.process.stdin.write((json.dumps(command) + "\n").encode())
            self.process.stdin.flush()
        except BrokenPipeError:
            raise ChildEnded(self.how_it_ended()) from None

    def stop(self, signal=None):
        """Stops the child by closing its standard input, or by the given signal; gives
        its exit code. One that does not stop in time is killed and the wait fails."""
        try:
            if signal is None:
                # A child that ended may have left unsent bytes before a broken pipe.
                with contextlib.suppress(BrokenPipeError):
                    self.process.stdin.close()
            else:
                self.process.send_signal(signal)
            return self.process.wait(timeout=EXIT_SECONDS)
        finally:
            self._reap()

    def stderr(self):
        """What the child has written on its standard error so far."""
        self._stderr.seek(0)
        return self._stderr.read().decode(errors="replace")

    def how_it_ended(self):
        """The exit code or signal of a child that ended, with its standard error."""
        try:
            code = self.process.wait(timeout=EXIT_SECONDS)
        except subprocess.TimeoutExpired:
            return "the child closed its pipes but still runs"
        how = f"killed by {signal_module.Signals(-code).name}" if code < 0 else f"exit code {code}"
        return f"the child ended ({how}); its standard error:\n{self.stderr()}"

    def _read_line(self, seconds):
        deadline = time.monotonic() + seconds
        out = self.process.stdout.fileno()
        while b"\n" not in self._buffered:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([out], [], [], left)[0]:
                raise TimeoutError(f"the child did not answer within {seconds} s")
            chunk = os.read(out, 4096)
            if not chunk:
                raise ChildEnded(self.how_it_ended())
            self._buffered += chunk
        line, _, self._buffered = self._buffered.partition(b"\n")
        return line.decode()

    def _reap(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        # Shown with the output of the test that stopped it, as if it had written there.
        sys.stderr.write(self.stderr())
        for pipe in (self.process.stdin, self.process.stdout, self._stderr):
            pipe.close()


class StandIn(JsonLineChild):
    """The server started as `python3 -m standin --port 0 [options]`; `port` is the port it
    printed."""

    def __init__(self, *options):
        # A crash of the interpreter or of pycapnp writes the Python stacks where it happened.
        super().__init__([sys.executable, "-X", "faulthandler", "-m", "standin", "--port", "0", *options])
        try:
            self.port = int(self.first_line)
        except BaseException:
            self._reap()
            raise

    def requests(self):
        """The typed calls received since the last look ("Interface.method"), the log cleared."""
        return [f"{e['interface']}.{e['method']}" for e in self.command(cmd="log", clear=True)["log"]]
