#!/usr/bin/env python3
"""Two simulated logins on a private X display, with everything installed by
cmake --install: the desktop's autostart runs the installed entry's Exec
line; the launcher starts LoginNotice.app from the current user's list; the
alert shows; Return dismisses it; the list no longer holds the bundle; the
second login starts nothing. Once for each way of naming the bundle to
loginitems add.

    test_login_e2e.py --build BUILD [unittest args]
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

from support.sandbox import Lists
from support.notice import alert_windows, processes_running_from
from support.xsession import XSession, wait_for

BUILD = None
LIBDIR = None  # where the build installs the bundle's folder, under the prefix


def exec_words(entry):
    """The Exec line of a desktop entry, split as a desktop does: string
    escapes, then quoting, then %% for %."""
    with open(entry) as f:
        exec_line = next(line for line in f if line.startswith("Exec="))[len("Exec="):].rstrip("\n")
    exec_line = exec_line.replace("\\\\", "\\")
    return [word.replace("%%", "%") for word in shlex.split(exec_line)]


class LoginTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="loginnotice-login-")
        self.addCleanup(shutil.rmtree, self.root, True)
        # A prefix that needs quoting in the autostart entry.
        self.prefix = os.path.join(self.root, "install root's \"prefix\" 100%")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", self.prefix], check=True,
                       stdout=subprocess.DEVNULL)
        self.lists = Lists(self.root)
        self.bundle = os.path.join(self.prefix, LIBDIR, "loginnotice", "LoginNotice.app")
        self.loginitems = os.path.join(self.prefix, "bin", "loginitems")
        self.autostart = os.path.join(self.prefix, "etc", "xdg", "autostart", "loginitems-launch.desktop")

    def read_line(self):
        """The dry run's first line: the all-users list it reads."""
        return "the all-users login-item list (%s) is read\n" % self.lists.all_users

    def env(self, x=None):
        """The login's environment, on x's display or on none."""
        base = x.env if x is not None else {name: value for name, value in os.environ.items()
                                            if name not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env = dict(base, **self.lists.env())
        env["HOME"] = self.root
        for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            env.pop(name, None)
        env["LANG"] = "C.UTF-8"
        return env

    def run_logged(self, command, env):
        """Runs command with its output in a file: what it starts inherits
        that output and would hold a pipe open."""
        log = os.path.join(self.root, "login.log")
        with open(log, "wb") as out:
            status = subprocess.run(command, env=env, stdout=out, stderr=subprocess.STDOUT,
                                    timeout=60).returncode
        with open(log) as f:
            return status, f.read()

    def two_logins(self, listed, notice):
        """Lists the bundle as `listed` with loginitems add, then logs in
        twice: the notice shows at the first login only."""
        with XSession(window_manager=True) as x:
            env = self.env(x)
            status, output = self.run_logged([self.loginitems, "add", listed], env)
            # Stored as the bundle's real path, the path LoginNotice removes.
            self.assertEqual((status, output),
                             (0, "" if notice is None else "loginitems: added %s (%s %s)\n" % (self.bundle, notice, listed)))
            self.assertEqual(self.lists.paths(self.lists.user), [self.bundle])

            # What the desktop runs at login, checked the way a person would.
            words = exec_words(self.autostart)
            self.assertEqual(words, [self.loginitems, "launch"])
            status, output = self.run_logged([self.loginitems, "launch", "--dry-run"], env)
            self.assertEqual(status, 0, output)
            self.assertTrue(output.startswith(self.read_line()), output)
            output = output[len(self.read_line()):]
            self.assertTrue(output.startswith(self.bundle + ": ") and output.endswith("\n"), output)
            self.assertEqual(shlex.split(output[len(self.bundle) + 2:]),
                             [os.path.join(self.bundle, "Contents", "MacOS", "LoginNotice")])

            # First login.
            status, output = self.run_logged(words, env)
            self.assertEqual((status, output), (0, ""))
            alert = wait_for(lambda: (alert_windows(x) or [None])[0], "the alert")
            self.assertEqual(x.window_name(alert), "This is a one-time notice from LoginNotice.")
            x.activate(alert)
            x.confirm(alert)
            wait_for(lambda: self.lists.paths(self.lists.user) == [], "the bundle to leave the list")
            wait_for(lambda: not processes_running_from(self.prefix), "LoginNotice to exit")
            self.assertEqual(alert_windows(x), [])

            # Second login: nothing is listed, so nothing starts.
            status, output = self.run_logged([self.loginitems, "launch", "--dry-run"], env)
            self.assertEqual((status, output), (0, self.read_line()))
            status, output = self.run_logged(words, env)
            self.assertEqual((status, output), (0, ""))
            self.assertEqual(processes_running_from(self.prefix), [])
            self.assertEqual(self.lists.paths(self.lists.user), [])

            # The command hands the login over to the login window's own
            # program, installed under libexec; the command itself never
            # loads GIO.
            loginwindow = os.path.join(self.prefix, "libexec", "loginitems", "loginwindow")
            self.assertTrue(os.access(loginwindow, os.X_OK), loginwindow)
            needed = subprocess.run(["readelf", "-d", self.loginitems], check=True, capture_output=True,
                                    text=True).stdout
            self.assertNotIn("libgio", needed)
            self.assertIn("libgio", subprocess.run(["readelf", "-d", loginwindow], check=True,
                                                   capture_output=True, text=True).stdout)
            os.rename(loginwindow, loginwindow + ".away")
            status, output = self.run_logged(words, env)
            self.assertEqual((status, output), (1, "loginitems: cannot run the login window's program %s: "
                                                   "No such file or directory\n" % loginwindow))

    def test_the_autostart_entry_is_skipped_once_the_command_is_gone(self):
        """A package removed but not purged leaves the autostart entry (a
        conffile): its TryExec makes a desktop skip it. Judged by GLib's
        reader, as the login window reads any entry, under a prefix whose
        name needs quoting. (Not the setUp one: GLib looks for the program
        of an Exec line before it turns %% into %, so no GLib desktop starts
        an entry whose program's path holds a '%'.)"""
        prefix = os.path.join(self.root, "install root's \"prefix\"")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
        loginitems = os.path.join(prefix, "bin", "loginitems")
        loginwindow = os.path.join(prefix, "libexec", "loginitems", "loginwindow")
        autostart = os.path.join(prefix, "etc", "xdg", "autostart", "loginitems-launch.desktop")
        env = self.env()
        status, output = self.run_logged([loginitems, "add", autostart], env)
        self.assertEqual((status, output), (0, ""))
        status, output = self.run_logged([loginwindow, "--dry-run"], env)
        self.assertEqual(status, 0, output)
        self.assertTrue(output.startswith(self.read_line() + autostart + ": "), output)
        self.assertEqual(shlex.split(output[len(self.read_line() + autostart) + 2:]), [loginitems, "launch"])

        os.rename(loginitems, loginitems + ".away")
        status, output = self.run_logged([loginwindow, "--dry-run"], env)
        # Standard output and error share the log: their lines in any order.
        self.assertEqual((status, sorted(output.splitlines(True))), (1, sorted([
            self.read_line(), "loginwindow: skipped %s: its TryExec program %s is not installed\n"
            % (autostart, loginitems)])))

# Every way a person may name the installed notice to loginitems add; each
# must still show once. (name, the path typed, relative to the test folder,
# the prefix and the library folder under it ({libdir}, {libname} its last
# name: lib, or Debian's lib/<triplet>); how add describes the form it
# stored, or None)
LISTINGS = [
    ("as_installed", "{bundle}", None),
    ("trailing_slash", "{bundle}/", "the real path of"),  # what the bash completion gives
    ("dot_dot", "{libdir}/../{libname}/loginnotice/LoginNotice.app", "the real path of"),
    ("through_a_linked_folder", "{root}/apps/LoginNotice.app", "the real path of"),
    ("the_command_link", "{prefix}/bin/loginnotice", "the bundle of"),
]


def make_listing_test(typed, notice):
    def test(self):
        os.symlink(os.path.join(self.prefix, LIBDIR, "loginnotice"), os.path.join(self.root, "apps"))
        listed = typed.format(bundle=self.bundle, prefix=self.prefix, root=self.root,
                              libdir=os.path.join(self.prefix, LIBDIR), libname=os.path.basename(LIBDIR))
        self.two_logins(listed, notice)
    return test


for _name, _typed, _notice in LISTINGS:
    setattr(LoginTest, "test_two_logins_show_the_notice_once_" + _name, make_listing_test(_typed, _notice))


def main():
    global BUILD, LIBDIR
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--libdir", required=True)
    args, rest = parser.parse_known_args()
    BUILD = os.path.abspath(args.build)
    LIBDIR = args.libdir.strip("/")
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
