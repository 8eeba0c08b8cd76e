#!/usr/bin/env python3
"""The all-users list changed from the Login Items window by an
administrator: the window runs the loginitems command through pkexec, here
a stand-in that records its arguments and runs the built command (as root,
as pkexec would). The window runs with the group sudo among its groups, as
an administrator's does. Each case checks the all-users file with plistlib.

  test_all_users.py --window PATH --binary LOGINITEMS --bindir BINDIR [unittest args]
"""
import argparse
import grp
import json
import os
import plistlib
import subprocess
import sys
import unittest

import test_window
from support.atspisession import wait_for

# Records its arguments, one JSON line per run; waits, as for a password,
# while the file STAND_IN_HOLD is there; refuses as pkexec does, with the
# status held in the file STAND_IN_REFUSE when there is one; else runs the
# built command in place of the installed one.
STAND_IN = """#!/usr/bin/python3
import json, os, sys, time
with open(os.environ["STAND_IN_LOG"], "a") as f:
    f.write(json.dumps(sys.argv[1:]) + "\\n")
while os.path.exists(os.environ["STAND_IN_HOLD"]):
    time.sleep(0.05)
refuse = os.environ["STAND_IN_REFUSE"]
if os.path.exists(refuse):
    sys.stderr.write("Error executing command as another user: Not authorized\\n")
    with open(refuse) as f:
        sys.exit(int(f.read()))
os.environ["PKEXEC_UID"] = str(os.getuid())  # as pkexec sets it
os.execv(os.environ["STAND_IN_COMMAND"], [os.environ["STAND_IN_COMMAND"]] + sys.argv[2:])
"""


