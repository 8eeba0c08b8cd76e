#!/usr/bin/env python3
"""The built Debian packages on this machine, as root: installed with
apt-get, their layout read back with dpkg -L, the installed programs run as a
user and a login would run them (the notice once, on a private X display,
through the autostart entry's Exec line), reinstalled over themselves with
the lists kept, then purged with nothing of them left.

The steps build on each other and run in order; the first failure stops the
rest, and the packages are purged in any case. Run by
scripts/package-test.sh, which builds the packages:

    test_packages.py DEB... [unittest args]
"""
import io
import os
import shlex
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

from support.xsession import XSession, wait_for

PACKAGES = ("loginitems", "loginnotice")
DEBS = []
AUTOSTART = "/etc/xdg/autostart/loginitems-launch.desktop"
ALL_USERS_FOLDERS = ("/etc/xdg/preferences", "/etc/xdg/preferences/ByHost")


def run(*command, check=True, text=True, **kwargs):
    result = subprocess.run(list(command), capture_output=True, text=text, timeout=600, **kwargs)
    if check and result.returncode != 0:
        raise AssertionError("%s exited %d: %s" % (shlex.join(command), result.returncode, result.stderr.strip()))
    return result


def apt(*args):
    run("apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=600", *args,
        env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def contents(deb):
    """Every path the package holds, as installed ("/usr/bin/x")."""
    tar = run("dpkg-deb", "--fsys-tarfile", deb, text=False).stdout
    with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
        return {os.path.normpath("/" + member.name) for member in archive.getmembers()} - {"/"}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def installed(package):
    status = run("dpkg-query", "-W", "-f", "${db:Status-Abbrev}", package, check=False).stdout
    return status[1:2] not in ("", "n")


def owner(path):
    return run("dpkg-query", "-S", path).stdout.split(":")[0]


def exec_words(entry):
    """The Exec line of a desktop entry, split as a desktop does: string
    escapes, then quoting, then %% for %."""
    with open(entry) as f:
        exec_line = next(line for line in f if line.startswith("Exec="))[len("Exec="):].rstrip("\n")
    return [word.replace("%%", "%") for word in shlex.split(exec_line.replace("\\\\", "\\"))]


class Packages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for package in PACKAGES:
            if installed(package):
                raise RuntimeError("%s is installed already; the test would purge it" % package)
        cls.contents = {run("dpkg-deb", "-f", deb, "Package").stdout.strip(): contents(deb) for deb in DEBS}
        cls.paths = set().union(*cls.contents.values())
        cls.existed = {path for path in cls.paths | set(ALL_USERS_FOLDERS) if os.path.lexists(path)}
        multiarch = run("dpkg-architecture", "-qDEB_HOST_MULTIARCH").stdout.strip()
        cls.bundle = "/usr/lib/%s/loginnotice/LoginNotice.app" % multiarch
        cls.executable = cls.bundle + "/Contents/MacOS/LoginNotice"
        cls.home = tempfile.mkdtemp(prefix="loginnotice-package-home-")
        cls.user_list = os.path.join(cls.home, ".config", "preferences", "loginwindow.plist")
        apt("install", "--no-install-recommends", *DEBS)

    @classmethod
    def tearDownClass(cls):
        if any(installed(package) for package in PACKAGES):
            apt("purge", *PACKAGES)
        shutil.rmtree(cls.home, True)

    def env(self, extra=None):
        """A user's login environment: the lists in their default places."""
        env = {name: value for name, value in os.environ.items()
               if not name.startswith(("XDG_", "LC_")) and name not in ("LANGUAGE", "DISPLAY", "WAYLAND_DISPLAY")}
        env.update(HOME=self.home, LANG="C.UTF-8", PATH="/usr/local/bin:/usr/bin:/bin")
        env.update(extra or {})
        return env

    def loginitems(self, *args):
        result = run("/usr/bin/loginitems", *args, check=False, env=self.env(), cwd=self.home)
        return result.returncode, result.stdout, result.stderr

    def all_users_lists(self):
        folder = ALL_USERS_FOLDERS[1]
        if not os.path.isdir(folder):
            return []
        return sorted(os.path.join(folder, name) for name in os.listdir(folder)
                      if name.startswith("loginwindow.") and name.endswith(".plist"))

    def test_1_layout(self):
        listed = {package: set(run("dpkg", "-L", package).stdout.split("\n")) - {"", "/."} for package in PACKAGES}
        self.assertEqual(listed, {package: self.contents[package] for package in PACKAGES})
        wanted = {
            "loginitems": ["/usr/bin/loginitems", AUTOSTART, "/usr/share/man/man1/loginitems.1.gz",
                           "/usr/share/bash-completion/completions/loginitems",
                           "/usr/share/doc/loginitems/copyright",
                           "/usr/share/polkit-1/actions/org.loginnotice.loginitems.policy",
                           # the Login Items window, its entry in the desktop's menus and its texts
                           "/usr/bin/loginitems-window", "/usr/share/man/man1/loginitems-window.1.gz",
                           "/usr/share/applications/loginitems-window.desktop",
                           "/usr/share/locale/de/LC_MESSAGES/loginitems-window.mo",
                           "/usr/share/locale/fr/LC_MESSAGES/loginitems-window.mo"],
            "loginnotice": ["/usr/bin/loginnotice", self.executable, self.bundle + "/Contents/Info.plist",
                            self.bundle + "/Contents/Resources/Regmain.ui",
                            self.bundle + "/Contents/Resources/en.lproj/Localizable.strings",
                            "/usr/share/man/man1/loginnotice.1.gz", "/usr/share/doc/loginnotice/copyright",
                            "/usr/share/applications/org.loginnotice.LoginNotice.desktop",
                            "/usr/bin/loginnotice-new", "/usr/share/man/man1/loginnotice-new.1.gz",
                            # the walkthrough the man pages point to
                            "/usr/share/doc/loginnotice/tell-every-user.md"],
        }
        for package, paths in wanted.items():
            for path in paths:
                with self.subTest(package=package, path=path):
                    self.assertIn(path, listed[package])
                    self.assertTrue(os.path.lexists(path))
        # Whatever the build installs for the login window goes with its
        # package.
        for path in listed["loginitems"] | listed["loginnotice"]:
            if path.startswith("/usr/libexec/loginitems/"):
                self.assertIn(path, listed["loginitems"])
        self.assertEqual(run("dpkg-query", "-W", "-f", "${Conffiles}", "loginitems").stdout.split()[0], AUTOSTART)
        self.assertEqual(os.path.realpath("/usr/bin/loginnotice"), self.executable)
        self.assertTrue(os.access(self.executable, os.X_OK))
        self.assertEqual(run("dpkg-query", "-W", "-f", "${Recommends}", "loginnotice").stdout, "loginitems")
        # The desktop starts what the entry names, which this package ships.
        self.assertEqual(owner(exec_words(AUTOSTART)[0]), "loginitems")

    def test_2_commands(self):
        self.assertEqual(self.loginitems("add", "/usr/bin/loginnotice"),
                         (0, "", "loginitems: added %s (the bundle of /usr/bin/loginnotice)\n" % self.bundle))
        self.assertEqual(self.loginitems("--all-users", "add", "/usr/bin/true"), (0, "", ""))
        self.assertEqual(self.loginitems("list"), (0, "LoginItem Index 0:\n"
                                                      "\tFull path to App: %s\n"
                                                      "\tHide Info:        false\n"
                                                      "\tExecutable Name:  LoginNotice.app\n" % self.bundle, ""))
        self.assertEqual(len(self.all_users_lists()), 1)
        status, out, err = self.loginitems("launch", "--dry-run")
        self.assertEqual((status, err), (0, ""))
        # The list it reads, the all-users item, then the user's: each on a
        # line of its own.
        lines = out.splitlines()
        self.assertEqual(lines[0], "the all-users login-item list (%s) is read" % self.all_users_lists()[0])
        self.assertEqual([line.split(":")[0] for line in lines[1:]], ["/usr/bin/true", self.bundle], out)
        self.assertIn(self.executable, lines[2])
        # A made notice runs the installed program.
        made = os.path.join(self.home, "Made.app")
        result = run("/usr/bin/loginnotice-new", made, "--message", "m", "--explanation", "e", check=False)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(os.readlink(os.path.join(made, "Contents", "MacOS", "LoginNotice")), self.executable)
        self.assertEqual(run("/usr/bin/loginnotice-new", "--check", self.bundle, check=False).returncode, 0)
        shutil.rmtree(made)

    def running_notices(self):
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if os.readlink("/proc/%s/exe" % pid) == self.executable:
                    found.append(int(pid))
            except OSError:
                pass
        return found

    def login(self, x):
        """Runs the autostart entry's Exec line as a desktop does at login,
        with its output in a file: what it starts inherits that output and
        would hold a pipe open."""
        log = os.path.join(self.home, "login.log")
        with open(log, "wb") as out:
            status = subprocess.run(exec_words(AUTOSTART), env=self.env({"DISPLAY": x.display, "NO_AT_BRIDGE": "1"}),
                                    cwd=self.home, stdout=out, stderr=subprocess.STDOUT, timeout=60).returncode
        with open(log) as f:
            return status, f.read()

    def test_3_notice_once_at_login(self):
        with XSession(window_manager=True) as x:
            self.assertEqual(self.login(x), (0, ""))
            pid = wait_for(lambda: (self.running_notices() or [None])[0], "LoginNotice to start")
            alert = wait_for(lambda: (x.visible_windows_of(pid) or [None])[0], "the alert")
            self.assertEqual(x.window_name(alert), "This is a one-time notice from LoginNotice.")
            x.activate(alert)
            x.confirm(alert)
            wait_for(lambda: not self.running_notices(), "LoginNotice to exit")
            self.assertEqual(self.loginitems("count"), (0, "The number of LoginItems is: 0\n", ""))

            # The next login starts the all-users item only.
            self.assertEqual(self.login(x), (0, ""))
            self.assertEqual(self.running_notices(), [])

    def test_4_reinstall_keeps_lists(self):
        self.assertEqual(self.loginitems("add", "--hide", "/opt/Notes.app")[0], 0)
        kept = [self.user_list] + self.all_users_lists()
        before = {path: read(path) for path in kept}
        apt("install", "--reinstall", "--no-install-recommends", *DEBS)
        self.assertEqual({path: read(path) for path in kept}, before)
        self.assertEqual(self.loginitems("count"), (0, "The number of LoginItems is: 1\n", ""))

    def test_5_purge_leaves_nothing(self):
        # Removed, not purged: the autostart entry is a conffile and stays,
        # and names the command it needs so that desktops skip it.
        apt("remove", "loginitems")
        self.assertFalse(os.path.lexists("/usr/bin/loginitems"))
        with open(AUTOSTART) as f:
            self.assertIn("TryExec=/usr/bin/loginitems\n", f.read())
        apt("purge", *PACKAGES)
        for package in PACKAGES:
            self.assertFalse(installed(package), package)
            self.assertEqual([name for name in os.listdir("/var/lib/dpkg/info") if name.startswith(package + ".")],
                             [], package)
        left = sorted(path for path in self.paths | set(ALL_USERS_FOLDERS)
                      if os.path.lexists(path) and path not in self.existed)
        self.assertEqual(left, [])
        self.assertEqual(self.all_users_lists(), [])
        # Home folders are the users' own: a user's list stays.
        self.assertTrue(os.path.isfile(self.user_list))


def main():
    argv = [sys.argv[0]]
    for arg in sys.argv[1:]:
        if arg.endswith(".deb"):
            DEBS.append(os.path.abspath(arg))
        else:
            argv.append(arg)
    unittest.main(argv=argv, verbosity=2, failfast=True)


if __name__ == "__main__":
    main()
