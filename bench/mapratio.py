#!/usr/bin/env python3
"""Times the notice against a bare GTK 3 dialog from start until the window
is mapped, in a server of its own, runs of the two alternating.

    mapratio.py BUILD_DIR x11|sway [--runs N] [--before OLD_LOGINNOTICE]

x11: Xvfb with openbox, the map seen by bench/mapwait (a MapNotify on the
root window). sway: a headless sway, the map seen as sway's "new" window
event on its IPC socket, matched by the process id. Both programs are
watched the same way, in a session bus of their own (GtkApplication
registers on it, as on a desktop). A third program, the bare dialog
showing the notice's texts and its caution icon, tells what the notice's
content costs apart from the program; two more, with only the texts and
only the icon, tell which part of it. Prints each program's median, its
ratio to the bare dialog's median, the median of its ratios to the bare
dialog round by round, and the raw times (ms); the first two rounds warm
the caches and are dropped. --before adds an earlier build's program (its
bundle's Contents/MacOS/LoginNotice) to the same alternation."""
import argparse
import json
import os
import re
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

NOBODY = 65534
WARMUP = 2


def notice_texts(build):
    """The notice's two texts in its development region."""
    path = os.path.join(build, "LoginNotice.app", "Contents", "Resources", "en.lproj", "Localizable.strings")
    with open(path, encoding="utf-8") as f:
        pairs = dict(re.findall(r'"(\w+)"\s*=\s*"((?:[^"\\]|\\.)*)"\s*;', f.read()))
    return [pairs["message"], pairs["explanation"]]


def programs(build, before):
    bare = os.path.join(build, "bench", "bare_dialog")
    found = [("LoginNotice", [os.path.join(build, "LoginNotice.app", "Contents", "MacOS", "LoginNotice")]),
             ("bare GTK 3 dialog", [bare]),
             ("bare dialog, the notice's texts and icon", [bare, "--icon"] + notice_texts(build)),
             ("bare dialog, the notice's texts", [bare] + notice_texts(build)),
             ("bare dialog, the caution icon", [bare, "--icon"])]
    if before:
        found.append(("LoginNotice before", [before]))
    return found


def wait_for(what, check, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = check()
        if found:
            return found
        time.sleep(0.05)
    sys.exit(f"mapratio: no {what} within {seconds} s")


def stop(process):
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()


class X11:
    """Xvfb and openbox; mapwait reports each map."""

    def __init__(self, build, env):
        self.mapwait = os.path.join(build, "bench", "mapwait")
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24",
                                        "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL,
                                       start_new_session=True)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            sys.exit("mapratio: Xvfb did not start")
        self.env = dict(env, DISPLAY=":" + number, GDK_BACKEND="x11")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        wait_for("window manager", lambda: b"window id #" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True).stdout)

    def time_map(self, command):
        out = subprocess.run([self.mapwait, "1"] + command, env=self.env, check=True, capture_output=True,
                             text=True).stdout
        return float(out.split()[0])

    def close(self):
        stop(self.wm)
        stop(self.server)


class Sway:
    """A headless sway (as nobody under root, which it refuses to run as);
    its IPC socket reports each new window with the client's process id."""

    MAGIC = b"i3-ipc"
    SUBSCRIBE = 2
    WINDOW_EVENT = 0x80000003

    def __init__(self, build, env):
        self.folder = tempfile.mkdtemp(prefix="loginnotice-bench-wl-")
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        command = ["sway", "-c", os.path.join(self.folder, "config")]
        with open(command[2], "w") as f:
            f.write("xwayland disable\noutput HEADLESS-1 resolution 1280x800\n")
        os.chmod(command[2], 0o644)
        if os.geteuid() == 0:
            os.chmod(self.folder, 0o755)
            os.chown(runtime, NOBODY, NOBODY)
            command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + command
        self.server = subprocess.Popen(command, env={"PATH": os.environ["PATH"], "XDG_RUNTIME_DIR": runtime,
                                                     "HOME": runtime, "WLR_BACKENDS": "headless",
                                                     "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"},
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       start_new_session=True)

        def named(prefix):
            if self.server.poll() is not None:
                sys.exit("mapratio: sway exited")
            return next((n for n in os.listdir(runtime) if n.startswith(prefix) and not n.endswith(".lock")), None)
        display = wait_for("Wayland socket", lambda: named("wayland-"))
        ipc = os.path.join(runtime, wait_for("sway IPC socket", lambda: named("sway-ipc.")))
        self.env = dict(env, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=display, GDK_BACKEND="wayland")
        self.env.pop("DISPLAY", None)
        self.ipc = socket.socket(socket.AF_UNIX)
        self.ipc.connect(ipc)
        self.send(self.SUBSCRIBE, json.dumps(["window"]))
        kind, reply = self.receive()
        if not reply.get("success"):
            sys.exit("mapratio: sway refused the window events")

    def send(self, kind, payload):
        data = payload.encode()
        self.ipc.sendall(self.MAGIC + struct.pack("=II", len(data), kind) + data)

    def exactly(self, n):
        data = b""
        while len(data) < n:
            chunk = self.ipc.recv(n - len(data))
            if not chunk:
                sys.exit("mapratio: sway closed its IPC socket")
            data += chunk
        return data

    def receive(self):
        header = self.exactly(len(self.MAGIC) + 8)
        length, kind = struct.unpack("=II", header[len(self.MAGIC):])
        return kind, json.loads(self.exactly(length))

    def time_map(self, command):
        start = time.monotonic()
        child = subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.ipc.settimeout(30)
        try:
            while True:
                kind, event = self.receive()
                if kind == self.WINDOW_EVENT and event.get("change") == "new" and \
                        event["container"].get("pid") == child.pid:
                    return (time.monotonic() - start) * 1000
        finally:
            child.terminate()
            child.wait()
            # The events of this run's teardown are read and dropped.
            self.ipc.settimeout(0.2)
            try:
                while True:
                    self.receive()
            except socket.timeout:
                pass

    def close(self):
        self.ipc.close()
        stop(self.server)
        shutil.rmtree(self.folder, ignore_errors=True)


