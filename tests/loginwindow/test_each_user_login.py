#!/usr/bin/env python3
"""The all-users list's entries for each user, over real logins of real
users: root adds a notice with `--all-users add --each-user` in a temporary
XDG configuration, and `loginitems launch` runs as uid 65534, 65533 and
65532, each with a configuration folder of their own. Each user gets the
entry once, in their own list, and it starts from there until it is
removed. The notice stand-in is a root-owned bundle whose program counts
its starts per user."""

import argparse
import json
import os
import plistlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from support.sandbox import DEADLINE, KEY, machine_id

BINARY = None

USERS = (65534, 65533, 65532)
RECORD = "DeliveredLoginItems"

# Appends a line to a file named after the user, for each start.
PROGRAM = '#!/bin/sh\necho started >> "$LAUNCH_MARKERS/$(id -u)"\n'


class Logins:
    """A root-owned all-users configuration, a configuration folder per
    user, and the notice bundle."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="loginitems-each-user-")
        os.chmod(self.root, 0o755)
        self.etc = os.path.join(self.root, "etc")
        self.admin_home = os.path.join(self.root, "admin")
        self.markers = os.path.join(self.root, "markers")
        for folder in (self.etc, self.admin_home, self.markers):
            os.mkdir(folder)
        os.chmod(self.markers, 0o777)
        self.all_users = os.path.join(self.etc, "preferences", "ByHost", "loginwindow.%s.plist" % machine_id())
        self.read_line = "the all-users login-item list (%s) is read\n" % self.all_users
        self.notice = os.path.join(self.root, "Notice.app")
        os.makedirs(os.path.join(self.notice, "Contents", "MacOS"))
        with open(os.path.join(self.notice, "Contents", "Info.plist"), "wb") as f:
            plistlib.dump({"CFBundleExecutable": "Notice", "LoginNoticeOneTime": True}, f)
        # Its texts, so that it passes the notice maker's check.
        strings = os.path.join(self.notice, "Contents", "Resources", "en.lproj")
        os.makedirs(strings)
        with open(os.path.join(strings, "Localizable.strings"), "w") as f:
            f.write('"message" = "Maintenance";\n"explanation" = "On Friday.";\n')
        self.program = os.path.join(self.notice, "Contents", "MacOS", "Notice")
        with open(self.program, "w") as f:
            f.write(PROGRAM)
        os.chmod(self.program, 0o755)
        for uid in USERS:
            home = self.home(uid)
            os.mkdir(home)
            os.chown(home, uid, uid)
            os.chmod(home, 0o700)

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def home(self, uid):
        return os.path.join(self.root, "home-%d" % uid)

    def user_list(self, uid):
        return os.path.join(self.home(uid), "preferences", "loginwindow.plist")

    def env(self, home):
        env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_CONFIG_DIRS=self.etc, HOME=home,
                   LAUNCH_MARKERS=self.markers, LC_ALL="C.UTF-8")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def admin(self, *args):
        """The command as root, on the all-users list."""
        return subprocess.run([BINARY, "--all-users"] + list(args), env=self.env(self.admin_home),
                              capture_output=True, text=True, timeout=DEADLINE)

    def command(self, uid, args):
        return (["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups", "--", BINARY] + args)

    def run_as(self, uid, *args):
        """The command as the user; output in files, as a started item keeps
        them open."""
        out_path, err_path = (os.path.join(self.root, "%s-%d" % (name, uid)) for name in ("out", "err"))
        with open(out_path, "w") as out, open(err_path, "w") as err:
            status = subprocess.run(self.command(uid, list(args)), env=self.env(self.home(uid)), cwd=self.root,
                                    stdout=out, stderr=err, timeout=DEADLINE).returncode
        with open(out_path) as out, open(err_path) as err:
            return status, out.read(), err.read()

    def listed(self, uid):
        """The user's list and the ids its record holds, None where absent."""
        path = self.user_list(uid)
        if not os.path.exists(path):
            return None, None
        with open(path, "rb") as f:
            domain = plistlib.load(f)
        record = domain.get(RECORD)
        return domain.get(KEY), None if record is None else [r["DeliveryID"] for r in record]

    def starts(self, uid):
        try:
            with open(os.path.join(self.markers, str(uid))) as f:
                return f.read().count("\n")
        except FileNotFoundError:
            return 0

    def wait_for_starts(self, uid, count):
        end = time.monotonic() + DEADLINE
        while self.starts(uid) < count:
            if time.monotonic() > end:
                raise AssertionError("uid %d: the notice started %d times, not %d" % (uid, self.starts(uid), count))
            time.sleep(0.02)

    def files(self):
        """Every file under the configurations, with its bytes."""
        found = {}
        for top in [self.etc] + [self.home(uid) for uid in USERS]:
            for folder, _, names in os.walk(top):
                found[folder] = None
                for name in names:
                    with open(os.path.join(folder, name), "rb") as f:
                        found[os.path.join(folder, name)] = f.read()
        return found


class EachUserTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to log in as other users")
        self.logins = Logins()
        self.addCleanup(self.logins.close)

    def deliver_to_each_user(self):
        result = self.logins.admin("add", "--each-user", self.logins.notice)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, "", "loginitems: added %s for each user\n" % self.logins.notice))
        with open(self.logins.all_users, "rb") as f:
            return [e["DeliveryID"] for e in plistlib.load(f)[KEY]]

    def test_each_user_gets_it_once(self):
        logins, notice = self.logins, self.logins.notice
        first, second, third = USERS
        ids = []

        def add():
            ids.extend(self.deliver_to_each_user())

        def confirm(uid):
            # What the notice does once its user confirms it.
            removed = "loginitems: removed 1 entry with the path %s\n" % notice
            return lambda: self.assertEqual(logins.run_as(uid, "remove-path", notice), (0, "", removed))

        def withdraw():
            result = logins.admin("remove-path", notice)
            self.assertEqual((result.returncode, result.stderr),
                             (0, "loginitems: removed 1 entry with the path %s\n" % notice))

        deliver, record = "would deliver %s to your login-item list (%s)\n", (
            "would record %s as delivered; your login-item list (%s) holds it already\n")
        steps = [
            # (what, before the login, uid, what the dry run says it would
            #  deliver, started, the user's list after, ids recorded after)
            ("first login: delivered and started", add, first, deliver, True, [notice], lambda: ids[:1]),
            ("next login, not yet confirmed: started again from the user's own entry", None, first,
             None, True, [notice], lambda: ids[:1]),
            ("confirmed: the login after starts and delivers nothing", confirm(first), first,
             None, False, [], lambda: ids[:1]),
            ("a user without preferences yet gets it at the first login", None, second, deliver, True, [notice],
             lambda: ids[:1]),
            ("withdrawn by root: not delivered to a user who has not had it", withdraw, third,
             None, False, None, lambda: None),
            ("added again: delivered again, as a new entry", add, first, deliver, True, [notice], lambda: ids[:2]),
            ("and to the user who never had it", None, third, deliver, True, [notice], lambda: ids[1:2]),
            ("the user's entry is still there: recorded, started once, not listed twice", None, second,
             record, True, [notice], lambda: ids[:2]),
        ]
        starts = {uid: 0 for uid in USERS}
        for what, before, uid, delivered, started, listed, recorded in steps:
            with self.subTest(what):
                if before is not None:
                    before()
                files = logins.files()
                # The dry run names the all-users list it reads first.
                expected = logins.read_line
                expected += "" if delivered is None else delivered % (notice, logins.user_list(uid))
                if started:
                    expected += "%s: %s\n" % (notice, logins.program)
                self.assertEqual(logins.run_as(uid, "launch", "--dry-run"), (0, expected, ""))
                self.assertEqual(logins.files(), files, "the dry run changed a file")

                self.assertEqual(logins.run_as(uid, "launch"), (0, "", ""))
                entries, record = logins.listed(uid)
                self.assertEqual(None if entries is None else [e["Path"] for e in entries], listed)
                self.assertEqual(record, recorded())
                if entries:
                    # The delivered entry carries its delivery's id; one the
                    # user had already does not.
                    self.assertEqual([{k: v for k, v in e.items() if k != "DeliveryID"} for e in entries],
                                     [{"Hide": False, "Path": notice}])
                if started:
                    starts[uid] += 1
                    logins.wait_for_starts(uid, starts[uid])
                # What a login would start is what the dry run says; the
                # counts are those of the started ones.
                self.assertEqual(logins.starts(uid), starts[uid])

    def test_turned_off_it_is_delivered_to_nobody_until_turned_on(self):
        logins, notice = self.logins, self.logins.notice
        first, second, _ = USERS
        self.deliver_to_each_user()
        self.assertEqual(logins.run_as(second, "launch"), (0, "", ""))
        logins.wait_for_starts(second, 1)
        result = logins.admin("disable", notice)
        self.assertEqual((result.returncode, result.stderr),
                         (0, 'loginitems: turned off: set "Disabled" to true on 1 entry with the path %s\n' % notice))
        # status says so, and what it says of each user stays true.
        status = logins.admin("status", notice)
        self.assertEqual(status.returncode, 0, status.stderr)
        self.assertRegex(status.stdout.splitlines()[0],
                         r"^%s \(current, turned off; delivery [0-9a-f-]{36}\)$" % re.escape(notice))
        self.assertEqual([d["disabled"] for d in json.loads(logins.admin("status", "--json").stdout)["deliveries"]],
                         [True])
        deliver = "would deliver %s to your login-item list (%s)\n" % (notice, logins.user_list(first))
        steps = [
            # (what, before, uid, dry run, started, the user's list after)
            ("off: a user who has not had it gets nothing, and nothing is recorded", None, first, "", False, None),
            # Turning it off is no withdrawal: the copy delivered stays.
            ("a copy delivered before stays the user's own", None, second, "%s: %s\n" % (notice, logins.program),
             True, [notice]),
            ("on again: delivered at the next login", lambda: logins.admin("enable", notice), first,
             deliver + "%s: %s\n" % (notice, logins.program), True, [notice]),
        ]
        starts = {uid: 1 if uid == second else 0 for uid in USERS}
        for what, before, uid, dry_run, started, listed in steps:
            with self.subTest(what):
                if before is not None:
                    self.assertEqual(before().returncode, 0)
                self.assertEqual(logins.run_as(uid, "launch", "--dry-run"), (0, logins.read_line + dry_run, ""))
                self.assertEqual(logins.run_as(uid, "launch"), (0, "", ""))
                entries, _ = logins.listed(uid)
                self.assertEqual(None if entries is None else [e["Path"] for e in entries], listed)
                if started:
                    starts[uid] += 1
                    logins.wait_for_starts(uid, starts[uid])
                self.assertEqual(logins.starts(uid), starts[uid])
        self.assertEqual([d["disabled"] for d in json.loads(logins.admin("status", "--json").stdout)["deliveries"]],
                         [False])

    def test_a_list_others_can_change_delivers_nothing(self):
        logins = self.logins
        self.deliver_to_each_user()
        for name, change, culprit in [
            ("writable by others", lambda: os.chmod(logins.all_users, 0o666), "is writable by others"),
            ("owned by another user", lambda: os.chown(logins.all_users, USERS[1], USERS[1]),
             "is owned by uid %d, not root" % USERS[1]),
        ]:
            with self.subTest(name):
                change()
                line = ("loginitems: not starting the items of the all-users login-item list (%s): %s %s\n"
                        % (logins.all_users, logins.all_users, culprit))
                # The dry run still names the list it would read.
                self.assertEqual(logins.run_as(USERS[0], "launch", "--dry-run"), (1, logins.read_line, line))
                self.assertEqual(logins.run_as(USERS[0], "launch"), (1, "", line))
                self.assertEqual(logins.listed(USERS[0]), (None, None))
                os.chown(logins.all_users, 0, 0)
                os.chmod(logins.all_users, 0o644)

    def test_two_logins_at_once_deliver_one_entry(self):
        logins, uid = self.logins, USERS[0]
        for round in range(10):
            with self.subTest(round=round):
                shutil.rmtree(logins.home(uid))
                os.mkdir(logins.home(uid))
                os.chown(logins.home(uid), uid, uid)
                ids = self.deliver_to_each_user()
                runs = [subprocess.Popen(logins.command(uid, ["launch"]), env=logins.env(logins.home(uid)),
                                         cwd=logins.root, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                        for _ in range(2)]
                for run in runs:
                    _, err = run.communicate(timeout=DEADLINE)
                    self.assertEqual((run.returncode, err), (0, b""))
                entries, record = logins.listed(uid)
                self.assertEqual(entries, [{"Hide": False, "Path": logins.notice, "DeliveryID": ids[-1]}])
                self.assertEqual(record, ids[-1:])
                self.assertEqual(logins.admin("remove-path", logins.notice).returncode, 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    args, rest = parser.parse_known_args()
    global BINARY
    BINARY = os.path.abspath(args.binary)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
