"""The stand-in server as a child process of a test, steered through its JSON-line control."""

import json
import os
import select
import subprocess
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Every wait on the stand-in is bounded, so that one that stalls fails the test instead of
# hanging it. Python, pycapnp and the schema load take well under a second; the margin is
# for a busy machine.
STARTUP_SECONDS = 30
REPLY_SECONDS = 20
EXIT_SECONDS = 10
SESSION_SECONDS = 30  # a whole pycapnp session of the stand-in's own tests


class JsonLineChild:
    """A child process steered by JSON lines: one command a line on its standard input, one
    reply a line on its standard output, after a first line of its own (`first_line`).
    However it ends, the process is waited for."""

    def __init__(self, argv):
        self.process = subprocess.Popen(argv, cwd=REPO, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        # Read straight from the descriptor: a buffered reader could hold a line that
        # select() no longer sees.
        self._buffered = b""
        try:
            self.first_line = self._read_line(STARTUP_SECONDS)
        except BaseException:
            self._reap()
            raise

    def command(self, **command):
        self.process.stdin.write((json.dumps(command) + "\n").encode())
        self.process.stdin.flush()
        return json.loads(self._read_line(REPLY_SECONDS))

    def stop(self, signal=None):
        """Stops the child by closing its standard input, or by the given signal; gives
        its exit code. One that does not stop in time is killed and the wait fails."""
        try:
            if signal is None:
                self.process.stdin.close()
            else:
                self.process.send_signal(signal)
            return self.process.wait(timeout=EXIT_SECONDS)
        finally:
            self._reap()

    def _read_line(self, seconds):
        deadline = time.monotonic() + seconds
        out = self.process.stdout.fileno()
        while b"\n" not in self._buffered:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([out], [], [], left)[0]:
                raise TimeoutError(f"the child did not answer within {seconds} s")
            chunk = os.read(out, 4096)
            if not chunk:
                raise RuntimeError(f"the child exited (exit code {self.process.poll()})")
            self._buffered += chunk
        line, _, self._buffered = self._buffered.partition(b"\n")
        return line.decode()

    def _reap(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for pipe in (self.process.stdin, self.process.stdout):
            pipe.close()


class StandIn(JsonLineChild):
    """The server started as `python3 -m standin --port 0 [options]`; `port` is the port it
    printed."""

    def __init__(self, *options):
        super().__init__([sys.executable, "-m", "standin", "--port", "0", *options])
        try:
            self.port = int(self.first_line)
        except BaseException:
            self._reap()
            raise

    def requests(self):
        """The typed calls received since the last look ("Interface.method"), the log cleared."""
        return [f"{e['interface']}.{e['method']}" for e in self.command(cmd="log", clear=True)["log"]]
