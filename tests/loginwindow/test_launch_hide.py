#!/usr/bin/env python3
"""loginitems launch on a private X display with openbox: the window of an
item flagged Hide is minimized as it appears, the window of an item that is
not stays shown.

    test_launch_hide.py --binary LOGINITEMS --show-window PROGRAM [unittest args]
"""
import argparse
import os
import signal
import subprocess
import sys
import time
import unittest

from support.sandbox import DEADLINE, LaunchBox
from support.xsession import XSession, wait_for

BINARY = None
SHOW_WINDOW = None


class LaunchHideTest(unittest.TestCase):
    def setUp(self):
        self.box = LaunchBox(BINARY)
        self.addCleanup(self.box.close)
        self.pids = []
        self.addCleanup(self.stop_items)

    def stop_items(self):
        for pid in self.pids:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass

    def window_item(self, name):
        """An item that records its pid, then becomes a program with one window."""
        path = os.path.join(self.box.items, name)
        with open(path, "w") as f:
            f.write('#!/bin/sh\necho $$ > "$LAUNCH_MARKERS/%s.tmp"\nmv "$LAUNCH_MARKERS/%s.tmp" "$LAUNCH_MARKERS/%s"\n'
                    'exec "%s" --stay\n' % (name, name, name, SHOW_WINDOW))
        os.chmod(path, 0o755)
        return path

    def pid_of(self, name):
        marker = os.path.join(self.box.markers, name)
        wait_for(lambda: os.path.exists(marker), "item %s to start" % name, DEADLINE)
        with open(marker) as f:
            pid = int(f.read())
        self.pids.append(pid)
        return pid

    def test_hidden_item_is_minimized_and_the_other_is_not(self):
        hidden, shown = self.window_item("hidden"), self.window_item("shown")
        self.box.write([{"Hide": True, "Path": hidden}, {"Hide": False, "Path": shown}])
        with XSession(window_manager=True) as x:
            base_env = self.box.env
            self.box.env = lambda: dict(base_env(), DISPLAY=x.display)
            status, out, err = self.box.launch()
            self.assertEqual((status, out, err), (0, "", ""))
            hidden_pid, shown_pid = self.pid_of("hidden"), self.pid_of("shown")

            def window_of(pid):
                found = x.run("xdotool", "search", "--all", "--pid", str(pid), "--name", "hide-windows test",
                             check=False)
                return int(found.split()[0]) if found.split() else None

            hidden_window = wait_for(lambda: window_of(hidden_pid), "the hidden item's window")
            shown_window = wait_for(lambda: window_of(shown_pid), "the other item's window")
            wait_for(lambda: "Iconic" in x.xprop("-id", str(hidden_window), "WM_STATE"),
                     "the hidden item's window to be minimized")
            # Give the watcher every chance to get the other one wrong too.
            time.sleep(1)
            self.assertIn("Normal", x.xprop("-id", str(shown_window), "WM_STATE"))


def read(path):
    with open(path) as f:
        return f.read()


class LaunchHideByClassTest(unittest.TestCase):
    """Windows that do not name their process (_NET_WM_PID), as ImageMagick's
    display opens them: matched by the process the X server says made them,
    and only where it cannot say, by the entry's StartupWMClass, else by the
    program's name."""

    def setUp(self):
        self.box = LaunchBox(BINARY)
        self.addCleanup(self.box.close)

    def state(self, x, title):
        found = x.run("xdotool", "search", "--name", "^%s$" % title, check=False).split()
        return x.xprop("-id", found[0], "WM_STATE") if found else ""

    def display(self, title):
        return "display -title %s -size 160x90 xc:red" % title

    def test_windows_without_a_pid_are_hidden_by_class(self):
        box = self.box
        viewer = os.path.join(box.bin, "viewer")
        with open(viewer, "w") as f:
            f.write("#!/bin/sh\nexec %s\n" % self.display("by-startup-class"))
        os.chmod(viewer, 0o755)
        by_name = box.desktop("display.desktop", ["Type=Application", "Exec=" + self.display("by-name")])
        by_class = box.desktop("viewer.desktop", ["Type=Application", "Exec=viewer",
                                                  "StartupWMClass=Display-im6.q16"])
        box.write([{"Hide": True, "Path": by_name}, {"Hide": True, "Path": by_class}])
        with XSession(window_manager=True) as x:
            # The user's own window of the same class, open before the login.
            own = subprocess.Popen(self.display("own").split(), env=x.env)
            self.addCleanup(own.kill)
            wait_for(lambda: "Normal" in self.state(x, "own"), "the user's own window")
            base_env = box.env
            box.env = lambda: dict(base_env(), DISPLAY=x.display)
            status, out, err = box.launch()
            self.assertEqual((status, out, err), (0, "", ""))
            for title in ("by-name", "by-startup-class"):
                wait_for(lambda: "Iconic" in self.state(x, title), "%s to be minimized" % title)
            # Another program of that class, opened while the watch goes on:
            # the X server says it is no item's.
            later = subprocess.Popen(self.display("later").split(), env=x.env)
            self.addCleanup(later.kill)
            wait_for(lambda: "Normal" in self.state(x, "later"), "the other program's window")
            time.sleep(1)  # every chance to get the user's windows wrong too
            self.assertIn("Normal", self.state(x, "own"))
            self.assertIn("Normal", self.state(x, "later"))

    def test_an_item_none_of_whose_windows_is_found_gets_one_line(self):
        box = self.box
        shy = os.path.join(box.items, "shy")
        # Its window belongs to a helper of another name, and names no
        # process; the item ends a little later.
        with open(shy, "w") as f:
            f.write("#!/bin/sh\n%s &\nsleep 3\nkill $!\n" % self.display("shy-window"))
        os.chmod(shy, 0o755)
        box.write([{"Hide": True, "Path": shy}])
        with XSession(window_manager=True) as x:
            base_env = box.env
            box.env = lambda: dict(base_env(), DISPLAY=x.display)
            status, out, err = box.launch()
            self.assertEqual((status, out, err), (0, "", ""))
            wait_for(lambda: "Normal" in self.state(x, "shy-window"), "the helper's window")
            # The watcher writes to the launcher's standard error, after it.
            log = os.path.join(box.root, "err")
            line = "loginitems: could not hide %s: it ended before any of its windows was found\n" % shy
            wait_for(lambda: read(log) == line, "the line about the item", DEADLINE)


def main():
    global BINARY, SHOW_WINDOW
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--show-window", required=True)
    args, rest = parser.parse_known_args()
    BINARY = os.path.abspath(args.binary)
    SHOW_WINDOW = os.path.abspath(args.show_window)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
