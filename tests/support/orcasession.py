"""The Orca screen reader on a test's display and accessibility bus, for
tests of what it would say: its debug output logs each utterance
("SPEECH OUTPUT: '...'") whether or not a speech server answers.

Orca writes its debug file through a buffer unless the file is a terminal,
so it writes to a pseudo-terminal read here as it goes.
"""
import os
import re
import subprocess
import tempfile
import threading

from support.xsession import wait_for

SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'", re.S)
# An utterance that holds a line break goes on in indented lines of its own
# (no time stamp), up to the one with its closing quote.
CONTINUED = re.compile(r"^\s{10,}(\S.*)$")


class OrcaSession:
    def __init__(self, env):
        """env: the environment of the display and the accessibility bus
        (AtspiSession.env), which Orca is started in."""
        self.folder = tempfile.mkdtemp(prefix="loginnotice-orca-")
        self.lines = []
        self.lock = threading.Lock()
        # The terminal's far end stays open here too: without it, reading
        # this end fails until Orca has opened its file.
        self.master, self.slave = os.openpty()
        path = os.ttyname(self.slave)
        self.process = subprocess.Popen(
            ["orca", "--replace", "--user-prefs", self.folder, "--debug-file", path],
            env=dict(env, HOME=self.folder), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        wait_for(lambda: self.spoken_since(0, "Screen reader on"), "Orca to start")

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            pending += chunk
            *complete, pending = pending.split(b"\n")
            with self.lock:
                self.lines.extend(line.decode(errors="replace").rstrip("\r") for line in complete)

    def mark(self):
        """Where the log stands now, for spoken_since."""
        with self.lock:
            return len(self.lines)

    def speech(self, since):
        """What Orca has said since mark, one utterance an item."""
        with self.lock:
            lines = self.lines[since:]
        utterances, open_one = [], None
        for line in lines:
            continued = CONTINUED.match(line) if open_one is not None else None
            if continued:
                open_one += "\n" + continued.group(1)
                continue
            if open_one is not None:
                utterances.append(open_one)
                open_one = None
            if "SPEECH OUTPUT: '" in line:
                open_one = line.split("SPEECH OUTPUT: '", 1)[1]
        if open_one is not None:
            utterances.append(open_one)
        # Each ends with its closing quote and Orca's voice settings.
        return [m.group(1) for m in (SPEECH.search("SPEECH OUTPUT: '" + u) for u in utterances) if m]

    def spoken_since(self, since, text):
        """The first utterance since mark that holds text, or None."""
        return next((s for s in self.speech(since) if text in s), None)

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.slave)
        self.reader.join(timeout=10)
        os.close(self.master)
        subprocess.run(["rm", "-rf", self.folder])
