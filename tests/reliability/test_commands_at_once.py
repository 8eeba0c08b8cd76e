#!/usr/bin/env python3
"""The loginitems command run by many processes at once, over plist files in
temporary XDG folders: no change is lost and every command succeeds. Also a
list another process keeps locked (the command gives up with that process's
pid and writes nothing) and root changing a user's list (the list stays the
user's)."""

import argparse
import concurrent.futures
import fcntl
import os
import plistlib
import shutil
import subprocess
import sys
import tempfile
import unittest

from support.sandbox import KEY, machine_id

BINARY = None
PROCESSES = 8
# Fewer under the sanitizers, where each process starts several times slower.
CHANGES_EACH = 50 // int(os.environ.get("LOGINNOTICE_STRESS_DIVISOR", "1"))
NOBODY = 65534


class Sandbox:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="loginitems-at-once-")
        self.home = os.path.join(self.root, "home")
        self.etc = os.path.join(self.root, "etc")
        os.mkdir(self.home)
        os.mkdir(self.etc)
        self.user_file = os.path.join(self.home, "preferences", "loginwindow.plist")
        self.all_file = os.path.join(self.etc, "preferences", "ByHost", "loginwindow.%s.plist" % machine_id())

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def file(self, all_users):
        return self.all_file if all_users else self.user_file

    def env(self):
        env = dict(os.environ)
        env.update(XDG_CONFIG_HOME=self.home, XDG_CONFIG_DIRS=self.etc, LC_ALL="C.UTF-8")
        return env

    def write(self, paths, all_users=False):
        path = self.file(all_users)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            plistlib.dump({KEY: [{"Hide": False, "Path": p} for p in paths]}, f)

    def paths(self, all_users=False):
        with open(self.file(all_users), "rb") as f:
            return [entry["Path"] for entry in plistlib.load(f).get(KEY, [])]

    def run(self, args, user=None):
        command = [BINARY] + args
        if user is not None:
            command = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups", "--"] + command
        return subprocess.run(command, env=self.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=60)


def path_of(process, change):
    return "/p%d/i%d" % (process, change)


class CommandsAtOnce(unittest.TestCase):
    def setUp(self):
        self.box = Sandbox()
        self.addCleanup(self.box.close)

    def run_at_once(self, args_for):
        """Runs PROCESSES sequences of CHANGES_EACH commands side by side;
        the failures as (args, status, stderr)."""
        def sequence(process):
            failures = []
            for change in range(CHANGES_EACH):
                args = args_for(process, change)
                result = self.box.run(args)
                if result.returncode != 0:
                    failures.append((args, result.returncode, result.stderr.decode()))
            return failures

        with concurrent.futures.ThreadPoolExecutor(PROCESSES) as pool:
            return [f for failures in pool.map(sequence, range(PROCESSES)) for f in failures]

    def scopes(self):
        scopes = [("your list", [], False)]
        if os.geteuid() == 0:
            scopes.append(("all-users list", ["--all-users"], True))
        return scopes

    def test_adds_at_once_are_all_kept(self):
        for name, option, all_users in self.scopes():
            with self.subTest(name):
                failures = self.run_at_once(lambda p, i: option + ["add", path_of(p, i)])
                self.assertEqual(failures, [])
                stored = self.box.paths(all_users)
                self.assertEqual(len(stored), PROCESSES * CHANGES_EACH)
                for p in range(PROCESSES):
                    mine = [s for s in stored if s.startswith("/p%d/" % p)]
                    self.assertEqual(mine, [path_of(p, i) for i in range(CHANGES_EACH)])

    def test_removes_at_once_are_all_kept(self):
        for name, option, all_users in self.scopes():
            with self.subTest(name):
                self.box.write([path_of(p, i) for i in range(CHANGES_EACH) for p in range(PROCESSES)], all_users)
                failures = self.run_at_once(lambda p, i: option + ["remove-path", path_of(p, i)])
                self.assertEqual(failures, [])
                self.assertEqual(self.box.paths(all_users), [])


class LockedAndOwned(unittest.TestCase):
    def setUp(self):
        self.box = Sandbox()
        self.addCleanup(self.box.close)

    def test_a_list_locked_by_another_process_fails_the_change_with_its_pid(self):
        self.box.write(["/a"])
        with open(self.box.user_file, "rb") as f:
            before = f.read()
        with open(self.box.user_file + ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            result = self.box.run(["add", "/x"])
        err = result.stderr.decode()
        self.assertEqual(result.returncode, 1, err)
        self.assertEqual(err, "loginitems: cannot add /x: saving your login-item list (%s) failed: "
                              "it is locked by another process (pid %d)\n" % (self.box.user_file, os.getpid()))
        with open(self.box.user_file, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.box.user_file))),
                         ["loginwindow.plist", "loginwindow.plist.lock"])

    def test_root_changing_a_users_list_leaves_it_the_users(self):
        # As `sudo -E loginitems add` does: root, with the user's XDG folder.
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run the command as another user")
        os.chmod(self.box.root, 0o755)
        for mode, expected in ((0o600, 0o600), (0o6777, 0o777)):
            with self.subTest(mode=oct(mode)):
                shutil.rmtree(os.path.join(self.box.home, "preferences"), ignore_errors=True)
                self.box.write(["/a"])
                for folder, _, files in os.walk(self.box.home):
                    for path in [folder] + [os.path.join(folder, name) for name in files]:
                        os.chown(path, NOBODY, NOBODY)
                os.chmod(self.box.user_file, mode)

                result = self.box.run(["add", "/x"])
                self.assertEqual(result.returncode, 0, result.stderr.decode())

                st = os.stat(self.box.user_file)
                self.assertEqual((st.st_uid, st.st_gid, st.st_mode & 0o7777), (NOBODY, NOBODY, expected))
                self.assertEqual(os.stat(self.box.user_file + ".lock").st_uid, NOBODY)
                result = self.box.run(["add", "/y"], user=NOBODY)
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertEqual(self.box.paths(), ["/a", "/x", "/y"])


def main():
    global BINARY
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    args, rest = parser.parse_known_args()
    BINARY = os.path.abspath(args.binary)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
