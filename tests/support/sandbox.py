"""Temporary XDG configuration folders holding the two login-item lists
(the current user's and the all-users one), and the loginitems command run
over them. Each class takes what it runs (the command's path) as a
parameter.

    box = Sandbox(binary); box.write([...]); box.run(["list"]); box.close()
"""
import atexit
import json
import os
import plistlib
import resource
import shutil
import subprocess
import sys
import tempfile
import time

KEY = "AutoLaunchedApplicationDictionary"

DEADLINE = 60  # seconds, for anything a launch starts


def machine_id():
    """The host part of the all-users list's file name, as the preferences
    service works it out."""
    try:
        with open("/etc/machine-id") as f:
            line = f.readline().rstrip("\n").rstrip(" \r")
    except OSError:
        line = ""
    if line and line not in (".", "..") and "/" not in line:
        return line
    return os.uname().nodename or "localhost"


_ISO_8859_1 = None


def iso_8859_1_locale():
    """The environment for en_US.ISO-8859-1, built once with localedef in a
    private LOCPATH folder, so that the system's locales stay as they are."""
    global _ISO_8859_1
    if _ISO_8859_1 is None:
        folder = tempfile.mkdtemp(prefix="loginitems-locale-")
        atexit.register(shutil.rmtree, folder, ignore_errors=True)
        subprocess.run(["localedef", "-i", "en_US", "-f", "ISO-8859-1",
                        os.path.join(folder, "en_US.ISO-8859-1")], check=True, capture_output=True)
        _ISO_8859_1 = {"LOCPATH": folder, "LC_ALL": "en_US.ISO-8859-1"}
        charmap = subprocess.run(["locale", "charmap"], env=dict(os.environ, **_ISO_8859_1),
                                 capture_output=True, text=True, check=True).stdout
        assert charmap == "ISO-8859-1\n", charmap
    return dict(_ISO_8859_1)


_UTF8_LOCALES = {}


def utf8_locale(name):
    """The environment for the UTF-8 locale name (such as "de_DE"), built
    once with localedef in a private LOCPATH folder."""
    if name not in _UTF8_LOCALES:
        folder = tempfile.mkdtemp(prefix="loginitems-locale-")
        atexit.register(shutil.rmtree, folder, ignore_errors=True)
        subprocess.run(["localedef", "-i", name, "-f", "UTF-8", os.path.join(folder, name + ".UTF-8")],
                       check=True, capture_output=True)
        _UTF8_LOCALES[name] = {"LOCPATH": folder, "LC_ALL": name + ".UTF-8"}
    return dict(_UTF8_LOCALES[name])


class Sandbox:
    """Fresh XDG folders: home/ for the current user, etc/ for all users; run
    runs the loginitems command at binary over them."""

    def __init__(self, binary):
        self.binary = binary
        self.root = tempfile.mkdtemp(prefix="loginitems-test-")
        self.home = os.path.join(self.root, "home")
        self.etc = os.path.join(self.root, "etc")
        self.work = os.path.join(self.root, "work")
        for folder in (self.home, self.etc, self.work):
            os.mkdir(folder)
        self.user_file = os.path.join(self.home, "preferences", "loginwindow.plist")
        self.all_file = os.path.join(self.etc, "preferences", "ByHost",
                                     "loginwindow.%s.plist" % machine_id())

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def env(self):
        env = dict(os.environ)
        env["XDG_CONFIG_HOME"] = self.home
        env["XDG_CONFIG_DIRS"] = self.etc
        env["LC_ALL"] = "C.UTF-8"
        return env

    def write(self, entries, all_users=False, value=None, fmt=plistlib.FMT_XML):
        """Stores entries (a list) or, with value, any value under the key."""
        path = self.all_file if all_users else self.user_file
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            plistlib.dump({KEY: entries if value is None else value}, f, fmt=fmt, sort_keys=False)

    def read(self, all_users=False):
        """The stored list, None when nothing is stored, or the file's kind
        when it is not a file."""
        path = self.all_file if all_users else self.user_file
        if not os.path.exists(path):
            return None
        if not os.path.isfile(path):
            return "not a file"
        with open(path, "rb") as f:
            return plistlib.load(f).get(KEY)

    def run(self, args, cwd=None, stdout=subprocess.PIPE, user=None, env=None):
        command = [self.binary] + [a if isinstance(a, bytes) else a.encode() for a in args]
        if user is not None:
            command = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user,
                       "--clear-groups", "--"] + command
        return subprocess.run(command, env=dict(self.env(), **(env or {})), cwd=cwd or self.work,
                              stdout=stdout, stderr=subprocess.PIPE, timeout=60)


# Records its words, session, standard input, folder and open descriptors.
RECORDER = """#!%(python)s
import json, os, sys
TAG = %(tag)r
fds = sorted(int(name) for name in os.listdir("/proc/self/fd"))
# A script is started from the descriptor it was checked through, and its
# interpreter is handed that descriptor's name: the file behind it is what
# argv[0] would have named.
argv = list(sys.argv)
if argv[0].startswith("/dev/fd/"):
    argv[0] = os.readlink("/proc/self/fd/" + argv[0][len("/dev/fd/"):])
record = {"argv": argv, "ran_as": sys.argv[0], "pid": os.getpid(), "sid": os.getsid(0), "cwd": os.getcwd(),
          "stdin": os.readlink("/proc/self/fd/0"), "fds": fds,
          "ids": [os.environ.get(name) for name in ("DESKTOP_AUTOSTART_ID", "DESKTOP_STARTUP_ID",
                                                    "GIO_LAUNCHED_DESKTOP_FILE", "GIO_LAUNCHED_DESKTOP_FILE_PID")],
          "markers": os.environ.get("LAUNCH_MARKERS")}
marker = os.path.join(os.environ["LAUNCH_MARKERS"], TAG)
with open(marker + ".tmp", "w") as f:
    json.dump(record, f)
os.rename(marker + ".tmp", marker)
"""


