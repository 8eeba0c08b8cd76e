"""A private headless Wayland compositor for the tests: sway (read through
swaymsg) or mutter (read through its debug log).

Both refuse to run as root, so under root they run as nobody (uid 65534)
with a runtime folder of their own; the clients, which may be root, reach
them through that folder.
"""
import json
import os
import shutil
import signal
import subprocess
import tempfile

from support.xsession import wait_for

NOBODY = 65534

# Like a login: the terminal keeps the focus, the alert maps behind it
# (it is matched by its program name as it maps, then by its application id).
# Under Xwayland the alert is matched by its X11 class.
SWAY_CONFIG = """xwayland %s
output HEADLESS-1 resolution 1280x800
no_focus [app_id="^(LoginNotice|org\\.loginnotice\\.LoginNotice)$"]
no_focus [class="^(LoginNotice|Loginnotice|org\\.loginnotice\\.LoginNotice)$"]
"""


class WaylandError(Exception):
    pass


class WaylandSession:
    """compositor is "sway" or "mutter". With xwayland (sway only), sway
    starts Xwayland at once and x_env reaches it as an X display; Xwayland
    lets in only clients of the compositor's own user."""

    def __init__(self, compositor, xwayland=False):
        self.compositor = compositor
        self.folder = tempfile.mkdtemp(prefix="loginnotice-wl-")
        self.runtime = os.path.join(self.folder, "runtime")
        os.mkdir(self.runtime, 0o700)
        as_nobody = os.geteuid() == 0
        if as_nobody:
            os.chmod(self.folder, 0o755)
            os.chown(self.runtime, NOBODY, NOBODY)
        self.log_path = os.path.join(self.folder, compositor + ".log")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": self.runtime,
               "HOME": self.runtime}
        if compositor == "sway":
            config = os.path.join(self.folder, "sway.config")
            with open(config, "w") as f:
                f.write(SWAY_CONFIG % ("force" if xwayland else "disable"))
            os.chmod(config, 0o644)
            env.update(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
            command = ["sway", "-c", config]
        elif compositor == "mutter":
            # Its window operations in the log are all it tells of them.
            env["MUTTER_DEBUG"] = "window-ops"
            command = ["dbus-run-session", "--", "mutter", "--headless", "--wayland", "--no-x11",
                       "--virtual-monitor", "1280x800"]
        else:
            raise ValueError(compositor)
        if as_nobody:
            command = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"] + command
        self.log = open(self.log_path, "w")
        # A session of its own, so that closing ends the session bus too.
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        try:
            self.display = wait_for(self._socket, compositor + " to open its Wayland socket", 30)
            if compositor == "sway":
                self.ipc = wait_for(self._ipc_socket, "sway's IPC socket", 30)
        except Exception:
            self.close()
            raise
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.display,
                        GDK_BACKEND="wayland", NO_AT_BRIDGE="1")
        self.env.pop("DISPLAY", None)
        if compositor == "sway":
            self.env["SWAYSOCK"] = self.ipc
        if xwayland:
            try:
                self.x_env = dict(self.env, DISPLAY=self._x_display(), GDK_BACKEND="x11")
            except Exception:
                self.close()
                raise
            self.x_env.pop("WAYLAND_DISPLAY", None)

    def _check_running(self):
        if self.process.poll() is not None:
            raise WaylandError("%s exited (%d): %s" % (self.compositor, self.process.returncode, self.read_log()))

    def _socket(self):
        self._check_running()
        for name in sorted(os.listdir(self.runtime)):
            if name.startswith("wayland-") and not name.endswith(".lock"):
                return name
        return None

    def _x_display(self):
        """The X display of sway's Xwayland, as sway gives it to what it starts."""
        answer = os.path.join(self.runtime, "display")
        self.run("swaymsg", "exec", "printenv DISPLAY > %s.new && mv %s.new %s" % (answer, answer, answer))

        def read():
            self._check_running()
            if not os.path.exists(answer):
                return None
            with open(answer) as f:
                return f.read().strip()
        return wait_for(read, "sway's Xwayland display", 30)

    def _ipc_socket(self):
        self._check_running()
        for name in os.listdir(self.runtime):
            if name.startswith("sway-ipc."):
                return os.path.join(self.runtime, name)
        return None

    def read_log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def close(self):
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass
        # sway leaves behind the process that watches Xwayland.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def run(self, *args):
        result = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise WaylandError("%s failed: %s%s" % (" ".join(args), result.stdout, result.stderr))
        return result.stdout

    # ---- sway ----

    def nodes(self):
        """Every window of the tree, tiled or floating."""
        found = []

        def walk(node):
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(self.run("swaymsg", "-r", "-t", "get_tree")))
        return found

    def node_of(self, pid):
        for node in self.nodes():
            if node["pid"] == pid:
                return node
        return None

    def wait_for_node_of(self, process):
        def found():
            if process.poll() is not None:
                raise WaylandError("the program exited (%d) before showing a window" % process.returncode)
            return self.node_of(process.pid)
        return wait_for(found, "a window of process %d" % process.pid)

    def command(self, criteria, action):
        self.run("swaymsg", "%s %s" % (criteria, action))

    def screenshot(self, node, path):
        rect = node["rect"]
        margin = 8
        self.run("grim", "-g", "%d,%d %dx%d" % (rect["x"] - margin, rect["y"] - margin - node["deco_rect"]["height"],
                                                rect["width"] + 2 * margin,
                                                rect["height"] + node["deco_rect"]["height"] + 2 * margin), path)
