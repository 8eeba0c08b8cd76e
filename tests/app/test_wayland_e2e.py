#!/usr/bin/env python3
"""The real LoginNotice bundle under a headless Wayland compositor: the alert
maps behind a terminal and asks for attention through xdg-activation; the
compositor withdraws the request once the alert has the focus, it asks
again when the user switches away, and closing it confirms it.

    test_wayland_e2e.py --bundle BUILD/LoginNotice.app --build BUILD [--screenshot PNG] [unittest args]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from support.notice import bundle_identifier, read_texts, write_texts
from support.sandbox import Lists
from support.waylandsession import NOBODY, WaylandSession, wait_for

ARGS = None


class WaylandAlertTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="loginnotice-wl-e2e-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.lists = Lists(self.root)
        self.bundle = os.path.realpath(ARGS.bundle)
        self.lists.write(self.lists.user, ["/Applications/Mail.app", self.bundle, "/opt/Notes.app", self.bundle])

    def start(self, session, command, log_name, language=None, x11=False):
        log = open(os.path.join(self.root, log_name), "w+")
        env = dict(session.x_env if x11 else session.env, **self.lists.env())
        for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"):
            env.pop(name, None)
        env.update(language or {})
        process = subprocess.Popen(command, env=env,
                                   stdout=subprocess.DEVNULL, stderr=log)

        def stop():
            if process.poll() is None:
                process.terminate()
                process.wait()
            log.close()
        self.addCleanup(stop)
        return process, log

    def as_compositor_user(self, command):
        """command as the user the compositor runs as, who owns the lists."""
        if os.geteuid() != 0:
            return command
        os.chmod(self.root, 0o755)
        return self.lists.run_as(NOBODY, command)

    def start_alert(self, session):
        # LANGUAGE does not count under the C locale, for GTK's texts nor
        # for ours: the alert is in English.
        return self.start(session, [os.path.join(self.bundle, "Contents", "MacOS", "LoginNotice")], "alert.log",
                          {"LC_ALL": "C", "LANGUAGE": "de"})

    def test_sway_asks_until_focused_and_again_after_switching_away(self):
        with WaylandSession("sway") as sway:
            terminal, _ = self.start(sway, ["foot"], "foot.log")
            wait_for(lambda: (sway.node_of(terminal.pid) or {}).get("focused"), "the terminal to have the focus")
            app, log = self.start_alert(sway)
            alert = sway.wait_for_node_of(app)
            con = "[con_id=%d]" % alert["id"]
            # Named as the desktop file.
            self.assertEqual(alert["app_id"], bundle_identifier(self.bundle))
            self.assertEqual(alert["name"], read_texts(ARGS.bundle, "en")["message"])

            def state():
                node = sway.node_of(app.pid)
                return node["urgent"], node["focused"]
            # Mapped behind the terminal, it asks for attention.
            wait_for(lambda: state() == (True, False), "the alert to be urgent behind the terminal")
            self.assertTrue(sway.node_of(terminal.pid)["focused"])
            if ARGS.screenshot:
                sway.screenshot(sway.node_of(app.pid), ARGS.screenshot)
            sway.command(con, "focus")
            wait_for(lambda: state() == (False, True), "the request to clear once the alert has the focus")
            sway.command("[con_id=%d]" % sway.node_of(terminal.pid)["id"], "focus")
            wait_for(lambda: state() == (True, False), "the alert to ask again after switching away")
            sway.command(con, "kill")
            app.wait(timeout=30)
            log.seek(0)
            self.assertEqual(log.read(), "")
        self.assertEqual(app.returncode, 0)
        self.assertEqual(self.lists.paths(self.lists.user), ["/Applications/Mail.app", "/opt/Notes.app"])

    def test_sway_xwayland_marks_the_alert_urgent_from_its_first_request(self):
        with WaylandSession("sway", xwayland=True) as sway:
            terminal, _ = self.start(sway, ["foot"], "foot.log")
            wait_for(lambda: (sway.node_of(terminal.pid) or {}).get("focused"), "the terminal to have the focus")
            app, log = self.start(sway, self.as_compositor_user([os.path.join(self.bundle, "Contents", "MacOS",
                                                                              "LoginNotice")]),
                                  "alert.log", {"LC_ALL": "C", "HOME": self.lists.home}, x11=True)
            alert = sway.wait_for_node_of(app)
            self.assertEqual(alert["shell"], "xwayland")

            def state():
                node = sway.node_of(app.pid)
                return node["urgent"], node["focused"]
            # The urgency hint is set once, as the alert first shows behind
            # the terminal; sway must see that one.
            wait_for(lambda: state() == (True, False), "the alert to be urgent behind the terminal")
            sway.command("[con_id=%d]" % alert["id"], "focus")
            wait_for(lambda: state() == (False, True), "the request to clear once the alert has the focus")
            sway.command("[con_id=%d]" % alert["id"], "kill")
            app.wait(timeout=30)
            log.seek(0)
            self.assertEqual(log.read(), "")
        self.assertEqual(app.returncode, 0)
        self.assertEqual(self.lists.paths(self.lists.user), ["/Applications/Mail.app", "/opt/Notes.app"])

    def test_sway_keeps_a_long_notice_on_the_output(self):
        """14 KB of explanation on a 1280x800 output: the window sway shows,
        title bar included, stays on it, and closing it still confirms it."""
        folder = os.path.join(self.root, "tall")
        os.mkdir(folder)
        bundle = os.path.join(folder, "LoginNotice.app")
        shutil.copytree(ARGS.bundle, bundle, symlinks=True)
        write_texts(bundle, "en", {"message": "Read this first", "explanation": " ".join(
            "Line %d of a long explanation that the user has to scroll through." % i for i in range(210))})
        os.chmod(self.root, 0o755)
        with WaylandSession("sway") as sway:
            app, _ = self.start(sway, [os.path.join(bundle, "Contents", "MacOS", "LoginNotice"), "--preview"],
                                "alert.log", {"LC_ALL": "C"})
            node = sway.wait_for_node_of(app)
            wait_for(lambda: sway.node_of(app.pid)["rect"]["height"] > 1, "the notice to be sized")
            node = sway.node_of(app.pid)
            rect, deco = node["rect"], node["deco_rect"]
            self.assertGreaterEqual(rect["y"] - deco["height"], 0, node)
            self.assertLessEqual(rect["y"] + rect["height"], 800, node)
            self.assertLessEqual(rect["x"] + rect["width"], 1280, node)
            sway.command("[con_id=%d]" % node["id"], "kill")
            app.wait(timeout=30)
        self.assertEqual(app.returncode, 0)

    def test_sway_stacks_two_notices_each_on_the_output_and_asking(self):
        """A narrow and a wide notice started together behind a terminal:
        where they stand is the compositor's to say under Wayland (sway
        centres both), so what must hold is that each is on the output and
        asks for attention on its own, and that confirming the one in front
        leaves the other there, still asking."""
        programs = []
        for name, message, explanation in (
                ("narrow", "Short", "Brief."),
                ("wide", "A much longer message that makes this notice the wider one",
                 "An explanation long enough to fill every line of the notice to its widest. " * 3)):
            bundle = os.path.join(self.root, name, "LoginNotice.app")
            os.makedirs(os.path.dirname(bundle))
            shutil.copytree(ARGS.bundle, bundle, symlinks=True)
            write_texts(bundle, "en", {"message": message, "explanation": explanation})
            programs.append(os.path.join(bundle, "Contents", "MacOS", "LoginNotice"))
        os.chmod(self.root, 0o755)
        with WaylandSession("sway") as sway:
            terminal, _ = self.start(sway, ["foot"], "foot.log")
            wait_for(lambda: (sway.node_of(terminal.pid) or {}).get("focused"), "the terminal to have the focus")
            narrow, wide = (self.start(sway, [program, "--preview"], "alert-%d.log" % i, {"LC_ALL": "C"})[0]
                            for i, program in enumerate(programs))
            for app in (narrow, wide):
                sway.wait_for_node_of(app)
            wait_for(lambda: all(sway.node_of(app.pid)["urgent"] for app in (narrow, wide)),
                     "both notices to ask for attention")
            for app in (narrow, wide):
                rect = sway.node_of(app.pid)["rect"]
                self.assertTrue(rect["width"] > 1 and rect["x"] >= 0 and rect["x"] + rect["width"] <= 1280
                                and rect["y"] >= 0 and rect["y"] + rect["height"] <= 800, rect)
            sway.command("[con_id=%d]" % sway.node_of(wide.pid)["id"], "focus")
            wait_for(lambda: sway.node_of(wide.pid)["focused"], "the wide notice in front")
            self.assertTrue(sway.node_of(narrow.pid)["urgent"])
            sway.command("[con_id=%d]" % sway.node_of(wide.pid)["id"], "kill")
            wide.wait(timeout=30)
            node = sway.node_of(narrow.pid)
            self.assertIsNotNone(node, "the narrow notice went with the wide one")
            self.assertTrue(node["urgent"] and not node["focused"], node)
        self.assertEqual(wide.returncode, 0)

    def test_mutter_marks_the_alert_covered_by_another_window(self):
        with WaylandSession("mutter") as mutter:
            app, _ = self.start_alert(mutter)
            # mutter numbers windows as they come; the alert is the first.
            wait_for(lambda: re.search(r"as needing attention because it's in (full|plain) view", mutter.read_log()),
                     "the first request, for the alert in full view")
            self.assertNotIn("Marking W0 as needing attention", mutter.read_log())
            # A new window takes the focus and covers the alert: it asks again.
            self.start(mutter, ["foot", "--window-size-chars=200x60"], "foot.log")
            wait_for(lambda: "Marking W0 as needing attention" in mutter.read_log(),
                     "mutter to mark the covered alert")
            self.assertIsNone(app.poll())
        # Nothing confirmed it: the entries stay for the next login.
        self.assertEqual(self.lists.paths(self.lists.user).count(self.bundle), 2)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--screenshot")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