class AllUsersTest(test_window.WindowTest):
    def setUp(self):
        super().setUp()
        self.stand_in = os.path.join(self.box.root, "pkexec")
        with open(self.stand_in, "w") as f:
            f.write(STAND_IN)
        os.chmod(self.stand_in, 0o755)
        self.log = os.path.join(self.box.root, "pkexec.log")
        self.refuse = os.path.join(self.box.root, "refuse")
        self.hold = os.path.join(self.box.root, "hold")
        self.entry = os.path.join(self.data, "applications", "org.example.Backup.desktop")
        with open(self.entry, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Example Backup\nExec=/bin/true\n")

    def env(self):
        env = super().env()
        env.update(LOGINITEMS_WINDOW_PKEXEC=self.stand_in, STAND_IN_LOG=self.log,
                   STAND_IN_COMMAND=test_window.ARGS.binary, STAND_IN_REFUSE=self.refuse, STAND_IN_HOLD=self.hold)
        return env

    def start_as_administrator(self):
        sudo = grp.getgrnam("sudo").gr_gid
        return self.start(popen={"preexec_fn": lambda: os.setgroups([sudo])})

    def runs(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [json.loads(line) for line in f]

    def all_users_entries(self):
        return self.box.read(all_users=True)

    def command(self, *arguments):
        return [os.path.join(ARGS.bindir, "loginitems"), "--all-users"] + list(arguments)

    def test_an_administrator_adds_and_removes_through_pkexec(self):
        self.box.write([], all_users=True)
        self.start_as_administrator()
        self.add_installed_application("Add Application for All Users…", "Example Backup")
        wait_for(lambda: self.all_users_entries() == [{"Hide": False, "Path": self.entry}],
                 "the entry in the all-users file")
        # Only arguments, no shell; the path after "--".
        self.assertEqual(self.runs(), [self.command("add", "--", self.entry)])
        self.row("Example Backup", "Login items for all users")
        self.atspi.click(self.button("Remove Example Backup for all users"))
        wait_for(lambda: self.all_users_entries() == [], "the entry removed from the all-users file")
        self.assertEqual(self.runs()[1:], [self.command("remove-path", "--", self.entry)])
        self.wait_for_message("removed 1 entry")
        self.assertEqual(self.entries(), None)

    def test_a_refused_authorization_changes_nothing(self):
        program = self.script("backup")
        self.box.write([{"Hide": False, "Path": program}], all_users=True)
        with open(self.box.all_file, "rb") as f:
            before = f.read()
        self.start_as_administrator()
        # 126: not authorized or the dialog dismissed; 127: no authentication.
        for status in (126, 127):
            with self.subTest(status=status):
                with open(self.refuse, "w") as f:
                    f.write(str(status))
                runs = len(self.runs())
                self.atspi.click(self.button("Remove backup for all users"))
                wait_for(lambda: len(self.runs()) == runs + 1, "the stand-in run")
                self.wait_for_message("not authorized")
                self.assertEqual(self.runs()[-1], self.command("remove-path", "--", program))
                with open(self.box.all_file, "rb") as f:
                    self.assertEqual(f.read(), before)
                self.row("backup", "Login items for all users")
                self.atspi.click(self.button("Close the message"))

    def test_an_administrator_toggles_hide_through_pkexec(self):
        program = self.script("backup")
        other = {"Hide": True, "Path": "/usr/bin/env", "EachUser": True, "DeliveryID": "kept"}
        self.box.write([{"Hide": False, "Path": program}, other], all_users=True)
        self.start_as_administrator()
        self.row("backup", "Login items for all users")
        checked = self.atspi.pyatspi.STATE_CHECKED

        def switch(showing):
            return wait_for(lambda: next((w for w in self.atspi.find(self.frame, name="Start minimized: backup")
                                          if w.getState().contains(checked) == showing), None),
                            "the switch " + ("on" if showing else "off"))

        for hide in (True, False):
            self.atspi.click(switch(not hide))
            wait_for(lambda: self.all_users_entries() == [{"Hide": hide, "Path": program}, other],
                     "the flag in the all-users file")
            self.assertEqual(self.runs()[-1], self.command("hide" if hide else "unhide", "--", program))
        # Refused: the file stays, and the switch goes back to what is stored.
        with open(self.refuse, "w") as f:
            f.write("126")
        self.atspi.click(switch(False))
        self.wait_for_message("not authorized")
        switch(False)
        self.assertEqual(self.all_users_entries(), [{"Hide": False, "Path": program}, other])
        self.assertEqual(self.runs()[-1], self.command("hide", "--", program))

    def test_an_administrator_turns_an_item_off_and_on_through_pkexec(self):
        program = self.script("backup")
        other = {"Hide": True, "Path": "/usr/bin/env", "EachUser": True, "DeliveryID": "kept"}
        self.box.write([{"Hide": False, "Path": program, "Extra": "kept"}, other], all_users=True)
        self.start_as_administrator()
        self.row("backup", "Login items for all users")
        checked = self.atspi.pyatspi.STATE_CHECKED

        def switch(on):
            return wait_for(lambda: next((w for w in self.atspi.find(self.frame, name="Start at login: backup")
                                          if w.getState().contains(checked) == on), None),
                            "the switch " + ("on" if on else "off"))

        for off in (True, False):
            self.atspi.click(switch(off))
            entry = {"Hide": False, "Path": program, "Extra": "kept"}
            if off:
                entry["Disabled"] = True
            wait_for(lambda: self.all_users_entries() == [entry, other], "the entry turned " + ("off" if off else "on"))
            self.assertEqual(self.runs()[-1], self.command("disable" if off else "enable", "--", program))
            wait_for(lambda: self.description("backup", "Login items for all users") ==
                     ("Turned off." if off else "Starts at login"), "the row saying so")
        # Refused: the file stays, and the switch goes back to what is stored.
        with open(self.refuse, "w") as f:
            f.write("126")
        self.atspi.click(switch(True))
        self.wait_for_message("not authorized")
        switch(True)
        self.assertEqual(self.all_users_entries(), [{"Hide": False, "Path": program, "Extra": "kept"}, other])
        self.assertEqual(self.runs()[-1], self.command("disable", "--", program))

    def test_changes_asked_while_one_waits_for_authorization_run_in_turn(self):
        program = self.script("backup")
        self.box.write([{"Hide": False, "Path": program}], all_users=True)
        self.start_as_administrator()
        self.row("backup", "Login items for all users")
        switch = self.atspi.wait_for_one(self.frame, "the switch", name="Start minimized: backup")
        open(self.hold, "w").close()
        self.atspi.click(switch)
        wait_for(lambda: len(self.runs()) == 1, "the first change waiting for authorization")
        self.atspi.click(switch)
        self.atspi.click(self.button("Remove backup for all users"))
        self.assertEqual(len(self.runs()), 1)
        os.unlink(self.hold)
        wait_for(lambda: len(self.runs()) == 3, "the waiting changes run")
        self.assertEqual(self.runs(), [self.command("hide", "--", program), self.command("unhide", "--", program),
                                       self.command("remove-path", "--", program)])
        wait_for(lambda: self.all_users_entries() == [], "the entry removed from the all-users file")
        wait_for(lambda: self.atspi.find(self.frame, name="Start minimized: backup") == [], "the row gone")

    def test_an_empty_all_users_list_says_so_to_an_administrator(self):
        # An administrator sees the empty section, saying so, until an item
        # comes; anyone else is not shown an empty list at all.
        placeholder = "No login items for all users."
        self.box.write([], all_users=True)
        self.start_as_administrator()
        self.atspi.wait_for_one(self.frame, "the placeholder", role="label", name=placeholder)
        self.add_installed_application("Add Application for All Users…", "Example Backup")
        self.row("Example Backup", "Login items for all users")
        wait_for(lambda: not self.atspi.find(self.frame, role="label", name=placeholder), "the placeholder gone")
        self.window.terminate()
        self.window.wait(timeout=30)
        self.box.write([], all_users=True)
        self.start(popen={"preexec_fn": lambda: os.setgroups([])})
        self.atspi.wait_for_one(self.frame, "your list", role="list box", name="Your login items")
        self.assertEqual(self.atspi.find(self.frame, name=placeholder), [])
        self.assertEqual(self.atspi.find(self.frame, role="list box", name="Login items for all users"), [])

    def test_without_an_administrator_group_the_list_stays_read_only(self):
        self.box.write([{"Hide": False, "Path": self.script("backup")}], all_users=True)
        self.start(popen={"preexec_fn": lambda: os.setgroups([])})
        row = self.row("backup", "Login items for all users")
        self.assertEqual(self.atspi.find(row, role="push button"), [])
        self.assertEqual(self.atspi.find(self.frame, role="push button", contains="for all users"), [])
        self.assertFalse(os.path.exists(self.log))


class RootTest(unittest.TestCase):
    def test_the_window_refuses_to_run_as_root(self):
        env = {k: v for k, v in os.environ.items() if k != "LOGINITEMS_WINDOW_ALLOW_ROOT"}
        for value in (None, "0", ""):
            with self.subTest(value=value):
                if value is not None:
                    env["LOGINITEMS_WINDOW_ALLOW_ROOT"] = value
                result = subprocess.run([ARGS.window], env=env, capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertIn("loginitems-window: refusing to run as root", result.stderr)


def load_tests(loader, tests, pattern):
    """This file's own cases, not those AllUsersTest inherits."""
    suite = unittest.TestSuite()
    for case in (AllUsersTest, RootTest):
        suite.addTests(case(name) for name in sorted(vars(case)) if name.startswith("test_"))
    return suite


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--window", required=True)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--bindir", required=True)
    parser.add_argument("--catalogs", required=True)
    ARGS, rest = parser.parse_known_args()
    test_window.ARGS = ARGS
    if os.geteuid() != 0:
        sys.exit("test_all_users.py: runs as root, to start the window with other groups")
    unittest.main(argv=[sys.argv[0]] + rest)
