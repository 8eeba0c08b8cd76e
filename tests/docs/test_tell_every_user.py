#!/usr/bin/env python3
"""The administrator's walkthrough, docs/tell-every-user.md, done as the
page says, with everything installed by cmake --install: its commands are
read from the page and run (sudo dropped: the test is root; /opt/notices
moved into a temporary folder), its printed examples are compared with what
the commands print, and logins are run as real users (made with useradd)
under Xvfb and openbox, each pressing Return on the notice or leaving it
unconfirmed; status says which.

    test_tell_every_user.py --build BUILD --libdir LIBDIR --page docs/tell-every-user.md [unittest args]

LIBDIR is the build's library folder under the prefix (lib, or Debian's
lib/<triplet>), where it installs the bundle.
"""
import argparse
import datetime
import os
import plistlib
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from support.sandbox import machine_id
from support.notice import alert_windows, processes_running_from
from support.users import RealUsers
from support.xsession import XSession, wait_for

BUILD = None
LIBDIR = None
PAGE = None
PAGE_FOLDER = "/opt/notices"
NOTICE = PAGE_FOLDER + "/Maintenance.app"
DEADLINE = 120


def page_blocks(path):
    """The page's fenced blocks in order, as (language, text)."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return [(m.group(1), m.group(2)) for m in re.finditer(r"^```(\w*)\n(.*?)^```$", text, re.M | re.S)]


def shell_commands(blocks):
    """Each command of the page's sh blocks, continuation lines joined."""
    commands = []
    for language, text in blocks:
        if language == "sh":
            commands.extend(c.strip() for c in text.replace("\\\n", " ").split("\n") if c.strip())
    return commands


