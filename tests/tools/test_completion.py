#!/usr/bin/env python3
"""The bash completion in a real interactive bash, driven through tmux: Tab
pressed after `loginitems remove-path`, the completed line then run. Stored
paths are never evaluated, and a completed path removes exactly its entry,
so what was inserted is the path, quoted, literally."""

import argparse
import os
import plistlib
import shlex
import shutil
import subprocess
import sys
import time
import unittest

from support.sandbox import Sandbox

BINARY = None
COMPLETION = None
DEADLINE = 30


class Terminal:
    """An interactive bash in a tmux session of its own."""

    def __init__(self, box):
        self.socket = os.path.join(box.root, "tmux.sock")
        env = dict(box.env(), PATH=os.path.dirname(BINARY) + os.pathsep + os.environ["PATH"],
                   PS1="$ ", HOME=box.work, TERM="xterm")
        exports = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in env.items()
                           if k in ("PATH", "PS1", "HOME", "TERM", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "LC_ALL"))
        self.tmux("new-session", "-d", "-x", "250", "-y", "50",
                  "env -i %s bash --norc --noprofile -i" % exports)
        # A Ctrl-C before bash handles it would end the session.
        self.wait_for(lambda s: s.startswith("$"), "the prompt")
        self.run_line("source %s" % shlex.quote(COMPLETION))

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket] + list(args), check=True, timeout=DEADLINE,
                              stdout=subprocess.PIPE).stdout.decode()

    def screen(self):
        return self.tmux("capture-pane", "-p", "-J")

    def wait_for(self, predicate, what):
        end = time.monotonic() + DEADLINE
        while True:
            text = self.screen()
            if predicate(text):
                return text
            if time.monotonic() > end:
                raise AssertionError("gave up waiting for %s; the screen:\n%s" % (what, text))
            time.sleep(0.05)

    def clear(self):
        # Readline's own keys empty the line: a Ctrl-C that lands while a
        # slow completion still runs can leave readline's line and the
        # screen apart.
        self.wait_for(lambda s: not self.bash_busy(), "bash to finish the completion")
        self.tmux("send-keys", "C-a", "C-k")
        self.tmux("send-keys", "-l", "clear")
        self.tmux("send-keys", "Enter")
        self.wait_for(lambda s: s.strip() == "$", "a cleared screen")

    def run_line(self, line):
        self.clear()
        self.tmux("send-keys", "-l", line + "; echo DONE-$?")
        self.tmux("send-keys", "Enter")
        return self.wait_for(lambda s: "\nDONE-" in s, "the line to finish")

    def complete(self, typed, keys=("Tab",)):
        """Types text, presses the keys; the command line once it settles."""
        self.clear()
        self.tmux("send-keys", "-l", typed)
        for key in keys:
            self.tmux("send-keys", key)
        # Completion runs loginitems in subshells of bash: wait until bash
        # has no child left and the screen has stopped changing. A quiet
        # screen alone is not enough on a loaded machine, where a slow
        # completion lands after the next line was typed.
        last, stable_since = None, time.monotonic()
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end:
            text = self.screen()
            if text != last or self.bash_busy():
                last, stable_since = text, time.monotonic()
            elif time.monotonic() - stable_since > 0.3:
                break
            time.sleep(0.05)
        return last.rstrip("\n")

    def bash_busy(self):
        pid = self.tmux("display-message", "-p", "#{pane_pid}").strip()
        try:
            with open("/proc/%s/task/%s/children" % (pid, pid)) as f:
                return f.read().strip() != ""
        except OSError:
            return False

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], timeout=DEADLINE,
                       stderr=subprocess.DEVNULL)


@unittest.skipIf(shutil.which("tmux") is None, "no tmux")
class Completion(unittest.TestCase):
    def setUp(self):
        self.box = Sandbox(BINARY)
        self.addCleanup(self.box.close)
        self.term = Terminal(self.box)
        self.addCleanup(self.term.close)

    def paths(self):
        return [e["Path"] for e in self.box.read() or []]

    def test_a_completed_path_is_inserted_literally_and_removes_its_entry(self):
        pwned = os.path.join(self.box.root, "PWNED")
        other = "/opt/Other.app"
        cases = [
            ("command substitution", "/opt/a$(touch %s)b.app" % pwned, "", r"/opt/a\$\(touch\ "),
            ("backquotes", "/opt/a`touch %s`b.app" % pwned, "", r"/opt/a\`touch\ "),
            ("a variable", "/opt/$HOME/x.app", "", r"/opt/\$HOME/x.app"),
            ("a space", "/opt/My App.app", "", r"/opt/My\ App.app"),
            ("quotes", "/opt/it's \"q\".app", "", r"""/opt/it\'s\ \"q\".app"""),
            ("a newline and an escape", "/opt/n\nl\x1b.app", "", r"$'/opt/n\nl\E.app'"),
            ("a glob", "/opt/*", "", r"/opt/\*"),
            ("typed start with a backslash", "/opt/My App.app", r"/opt/My\ A", r"/opt/My\ App.app"),
            ("typed start in quotes is not offered", "/opt/My App.app", "'/opt/My A", None),
            ("a colon", "/opt/a:b.app", "/opt/a:", r"/opt/a:b.app"),
        ]
        for name, path, typed, shown in cases:
            with self.subTest(name):
                self.box.write([{"Hide": False, "Path": p} for p in (other, path)], fmt=plistlib.FMT_BINARY)
                line = self.term.complete("loginitems remove-path " + (typed or "/opt/") + "", ["Tab"])
                if not typed:
                    # Two entries under /opt/: the first Tab stops at their
                    # common start; narrow down to the one wanted.
                    self.box.write([{"Hide": False, "Path": path}], fmt=plistlib.FMT_BINARY)
                    line = self.term.complete("loginitems remove-path ", ["Tab"])
                self.assertFalse(os.path.exists(pwned), "completion ran stored text")
                if shown is None:
                    self.assertTrue(line.endswith("$ loginitems remove-path " + typed), line)
                    continue
                self.assertIn("$ loginitems remove-path " + shown, line)
                # Run what the completion inserted: it names the entry exactly.
                self.term.tmux("send-keys", "-l", "; echo DONE-$?")
                self.term.tmux("send-keys", "Enter")
                screen = self.term.wait_for(lambda s: "\nDONE-" in s, "the command")
                self.assertIn("\nDONE-0", screen)
                self.assertEqual(self.paths(), [other] if typed else [])
                self.assertFalse(os.path.exists(pwned), "the completed line ran stored text")

    def test_indices_complete_for_show_and_remove(self):
        self.box.write([{"Hide": False, "Path": "/opt/%d.app" % i} for i in range(12)])
        line = self.term.complete("loginitems show 1", ["Tab", "Tab"])
        self.assertIn("1   10  11", line)
        line = self.term.complete("loginitems remove 1", ["1", "Tab"])
        self.assertTrue(line.endswith("$ loginitems remove 11 "), line)
        self.box.write([{"Hide": False, "Path": "/opt/only.app"}])
        line = self.term.complete("loginitems --all-users show ", ["Tab"])
        self.assertTrue(line.endswith("$ loginitems --all-users show "), line)
        line = self.term.complete("loginitems show ", ["Tab"])
        self.assertTrue(line.endswith("$ loginitems show 0 "), line)


def main():
    global BINARY, COMPLETION
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--completion", required=True)
    args, rest = parser.parse_known_args()
    BINARY = os.path.abspath(args.binary)
    COMPLETION = os.path.abspath(args.completion)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
