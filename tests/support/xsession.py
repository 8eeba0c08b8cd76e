#!/usr/bin/env python3
"""A private X display for the tests and the demo: Xvfb on a free display
number, optionally with the openbox window manager, and helpers that drive
windows with xdotool and read their properties with xprop.

As a command (as ctest runs the GoogleTest programs that need a display),
runs a program inside a fresh display:
    xsession.py [--wm] [--without-extension NAME]... -- program args...
"""
import os
import subprocess
import sys
import tempfile
import time

# Openbox as a desktop would run it, except that by default new windows do
# not take the focus: the window that has it keeps it until the test moves
# it. With focus_new, new windows take it as most desktops give it.
OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>%s</focusNew><followMouse>no</followMouse></focus>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
    <keybind key="A-Tab"><action name="NextWindow"><dialog>none</dialog></action></keybind>
  </keyboard>
</openbox_config>
"""

DEADLINE_SECONDS = 60


class XError(Exception):
    pass


def wait_for(predicate, what, deadline=DEADLINE_SECONDS):
    """Polls predicate until it returns a true value, which it returns."""
    end = time.monotonic() + deadline
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise XError("gave up waiting for " + what)
        time.sleep(0.05)


class XSession:
    def __init__(self, window_manager=True, width=1024, height=768, without_extensions=(), focus_new=False):
        self.folder = tempfile.mkdtemp(prefix="loginnotice-x-")
        self.processes = []
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp", "-noreset"] + [a for name in without_extensions for a in ("-extension", name)],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.processes.append(xvfb)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    self.close()
                    raise XError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        # A private display has no accessibility bus; without this GTK may
        # warn about it on standard error, which the tests read.
        self.env["NO_AT_BRIDGE"] = "1"
        if window_manager:
            config = os.path.join(self.folder, "rc.xml")
            with open(config, "w") as f:
                f.write(OPENBOX_CONFIG % ("yes" if focus_new else "no"))
            self.processes.append(subprocess.Popen(
                ["openbox", "--config-file", config], env=self.env,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            # Openbox publishes its client list last in its start-up; a
            # window mapped before then may never be managed.
            wait_for(lambda: "_NET_CLIENT_LIST(WINDOW)" in self.xprop("-root", "_NET_CLIENT_LIST"),
                     "the window manager")

    def close(self):
        for p in reversed(self.processes):
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        subprocess.run(["rm", "-rf", self.folder])

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def run(self, *args, check=True):
        result = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=60)
        if check and result.returncode != 0:
            raise XError("%s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def xprop(self, *args):
        return self.run("xprop", *args, check=False)

    def visible_windows_of(self, pid):
        out = self.run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False)
        return [int(w) for w in out.split()]

    def wait_for_window_of(self, process):
        def found():
            if process.poll() is not None:
                raise XError("the program exited (%d) before showing a window" % process.returncode)
            windows = self.visible_windows_of(process.pid)
            return windows[0] if windows else None
        return wait_for(found, "a window of process %d" % process.pid)

    def wait_for_window_of_class(self, instance_name):
        """For programs that do not name their process on their windows."""
        def found():
            out = self.run("xdotool", "search", "--onlyvisible", "--classname", "^%s$" % instance_name,
                           check=False)
            return int(out.split()[0]) if out.split() else None
        return wait_for(found, "a window of class " + instance_name)

    def window_name(self, window):
        return self.run("xdotool", "getwindowname", str(window)).rstrip("\n")

    def urgent(self, window):
        return "urgency hint bit is set" in self.xprop("-id", str(window), "WM_HINTS")

    def demands_attention(self, window):
        return "_NET_WM_STATE_DEMANDS_ATTENTION" in self.xprop("-id", str(window), "_NET_WM_STATE")

    def active_window(self):
        out = self.run("xdotool", "getactivewindow", check=False).strip()
        return int(out) if out else None

    def activate(self, window):
        """Brings window to the front with the keyboard focus, as a click would."""
        self.run("xdotool", "windowactivate", str(window))
        wait_for(lambda: self.active_window() == window, "window %d to become active" % window)

    def key(self, name):
        # XTEST events go to the focused window; GTK ignores synthetic ones.
        self.run("xdotool", "key", name)

    def confirm(self, window, key="Return"):
        """Presses key on window, once active, until the window is gone: for
        a moment after it becomes active the alert takes keys as typing
        meant for the window before."""
        for _ in range(60):
            self.key(key)
            try:
                wait_for(lambda: not self.is_viewable(window), "window %d to take %s" % (window, key), deadline=1)
                return
            except XError:
                pass
        raise XError("window %d never took %s" % (window, key))

    def is_viewable(self, window):
        return "IsViewable" in self.run("xwininfo", "-id", str(window), check=False)

    def screenshot(self, path):
        self.run("import", "-window", "root", path)


USAGE = "usage: xsession.py [--wm] [--without-extension NAME]... -- program args..."


def main(argv):
    window_manager = False
    without = []
    while argv and argv[0] != "--":
        if argv[0] == "--wm":
            window_manager = True
        elif argv[0] == "--without-extension" and len(argv) > 1:
            without.append(argv[1])
            argv = argv[1:]
        else:
            sys.exit(USAGE)
        argv = argv[1:]
    if len(argv) < 2:
        sys.exit(USAGE)
    with XSession(window_manager=window_manager, without_extensions=without) as x:
        return subprocess.run(argv[1:], env=x.env).returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