class Walkthrough(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="loginnotice-every-user-")
        self.addCleanup(shutil.rmtree, self.root, True)
        # Users other than root walk through it to their homes and the
        # installed programs.
        os.chmod(self.root, 0o755)
        self.prefix = os.path.join(self.root, "usr")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", self.prefix], check=True,
                       stdout=subprocess.DEVNULL)
        self.program = os.path.join(self.prefix, LIBDIR, "loginnotice", "LoginNotice.app", "Contents", "MacOS",
                                    "LoginNotice")
        self.folder = os.path.join(self.root, "notices")
        self.notice = self.folder + NOTICE[len(PAGE_FOLDER):]
        self.system = os.path.join(self.root, "etc")
        self.all_users_list = os.path.join(self.system, "preferences", "ByHost", "loginwindow.%s.plist" % machine_id())
        self.blocks = page_blocks(PAGE)
        self.commands = shell_commands(self.blocks)
        self.users = RealUsers(self.root)
        self.addCleanup(self.users.close)

    # What the page says, made to run here.

    def page_command(self, start):
        found = [c for c in self.commands if c.startswith(start)]
        self.assertEqual(len(found), 1, "the page has one command starting %r: %r" % (start, self.commands))
        return found[0]

    def words(self, command):
        words = shlex.split(command)
        if words[0] == "sudo":
            words = words[1:]
        words = [w.replace(PAGE_FOLDER, self.folder) for w in words]
        return [os.path.join(self.prefix, "bin", words[0])] + words[1:]

    def printed(self, start):
        """The page's example output of the command starting start ('$ '
        and the command on its first line), moved here."""
        for language, text in self.blocks:
            if language == "" and text.startswith("$ " + start):
                return text.split("\n", 1)[1].replace(PAGE_FOLDER, self.folder)
        self.fail("the page shows no output of %r" % start)

    def env(self, x, home=None):
        env = dict(x.env if x is not None else os.environ, XDG_CONFIG_DIRS=self.system, LANG="C.UTF-8",
                   PATH=os.path.join(self.prefix, "bin") + ":" + os.environ["PATH"],
                   LOGINNOTICE_PROGRAM=self.program)
        for name in ("XDG_CONFIG_HOME", "LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            env.pop(name, None)
        env["HOME"] = home or os.path.join(self.root, "root-home")
        return env

    def run_page(self, command, x=None, **kwargs):
        return subprocess.run(self.words(command), env=self.env(x), capture_output=True, text=True,
                              timeout=DEADLINE, **kwargs)

    # Users and their logins.

    def own_list(self, user):
        return os.path.join(user.home, ".config", "preferences", "loginwindow.plist")

    def as_user(self, user, words, x, output=None):
        """words run as user; with output (a file), what it prints goes
        there: what it starts inherits that and would hold a pipe open."""
        capture = {"capture_output": True} if output is None else {"stdout": output, "stderr": output}
        return subprocess.run(["setpriv", "--reuid=%d" % user.uid, "--regid=%d" % user.gid, "--clear-groups",
                               "--"] + words, env=self.env(x, user.home), cwd=user.home, text=True,
                              timeout=DEADLINE, stdin=subprocess.DEVNULL, **capture)

    def states(self, *users):
        """The page's status command: the state it prints for each of users."""
        result = self.run_page(self.page_command("sudo loginitems --all-users status"))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        lines = result.stdout.splitlines()
        self.assertRegex(lines[0], r"^%s \((current|withdrawn [-0-9: ]+)(, until [-0-9: ]+)?; delivery [0-9a-f-]{36}\)$"
                         % re.escape(self.notice))
        self.assertRegex(lines[-1], r"^Maintenance.app: \d+ [a-z ]+(, \d+ [a-z ]+)*$")
        # Every user of the machine is listed, those other tests are making
        # and damaging at the same moment too: only these users' lines count.
        found = {}
        names = {user.name for user in users}
        for line in lines[1:-1]:
            if line.split(" ")[2:3] and line.split(" ")[2] in names:
                match = re.match(r"^  (\S+) \((\d+)\): ([a-z ]+?)( \d{4}-\d\d-\d\d \d\d:\d\d)?$", line)
                self.assertTrue(match, line)
                found[match.group(1)] = match.group(3)
        return [found[user.name] for user in users]

    def login(self, user, x, shows, confirm=True, message="Maintenance on Friday"):
        """A login of user, as the desktop's autostart entry does it; when the
        notice shows (with message), its user presses Return (or, without
        confirm, logs out with it still open). The notice's program, or
        None."""
        loginitems = os.path.join(self.prefix, "bin", "loginitems")
        log = os.path.join(self.root, "login-%s.log" % user.name)
        with open(log, "w") as output:
            status = self.as_user(user, [loginitems, "launch"], x, output).returncode
        with open(log) as f:
            self.assertEqual((status, f.read()), (0, ""))
        if not shows:
            self.assertEqual(processes_running_from(self.prefix), [])
            self.assertEqual(alert_windows(x), [])
            return None
        alert = wait_for(lambda: (alert_windows(x) or [None])[0], "the notice of %s" % user.name, deadline=DEADLINE)
        self.assertEqual(x.window_name(alert), message)
        pid = int(x.run("xdotool", "getwindowpid", str(alert)).strip())
        exe = os.stat("/proc/%d/exe" % pid)
        self.assertEqual(os.stat("/proc/%d" % pid).st_uid, user.uid)
        if confirm:
            x.activate(alert)
            x.confirm(alert)
        else:
            os.kill(pid, signal.SIGTERM)
        wait_for(lambda: not processes_running_from(self.prefix), "the notice to exit", deadline=DEADLINE)
        return exe

    def listed(self, user):
        if not os.path.exists(self.own_list(user)):
            return []
        with open(self.own_list(user), "rb") as f:
            return [e["Path"] for e in plistlib.load(f).get("AutoLaunchedApplicationDictionary", [])]

    def test_every_user_sees_it_once(self):
        with XSession(window_manager=True) as x:
            # 1. Make the notice.
            self.assertEqual(self.page_command("sudo mkdir"), "sudo mkdir -p " + PAGE_FOLDER)
            os.mkdir(self.folder)
            made = self.run_page(self.page_command("sudo loginnotice-new " + NOTICE))
            self.assertEqual((made.returncode, made.stdout, made.stderr), (0, "", ""))
            self.assertEqual(os.readlink(os.path.join(self.notice, "Contents", "MacOS", "LoginNotice")), self.program)

            # 2. Check it: what the page shows.
            check = self.run_page(self.page_command("loginnotice-new --check"))
            shown = [text for language, text in self.blocks if language == "" and "no problems found" in text]
            self.assertEqual(len(shown), 1)
            self.assertEqual((check.returncode, check.stdout), (0, shown[0].replace(PAGE_FOLDER, self.folder)))

            # 3. Look at it, in German; no list is touched.
            preview = subprocess.Popen(self.words(self.page_command("loginnotice-new --preview")),
                                       env=self.env(x), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            window = x.wait_for_window_of_class("LoginNotice")
            self.assertEqual(x.window_name(window), "Wartung am Freitag")
            x.activate(window)
            x.confirm(window)
            out, err = preview.communicate(timeout=DEADLINE)
            self.assertEqual((preview.returncode, out, err), (0, "", ""))
            self.assertFalse(os.path.exists(self.system))
            self.assertFalse(os.path.exists(os.path.join(self.root, "root-home", ".config")))

            # Two users who exist when the notice is delivered.
            first, second = self.users.add("first"), self.users.add("second")

            # 4. Deliver it to every user: what the page says it says, and
            # the list is what the page shows.
            add = self.run_page(self.page_command("sudo loginitems --all-users add --each-user /opt"))
            said = [text for language, text in self.blocks if language == "" and text.startswith("loginitems: added")]
            self.assertEqual((add.returncode, add.stdout, add.stderr),
                             (0, "", said[0].replace(PAGE_FOLDER, self.folder)))
            listing = self.run_page("loginitems --all-users list")
            self.assertEqual((listing.returncode, listing.stdout), (0, self.printed("loginitems --all-users list")))

            # 5. What a user's next login does: what the page shows.
            dry_run = self.as_user(first, [os.path.join(self.prefix, "bin", "loginitems"), "launch", "--dry-run"], x)
            expected = self.printed("loginitems launch --dry-run").replace(
                "/home/alice/.config/preferences/loginwindow.plist", self.own_list(first)).replace(
                "/etc/xdg/preferences/ByHost/loginwindow.<machine id>.plist", self.all_users_list)
            self.assertEqual((dry_run.returncode, dry_run.stdout, dry_run.stderr), (0, expected, ""))
            self.assertFalse(os.path.exists(self.own_list(first)), "the dry run delivers nothing")

            # 6. Who has read it; then each logs in twice and sees it once.
            self.assertEqual(self.states(first, second), ["not delivered", "not delivered"])
            for user, after in ((first, ["confirmed", "not delivered"]), (second, ["confirmed", "confirmed"])):
                self.login(user, x, shows=True)
                self.assertEqual(self.listed(user), [], "confirmed, the notice leaves the user's list")
                self.assertEqual(self.states(first, second), after)
                self.login(user, x, shows=False)
                self.assertEqual(self.listed(user), [])

            # An upgrade replaces the installed program; a user created after
            # the delivery sees the notice at the first login, run by the
            # new program through the made bundle's link.
            upgraded = self.program + ".new"
            shutil.copyfile(self.program, upgraded)
            with open(upgraded, "ab") as f:
                f.write(b"\0upgraded")
            os.chmod(upgraded, 0o755)
            os.replace(upgraded, self.program)
            later = self.users.add("later")
            exe = self.login(later, x, shows=True)
            self.assertEqual((exe.st_dev, exe.st_ino), (os.stat(self.program).st_dev, os.stat(self.program).st_ino))
            self.login(later, x, shows=False)

            # A user who logs out without confirming it is shown as such.
            waiting = self.users.add("waiting")
            self.login(waiting, x, shows=True, confirm=False)
            self.assertEqual(self.states(first, waiting), ["confirmed", "delivered"])

            # Changing its texts, as the page does it: the user who has not
            # confirmed it sees the new ones at the next login; the one who
            # confirmed the old ones does not see it again.
            replace = self.run_page(self.page_command("sudo loginnotice-new --replace"))
            self.assertEqual((replace.returncode, replace.stdout, replace.stderr), (0, "", ""))
            self.assertEqual(sorted(os.listdir(self.folder)), ["Maintenance.app"], "the old notice is removed")
            self.login(waiting, x, shows=True, confirm=False, message="Maintenance moved to Saturday")
            self.login(first, x, shows=False)
            self.assertEqual(self.states(first, waiting), ["confirmed", "delivered"])

            # 7. End it by a date (moved here to a week from now), then
            # withdraw it: the user who had not confirmed it never sees it
            # again, and status says so.
            until = self.words(self.page_command("sudo loginitems --all-users add --each-user --until"))
            week = (datetime.datetime.now() + datetime.timedelta(days=7)).strftime("%Y-%m-%dT%H:%M")
            until[until.index("--until") + 1] = week
            moved = subprocess.run(until, env=self.env(x), capture_output=True, text=True, timeout=DEADLINE)
            self.assertEqual(moved.returncode, 0, moved.stderr)
            self.assertIn("\tUntil:            %s\n" % week.replace("T", " "), self.run_page("loginitems --all-users list").stdout)
            stop = self.run_page(self.page_command("sudo loginitems --all-users withdraw"))
            self.assertEqual((stop.returncode, stop.stdout), (0, ""))
            self.assertEqual(self.states(first, waiting), ["confirmed", "withdrawn"])
            self.login(waiting, x, shows=False)
            self.assertEqual(self.listed(waiting), [])
            self.assertEqual(self.states(first, waiting), ["confirmed", "withdrawn"])

            # Redelivered, everyone gets it once more.
            again = self.run_page(self.page_command("sudo loginitems --all-users redeliver"))
            self.assertEqual(again.returncode, 0, again.stderr)
            self.assertEqual(self.states(first, waiting), ["not delivered", "not delivered"])
            # and the user who had confirmed the old texts sees the new ones.
            self.login(first, x, shows=True, message="Maintenance moved to Saturday")
            self.assertEqual(self.states(first, waiting), ["confirmed", "not delivered"])

            # 8. Clean up: the message the page gives, and a user created
            # after that never gets it.
            stop = self.run_page(self.page_command("sudo loginitems --all-users remove-path"))
            self.assertEqual((stop.returncode, stop.stdout, stop.stderr),
                             (0, "", "loginitems: removed 1 entry with the path %s\n" % self.notice))
            with open(PAGE, encoding="utf-8") as f:
                self.assertIn("`loginitems: removed 1 entry with the path\n%s`" % NOTICE, f.read())
            late = self.users.add("late")
            self.login(late, x, shows=False)
            self.assertEqual(self.listed(late), [])

            # The all-users list, as the page's list says, in the place the
            # README names.
            self.assertTrue(os.path.exists(self.all_users_list))


def main():
    global BUILD, LIBDIR, PAGE
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--libdir", required=True)
    parser.add_argument("--page", required=True)
    args, rest = parser.parse_known_args()
    BUILD = os.path.abspath(args.build)
    LIBDIR = args.libdir.strip("/")
    PAGE = os.path.abspath(args.page)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