class LaunchBox(Sandbox):
    """A Sandbox for loginitems launch: a home, a PATH folder, and items
    that record how they were started."""

    def __init__(self, binary):
        super().__init__(binary)
        self.user_home = os.path.join(self.root, "user-home")
        self.markers = os.path.join(self.root, "markers")
        self.items = os.path.join(self.root, "items")
        self.bin = os.path.join(self.root, "bin")
        self.python = sys.executable  # what the recorders run with
        for folder in (self.user_home, self.markers, self.items, self.bin):
            os.mkdir(folder)

    def env(self):
        env = super().env()
        env["HOME"] = self.user_home
        env["LAUNCH_MARKERS"] = self.markers
        env["PATH"] = self.bin + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def recorder(self, path, tag, mode=0o755):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(RECORDER % {"python": self.python, "tag": tag})
        os.chmod(path, mode)
        return path

    def bundle(self, name, tag, executable="Main"):
        app = os.path.join(self.items, name)
        os.makedirs(os.path.join(app, "Contents", "MacOS"))
        with open(os.path.join(app, "Contents", "Info.plist"), "wb") as f:
            plistlib.dump({"CFBundleExecutable": executable, "CFBundleIdentifier": "org.example." + tag}, f)
        self.recorder(os.path.join(app, "Contents", "MacOS", executable), tag)
        return app

    def desktop(self, name, lines):
        path = os.path.join(self.items, name)
        with open(path, "w") as f:
            f.write("[Desktop Entry]\n" + "".join(line + "\n" for line in lines))
        return path

    def launch(self, *args, extra_fd=None, env=None, user=None, limit_files=None):
        """Runs the launcher with its output in files, not pipes: started
        items keep standard output and error, and a pipe would stay open.
        With user, as that uid; with limit_files, under that many open
        files. A dry run over the box's own folders must begin by naming
        the box's all-users list as the one it reads; that line is checked
        here and left out of what is returned. With XDG_CONFIG_DIRS in
        env, the output is returned whole, for the caller to check."""
        out_path, err_path = os.path.join(self.root, "out"), os.path.join(self.root, "err")
        command = [self.binary, "launch"] + list(args)
        if user is not None:
            command = ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups", "--"] + command

        def limit():
            if limit_files is not None:
                resource.setrlimit(resource.RLIMIT_NOFILE, (limit_files, limit_files))

        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            result = subprocess.run(command, env=dict(self.env(), **(env or {})),
                                    cwd=self.work, stdout=out, stderr=err, timeout=DEADLINE,
                                    pass_fds=[extra_fd] if extra_fd is not None else [],
                                    preexec_fn=limit if limit_files is not None else None)
        with open(out_path) as out, open(err_path) as err:
            status, output, errors = result.returncode, out.read(), err.read()
        if "--dry-run" in args and "XDG_CONFIG_DIRS" not in (env or {}):
            named = "the all-users login-item list (%s) is read\n" % self.all_file
            if not output.startswith(named):
                raise AssertionError("the dry run does not begin with %r:\n%s%s" % (named, output, errors))
            output = output[len(named):]
        return status, output, errors

    def record(self, tag):
        """What the item with tag recorded, once it has."""
        marker = os.path.join(self.markers, tag)
        end = time.monotonic() + DEADLINE
        while not os.path.exists(marker):
            if time.monotonic() > end:
                raise AssertionError("the item %r never started" % tag)
            time.sleep(0.02)
        with open(marker) as f:
            return json.load(f)

    def started(self):
        return sorted(name for name in os.listdir(self.markers) if not name.endswith(".tmp"))


class Lists:
    """The two login-item lists in a temporary XDG configuration under root,
    for the tests that run the programs as a login does."""

    def __init__(self, root):
        self.home = os.path.join(root, "home")
        self.system = os.path.join(root, "etc")
        self.user = os.path.join(self.home, "preferences", "loginwindow.plist")
        self.all_users = os.path.join(self.system, "preferences", "ByHost",
                                      "loginwindow.%s.plist" % machine_id())

    def env(self):
        return {"XDG_CONFIG_HOME": self.home, "XDG_CONFIG_DIRS": self.system}

    @staticmethod
    def write(path, paths):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        entries = [{"Hide": False, "Path": p} for p in paths]
        with open(path, "wb") as f:
            plistlib.dump({KEY: entries}, f)

    def run_as(self, uid, command):
        """command as uid, the owner of the current user's configuration
        from now on, as a login of that user would find it."""
        for folder, _, files in os.walk(self.home):
            os.chown(folder, uid, uid)
            for name in files:
                os.chown(os.path.join(folder, name), uid, uid)
        return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups", "--"] + command

    @staticmethod
    def paths(path):
        with open(path, "rb") as f:
            return [e.get("Path") for e in plistlib.load(f)[KEY]]

    @staticmethod
    def raw(path):
        with open(path, "rb") as f:
            return f.read()