def count_instructions(server, compared, server_name):
    """The instructions each program runs from start until its window is
    mapped, when it is ended: the work before the map, whatever the load.
    The second of two runs counts, the first warms the caches."""
    folder = tempfile.mkdtemp(prefix="loginnotice-bench-cg-")
    counts = {}
    try:
        for name, command in compared:
            for run in range(2):
                out = os.path.join(folder, f"callgrind.{len(counts)}.{run}")
                server.time_map(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + command)
                time.sleep(0.5)  # valgrind writes its file as the program ends
            with open(out) as f:
                counts[name] = next(int(line.split()[1]) for line in f
                                    if line.startswith(("summary:", "totals:")))
    finally:
        shutil.rmtree(folder)
    bare = counts["bare GTK 3 dialog"]
    print(f"{server_name}, instructions until the window is mapped:")
    for name, count in counts.items():
        print(f"  {name}: {count / 1e6:.1f} M, {count / bare:.2f}x the bare dialog")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("server", choices=["x11", "sway"])
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--before")
    parser.add_argument("--instructions", action="store_true",
                        help="count each program's instructions until the map instead (valgrind's callgrind)")
    args = parser.parse_args()
    if os.geteuid() == 0 and os.nice(0) == 0:
        # Ahead of other work on the machine (builds, as a rule), which
        # otherwise decides the figures; the servers and the bus inherit it.
        os.nice(-10)
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable] + sys.argv)
    empty = tempfile.mkdtemp(prefix="loginnotice-bench-")
    # No accessibility bridge: its bus costs both programs the same and
    # would only dilute the difference.
    env = dict(os.environ, XDG_CONFIG_HOME=empty, XDG_CONFIG_DIRS=empty + "/etc", NO_AT_BRIDGE="1")
    server = (X11 if args.server == "x11" else Sway)(args.build, env)
    compared = programs(args.build, args.before)
    if args.instructions:
        try:
            count_instructions(server, compared, args.server)
        finally:
            server.close()
            shutil.rmtree(empty)
        return
    times = {name: [] for name, _ in compared}
    try:
        for round_number in range(args.runs + WARMUP):
            # Alternating, so that a change in the machine's load falls on all.
            order = compared if round_number % 2 == 0 else list(reversed(compared))
            for name, command in order:
                ms = server.time_map(command)
                if round_number >= WARMUP:
                    times[name].append(ms)
                time.sleep(0.1)
    finally:
        server.close()
        shutil.rmtree(empty)
    medians = {name: statistics.median(values) for name, values in times.items()}
    bare = medians["bare GTK 3 dialog"]
    print(f"{args.server}, {args.runs} runs each, window mapped after start:")
    for name, median in medians.items():
        # Each round's own ratio too: a round's programs run within a second
        # of each other, under much the same load.
        paired = statistics.median(a / b for a, b in zip(times[name], times["bare GTK 3 dialog"]))
        print(f"  {name}: median {median:.1f} ms, {median / bare:.2f}x the bare dialog's median; "
              f"median of the rounds' ratios {paired:.2f}x")
    for name, values in times.items():
        print(f"  {name} (ms): " + " ".join(f"{v:.1f}" for v in values))


if __name__ == "__main__":
    main()
