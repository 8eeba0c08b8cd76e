"""A private session D-Bus with the accessibility bus on it, for tests that
drive a GTK window the way a screen reader does (AT-SPI through pyatspi).

pyatspi finds the buses through the environment of the process that imports
it, so start() sets DBUS_SESSION_BUS_ADDRESS and DISPLAY in os.environ and
only then imports it; the programs under test get env().
"""
import os
import subprocess

from support.xsession import wait_for  # the tests take it from here too


class AtspiError(Exception):
    pass


class AtspiSession:
    def __init__(self, display):
        self.processes = []
        read_end, write_end = os.pipe()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                "--print-address=%d" % write_end],
                               pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.processes.append(bus)
        with os.fdopen(read_end, "rb") as pipe:
            address = pipe.readline().decode().strip()
        if not address:
            self.close()
            raise AtspiError("dbus-daemon did not start")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
        os.environ["DISPLAY"] = display
        os.environ.pop("NO_AT_BRIDGE", None)
        self.processes.append(subprocess.Popen(
            ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        import pyatspi  # only now: it connects to the buses named above
        self.pyatspi = pyatspi
        wait_for(self._registry_answers, "the accessibility registry")

    def _registry_answers(self):
        try:
            self.pyatspi.Registry.getDesktop(0).childCount
            return True
        except Exception:
            return False

    def env(self, base):
        env = dict(base)
        env["DBUS_SESSION_BUS_ADDRESS"] = os.environ["DBUS_SESSION_BUS_ADDRESS"]
        env.pop("NO_AT_BRIDGE", None)
        env["GTK_MODULES"] = "gail:atk-bridge"
        return env

    def close(self):
        for p in reversed(self.processes):
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    def application(self, pid):
        """The accessible application of process pid, once it is there."""
        def found():
            desktop = self.pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == pid:
                        return app
                except Exception:
                    continue
            return None
        return wait_for(found, "the accessible application of process %d" % pid)

    def find(self, root, role=None, name=None, contains=None, showing=True):
        """Every descendant of root with that role name and name (exact, or
        holding contains); only those showing, unless told otherwise."""
        pyatspi = self.pyatspi

        def matches(node):
            try:
                if role is not None and node.getRoleName() != role:
                    return False
                if name is not None and node.name != name:
                    return False
                if contains is not None and contains not in (node.name or ""):
                    return False
                return not showing or node.getState().contains(pyatspi.STATE_SHOWING)
            except Exception:
                return False
        found = []

        # A window rebuilds its rows while it is walked: a child that is gone
        # by the time it is asked for is skipped, not an error.
        def walk(node):
            try:
                children = [node.getChildAtIndex(i) for i in range(node.childCount)]
            except Exception:
                return
            for child in children:
                if child is None:
                    continue
                if matches(child):
                    found.append(child)
                walk(child)
        walk(root)
        return found

    def wait_for_one(self, root, what, **criteria):
        return wait_for(lambda: (self.find(root, **criteria) or [None])[0], what)

    def texts(self, root):
        """The text of every label showing under root."""
        out = []
        for label in self.find(root, role="label"):
            try:
                out.append(label.name)
            except Exception:
                continue  # gone while read, as in find
        return out

    def click(self, node):
        """Runs node's first action (a button's click, a switch's toggle)."""
        action = node.queryAction()
        if action.nActions < 1:
            raise AtspiError("%s has no action" % node.name)
        action.doAction(0)

    def listen(self, *kinds):
        """An EventLog of the events of those kinds ("object:state-changed",
        "object:children-changed", ...) from now on; read with pump."""
        return EventLog(self.pyatspi, kinds)


class EventLog:
    """The AT-SPI events a screen reader would get, recorded as tuples
    (type, role of the source, name of the source, detail1). They arrive
    through the GLib main context, which pump runs."""

    def __init__(self, pyatspi, kinds):
        from gi.repository import GLib
        self.pyatspi = pyatspi
        self.kinds = kinds
        self.context = GLib.MainContext.default()
        self.events = []
        pyatspi.Registry.registerEventListener(self._on, *kinds)

    def _on(self, event):
        try:
            role, name = event.source.getRoleName(), event.source.name
        except Exception:
            role, name = None, None  # gone by now
        self.events.append((event.type, role, name, event.detail1))

    def pump(self, seconds=0.0):
        """Delivers the events that came, for seconds at least."""
        import time
        end = time.monotonic() + seconds
        while True:
            while self.context.iteration(False):
                pass
            if time.monotonic() >= end:
                return list(self.events)
            time.sleep(0.02)

    def wait_for(self, predicate, what):
        """Pumps until predicate(events) is true, which it returns."""
        return wait_for(lambda: predicate(self.pump()), what)

    def close(self):
        self.pyatspi.Registry.deregisterEventListener(self._on, *self.kinds)
