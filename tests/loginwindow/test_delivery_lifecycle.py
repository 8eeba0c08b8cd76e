#!/usr/bin/env python3
"""A delivery for each user followed, taken back and ended, over real users
(made with useradd) and real logins: `loginitems launch` run as each user on
a private X display with openbox, the built LoginNotice shown and confirmed
with Return or left open. `--all-users status` is asked after each step and
each state is reached for real: not delivered, delivered, confirmed,
withdrawn (by `withdraw`, and by an end date that has passed), unreadable.

    test_delivery_lifecycle.py --binary loginitems --bundle LoginNotice.app [unittest args]
"""

import argparse
import datetime
import json
import os
import plistlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from support.notice import alert_windows, processes_running_from
from support.sandbox import KEY, machine_id
from support.users import RealUsers
from support.xsession import XSession, wait_for

BINARY = None
BUNDLE = None
DEADLINE = 120


class Lifecycle(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to make users and log in as them")
        self.root = tempfile.mkdtemp(prefix="loginitems-lifecycle-")
        self.addCleanup(shutil.rmtree, self.root, True)
        os.chmod(self.root, 0o755)
        self.etc = os.path.join(self.root, "etc")
        self.admin_home = os.path.join(self.root, "admin")
        self.notices = os.path.join(self.root, "notices")
        homes = os.path.join(self.root, "homes")
        for folder in (self.etc, self.admin_home, self.notices, homes):
            os.mkdir(folder)
        self.users = RealUsers(homes)
        self.addCleanup(self.users.close)
        self.x = XSession(window_manager=True)
        self.addCleanup(self.x.close)

    def notice(self, name):
        """A copy of the built notice, root's, where every user can read it."""
        path = os.path.join(self.notices, name)
        shutil.copytree(BUNDLE, path, symlinks=False)
        return path

    def admin(self, *args):
        return subprocess.run([BINARY, "--all-users"] + list(args), capture_output=True, text=True,
                              timeout=DEADLINE, cwd=self.root,
                              env=dict(os.environ, XDG_CONFIG_DIRS=self.etc, HOME=self.admin_home,
                                       XDG_CONFIG_HOME=os.path.join(self.admin_home, ".config"), LC_ALL="C.UTF-8",
                                       TZ="UTC"))

    def status(self, *paths):
        """status --json, with only this test's users."""
        result = self.admin("status", "--json", *paths)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        document = json.loads(result.stdout)
        for delivery in document["deliveries"]:
            delivery["users"] = {u["name"][len(self.users.tag):]: u for u in delivery["users"]
                                 if u["name"].startswith(self.users.tag)}
        return document["deliveries"]

    def states(self, path):
        """Each of this test's users' state for the delivery of path."""
        found = [d for d in self.status(path) if d["path"] == path]
        self.assertEqual(len(found), 1)
        return {name: user["state"] for name, user in found[0]["users"].items()}

    def read_line(self):
        """The dry run's first line: the all-users list it reads."""
        listed = os.path.join(self.etc, "preferences", "ByHost", "loginwindow.%s.plist" % machine_id())
        return "the all-users login-item list (%s) is read\n" % listed

    def own_list(self, user):
        return os.path.join(user.home, ".config", "preferences", "loginwindow.plist")

    def listed(self, user):
        if not os.path.exists(self.own_list(user)):
            return []
        with open(self.own_list(user), "rb") as f:
            return [e["Path"] for e in plistlib.load(f).get(KEY, [])]

    def as_user(self, user, args, output):
        env = dict(self.x.env, XDG_CONFIG_DIRS=self.etc, HOME=user.home, LC_ALL="C.UTF-8")
        env.pop("XDG_CONFIG_HOME", None)
        return subprocess.run(["setpriv", "--reuid=%d" % user.uid, "--regid=%d" % user.gid, "--clear-groups", "--",
                               BINARY] + args, env=env, cwd=user.home, stdin=subprocess.DEVNULL, stdout=output,
                              stderr=output, timeout=DEADLINE)

    def login(self, user, then):
        """A login of user: the notice shows and is confirmed ("confirm") or
        left unconfirmed, closed as a logout would ("leave"); or nothing
        shows (None)."""
        log = os.path.join(self.root, "login.log")
        with open(log, "w") as output:
            status = self.as_user(user, ["launch"], output).returncode
        with open(log) as f:
            self.assertEqual((status, f.read()), (0, ""))
        if then is None:
            time.sleep(0.5)
            self.assertEqual(processes_running_from(self.notices), [])
            return
        window = wait_for(lambda: (alert_windows(self.x) or [None])[0], "the notice", deadline=DEADLINE)
        if then == "confirm":
            self.x.activate(window)
            self.x.confirm(window)
        else:
            for pid in processes_running_from(self.notices):
                os.kill(pid, signal.SIGTERM)
        wait_for(lambda: not processes_running_from(self.notices), "the notice to exit", deadline=DEADLINE)

    def assertRecent(self, stamp):
        at = datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)
        self.assertLess(abs((datetime.datetime.now(datetime.timezone.utc) - at).total_seconds()), 300, stamp)

    def test_a_delivery_followed_withdrawn_and_ended(self):
        alice, bob, carol, dave = (self.users.add(name) for name in ("alice", "bob", "carol", "dave"))
        # dave's list is damaged: his login would not read it either.
        os.makedirs(os.path.dirname(self.own_list(dave)))
        with open(self.own_list(dave), "w") as f:
            f.write("<plist><dict><key>")
        for folder, _, names in os.walk(os.path.join(dave.home, ".config")):
            os.chown(folder, dave.uid, dave.gid)
            for name in names:
                os.chown(os.path.join(folder, name), dave.uid, dave.gid)

        maintenance = self.notice("Maintenance.app")
        added = self.admin("add", "--each-user", maintenance)
        self.assertEqual((added.returncode, added.stderr),
                         (0, "loginitems: added %s for each user\n" % maintenance))
        delivery, = [d for d in self.status() if d["path"] == maintenance]
        self.assertEqual((delivery["name"], delivery["state"], delivery["until"], delivery["withdrawn"]),
                         ("Maintenance.app", "current", None, None))
        self.assertEqual(delivery["users"]["dave"]["state"], "unreadable")
        self.assertIn("it is damaged", delivery["users"]["dave"]["reason"])
        self.assertEqual(delivery["users"]["alice"], {"name": alice.name, "uid": alice.uid,
                                                      "state": "not delivered", "time": None, "reason": None})

        # alice confirms it; bob closes it unread; carol does not log in.
        self.login(alice, "confirm")
        self.assertEqual(self.listed(alice), [])
        self.login(bob, "leave")
        self.assertEqual(self.listed(bob), [maintenance])
        delivery, = self.status(maintenance)
        users = delivery["users"]
        self.assertEqual({n: u["state"] for n, u in users.items()},
                         {"alice": "confirmed", "bob": "delivered", "carol": "not delivered", "dave": "unreadable"})
        self.assertRecent(users["alice"]["time"])
        self.assertRecent(users["bob"]["time"])
        ours = {name: count for name, count in delivery["counts"].items()}
        self.assertGreaterEqual(ours["confirmed"], 1)
        # The text: a line per user and the summary.
        text = self.admin("status", "--user", bob.name, maintenance)
        self.assertEqual(text.returncode, 0, text.stderr)
        lines = text.stdout.splitlines()
        self.assertRegex(lines[0], r"^%s \(current; delivery [0-9a-f-]{36}\)$" % maintenance)
        self.assertRegex(lines[1], r"^  %s \(%d\): delivered \d{4}-\d\d-\d\d \d\d:\d\d$" % (bob.name, bob.uid))
        self.assertEqual(lines[2:], ["Maintenance.app: 1 delivered"])

        # Withdrawn: bob's next login takes it back, so he never sees it
        # again; alice's confirmation stays; carol never gets it.
        withdrawn = self.admin("withdraw", maintenance)
        self.assertEqual((withdrawn.returncode, withdrawn.stderr),
                         (0, "loginitems: withdrew %s: nobody gets it any more, and each user's next login takes "
                             "back the entry it delivered unless they confirmed it\n" % maintenance))
        self.assertEqual(self.states(maintenance),
                         {"alice": "confirmed", "bob": "withdrawn", "carol": "not delivered", "dave": "unreadable"})
        # His dry run says so, and starts nothing.
        log = os.path.join(self.root, "dry-run.log")
        with open(log, "w") as output:
            self.assertEqual(self.as_user(bob, ["launch", "--dry-run"], output).returncode, 0)
        with open(log) as f:
            self.assertEqual(f.read(), "%swould take back %s from your login-item list (%s)\n"
                             % (self.read_line(), maintenance, self.own_list(bob)))
        self.assertEqual(self.listed(bob), [maintenance], "the dry run changes nothing")
        self.login(bob, None)
        self.assertEqual(self.listed(bob), [])
        self.login(carol, None)
        delivery, = self.status(maintenance)
        self.assertEqual(delivery["state"], "withdrawn")
        self.assertRecent(delivery["withdrawn"])
        self.assertEqual(delivery["users"]["bob"]["state"], "withdrawn")
        self.assertRecent(delivery["users"]["bob"]["time"])
        self.assertEqual(delivery["users"]["carol"]["state"], "not delivered")
        listing = self.admin("list")
        self.assertIn("\tWithdrawn:        ", listing.stdout)

        # An end date that has passed does the same by itself.
        reminder = self.notice("Reminder.app")
        self.assertEqual(self.admin("add", "--each-user", reminder).returncode, 0)
        self.login(carol, "leave")
        self.assertEqual(self.states(reminder)["carol"], "delivered")
        ended = self.admin("add", "--each-user", "--until", "2020-01-01", reminder)
        self.assertEqual(ended.returncode, 0, ended.stderr)
        self.assertIn("loginitems: warning: 2020-01-01 00:00 has passed", ended.stderr)
        delivery, = self.status(reminder)
        self.assertEqual((delivery["state"], delivery["until"]), ("expired", "2020-01-01T00:00:00Z"))
        self.assertEqual(delivery["users"]["carol"]["state"], "withdrawn")
        self.login(carol, None)
        self.assertEqual(self.listed(carol), [])
        self.assertEqual(self.states(reminder)["carol"], "withdrawn")
        # Both stay listed, marked, until they are removed.
        self.assertEqual([d["path"] for d in self.status()], [maintenance, reminder])

        # Redelivered: a new delivery, which everyone gets again.
        before, = self.status(maintenance)
        again = self.admin("redeliver", maintenance)
        self.assertEqual((again.returncode, again.stderr),
                         (0, "loginitems: redelivering %s: every user gets it once more at their next login\n"
                          % maintenance))
        after, = self.status(maintenance)
        self.assertNotEqual(after["id"], before["id"])
        self.assertEqual(after["state"], "current")
        self.assertEqual({n: u["state"] for n, u in after["users"].items()},
                         {"alice": "not delivered", "bob": "not delivered", "carol": "not delivered",
                          "dave": "unreadable"})
        self.login(alice, "confirm")
        self.assertEqual(self.states(maintenance)["alice"], "confirmed")

        # Removed, nothing is left to ask about.
        self.assertEqual(self.admin("remove-path", maintenance, reminder).returncode, 0)
        missing = self.admin("status", maintenance)
        self.assertEqual(missing.returncode, 1)
        self.assertRegex(missing.stderr, r"^loginitems: no entry for each user in the all-users login-item list "
                                         r"\(.*\) has the path %s\n$" % maintenance)

    def test_ended_after_a_new_delivery_the_user_had_not_confirmed(self):
        """A delivery given a new id while the user still has the entry of
        the old one (redeliver, or remove-path and add again): its
        withdrawal or end date takes that entry back all the same."""
        alice = self.users.add("alice")
        withdrawn, expired, readded = (self.notice(name) for name in ("Withdrawn.app", "Expired.app", "Readded.app"))
        for path in (withdrawn, expired, readded):
            self.assertEqual(self.admin("add", "--each-user", path).returncode, 0)
        self.login(alice, "leave")
        self.assertEqual(self.listed(alice), [withdrawn, expired, readded])

        for args in (("redeliver", withdrawn, expired), ("remove-path", readded), ("add", "--each-user", readded)):
            result = self.admin(*args)
            self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual({path: self.states(path)["alice"] for path in (withdrawn, expired, readded)},
                         dict.fromkeys((withdrawn, expired, readded), "not delivered"))
        # Her list holds each path already: the new deliveries are recorded,
        # and she still has not confirmed any.
        self.login(alice, "leave")
        self.assertEqual(self.listed(alice), [withdrawn, expired, readded])
        self.assertEqual({path: self.states(path)["alice"] for path in (withdrawn, expired, readded)},
                         dict.fromkeys((withdrawn, expired, readded), "delivered"))

        for args in (("withdraw", withdrawn, readded), ("add", "--each-user", "--until", "2020-01-01", expired)):
            result = self.admin(*args)
            self.assertEqual(result.returncode, 0, result.stderr)
        # Her next login takes all three back, and none shows again.
        log = os.path.join(self.root, "dry-run.log")
        with open(log, "w") as output:
            self.assertEqual(self.as_user(alice, ["launch", "--dry-run"], output).returncode, 0)
        with open(log) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines, [self.read_line().rstrip("\n")] +
                         ["would take back %s from your login-item list (%s)" % (path, self.own_list(alice))
                          for path in (withdrawn, expired, readded)])
        self.login(alice, None)
        self.assertEqual(self.listed(alice), [])
        self.assertEqual({path: self.states(path)["alice"] for path in (withdrawn, expired, readded)},
                         dict.fromkeys((withdrawn, expired, readded), "withdrawn"))
        self.login(alice, None)

    def test_status_reads_each_users_files_as_that_user(self):
        """A user's links lead status only where the user's own login would
        read: another user's list, or a file only root may read, is
        unreadable, with the reason."""
        alice, eve, mallory = (self.users.add(name) for name in ("alice", "eve", "mallory"))
        maintenance = self.notice("Maintenance.app")
        self.assertEqual(self.admin("add", "--each-user", maintenance).returncode, 0)
        self.login(alice, "leave")
        os.chmod(alice.home, 0o755)
        for folder, _, _ in os.walk(os.path.join(alice.home, ".config")):
            os.chmod(folder, 0o755)
        os.chmod(self.own_list(alice), 0o644)
        # eve's configuration is alice's; mallory's list is /etc/shadow.
        os.symlink(os.path.join(alice.home, ".config"), os.path.join(eve.home, ".config"))
        os.lchown(os.path.join(eve.home, ".config"), eve.uid, eve.gid)
        os.makedirs(os.path.dirname(self.own_list(mallory)))
        os.symlink("/etc/shadow", self.own_list(mallory))
        for path in (os.path.join(mallory.home, ".config"), os.path.dirname(self.own_list(mallory)),
                     self.own_list(mallory)):
            os.lchown(path, mallory.uid, mallory.gid)
        delivery, = self.status(maintenance)
        users = delivery["users"]
        self.assertEqual(users["alice"]["state"], "delivered")
        self.assertEqual((users["eve"]["state"], users["mallory"]["state"]), ("unreadable", "unreadable"))
        self.assertIn("is owned by uid %d" % alice.uid, users["eve"]["reason"])
        self.assertIn("symbolic link", users["mallory"]["reason"])

    def test_status_is_for_root(self):
        alice = self.users.add("alice")
        with open(os.path.join(self.root, "out"), "w+") as output:
            status = self.as_user(alice, ["--all-users", "status"], output).returncode
            output.seek(0)
            self.assertEqual((status, output.read()),
                             (1, "loginitems: status needs root: it reads every user's own files; try sudo\n"))
        unknown = self.admin("status", "--user", self.users.tag + "nobody")
        self.assertEqual((unknown.returncode, unknown.stdout, unknown.stderr),
                         (1, "", "loginitems: no user is named %snobody\n" % self.users.tag))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--bundle", required=True)
    args, rest = parser.parse_known_args()
    global BINARY, BUNDLE
    BINARY = os.path.abspath(args.binary)
    BUNDLE = os.path.realpath(args.bundle)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
