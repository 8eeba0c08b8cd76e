#!/usr/bin/env python3
"""The real LoginNotice bundle under a private X display: the alert shows the
localized texts, asks for attention while another window has the focus,
stops when it is brought to the front, is confirmed with a key, and then
the bundle's entries are gone from the current user's login items and from
nowhere else.

    test_alert_e2e.py --bundle BUILD/LoginNotice.app --build BUILD [--screenshot PNG] [unittest args]
"""
import argparse
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from support.notice import bundle_identifier, read_texts, write_texts
from support.sandbox import Lists
from support.xsession import XError, XSession, wait_for

ARGS = None
NO_DISPLAY_ERR = -10971  # kCarbonNoDisplayErr
CANT_FIND_NIB_FILE = -10960  # kIBCarbonRuntimeCantFindNibFile
CANT_READ_NIB_FILE = -10963  # kIBCarbonRuntimeCantReadNibFile
MENU_BAR = """<interface><menu id="MenuBar"><submenu><attribute name="label">LoginNotice</attribute>
</submenu></menu>%s</interface>"""
VISIBLE_CHOOSER = """<object class="GtkFileChooserDialog" id="%s"><property name="visible">True</property>
<property name="title">planted</property></object>"""
TYPE_FUNC = '<object class="GtkMenuItem" type-func="abort"/>'
ENTRIES_LEFT = 3  # the notice's own status: its entries could not be removed
NOBODY = 65534
STACK_STEP = 32  # how far down and right a later notice stands


def exit_status(status):
    return status & 0xFF


class AlertTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="loginnotice-e2e-")
        self.lists = Lists(self.root)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def seed(self, bundle):
        """The bundle twice in the current user's list among others, and once
        in the all-users list."""
        self.lists.write(self.lists.user, ["/Applications/Mail.app", bundle, "/opt/Notes.app", bundle,
                                           bundle + "/"])
        self.lists.write(self.lists.all_users, [bundle, "/Applications/Clock.app"])
        self.all_users_before = self.lists.raw(self.lists.all_users)

    def assert_cleaned(self, bundle):
        self.assertEqual(self.lists.paths(self.lists.user),
                         ["/Applications/Mail.app", "/opt/Notes.app", bundle + "/"])
        self.assertEqual(self.lists.raw(self.lists.all_users), self.all_users_before)

    def env(self, x, language):
        env = dict(x.env if x else os.environ, **self.lists.env())
        for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"):
            env.pop(name, None)
        env.update(language)
        return env

    def copy_bundle(self, folder):
        target = os.path.join(folder, "LoginNotice.app")
        shutil.copytree(ARGS.bundle, target, symlinks=True)
        return target

    def start_other_window(self, x):
        """Another application holding the focus, as at login."""
        log = open(os.path.join(self.root, "xmessage.log"), "w+")
        other = subprocess.Popen(["xmessage", "-name", "other", "another application"], env=x.env,
                                 stdout=subprocess.DEVNULL, stderr=log)
        self.addCleanup(lambda: (other.terminate(), other.wait(), log.close()))
        try:
            window = x.wait_for_window_of_class("other")
        except Exception:
            log.seek(0)
            raise AssertionError("xmessage showed no window (exit status %s): %s" % (other.poll(), log.read()))
        x.activate(window)
        return window

    def as_nobody(self, command):
        """command run as uid 65534, owning the current user's configuration."""
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run the notice as another user")
        os.chmod(self.root, 0o755)
        return self.lists.run_as(NOBODY, command)

    def run_alert(self, command, bundle, language, key, expected_texts, screenshot=None,
                  switch_away=True, expected_status=0, expected_error=None, while_shown=None, expected_stderr=""):
        """Drives the alert to its confirmation. With expected_error, a
        pattern, the notice must say on one line that its entries are left,
        with that reason, and leave both lists as they were. while_shown(x,
        app, alert) checks the running notice just before the key."""
        user_before = self.lists.raw(self.lists.user)
        with XSession(window_manager=True) as x:
            other = self.start_other_window(x)
            env = self.env(x, language)
            if command[0] == "setpriv":
                env["HOME"] = self.lists.home
            app = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
            try:
                alert = x.wait_for_window_of(app)
                self.assertEqual(x.window_name(alert), expected_texts["message"])
                # It appeared behind the focused window: it asks for attention.
                wait_for(lambda: x.urgent(alert), "the urgency hint")
                self.assertEqual(x.active_window(), other)
                wait_for(lambda: x.demands_attention(alert), "the window manager to show the request")
                # In the taskbar, where the request shows.
                self.assertNotIn("SKIP_TASKBAR", x.xprop("-id", str(alert), "_NET_WM_STATE"))
                if screenshot:
                    x.screenshot(screenshot)
                x.activate(alert)
                wait_for(lambda: not x.urgent(alert), "the urgency hint to clear")
                if switch_away:
                    x.activate(other)
                    wait_for(lambda: x.urgent(alert), "the urgency hint after switching away")
                    x.activate(alert)
                    wait_for(lambda: not x.urgent(alert), "the urgency hint to clear again")
                if while_shown:
                    while_shown(x, app, alert)
                x.confirm(alert, key)
                # A list locked by another process is waited for (10 s).
                out, err = app.communicate(timeout=60)
            finally:
                if app.poll() is None:
                    app.kill()
                    app.wait()
        self.assertEqual(out, "")
        if expected_error is None:
            self.assertEqual(err, expected_stderr)
            self.assertEqual(app.returncode, exit_status(expected_status))
            self.assert_cleaned(bundle)
            return
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn("your login-item list (%s)" % self.lists.user, err)
        self.assertRegex(err, expected_error)
        self.assertEqual(app.returncode, ENTRIES_LEFT)
        self.assertEqual(self.lists.raw(self.lists.user), user_before)
        self.assertEqual(self.lists.raw(self.lists.all_users), self.all_users_before)

    def test_return_confirms_and_removes_own_entries(self):
        bundle = os.path.realpath(ARGS.bundle)
        self.seed(bundle)
        self.run_alert([os.path.join(bundle, "Contents", "MacOS", "LoginNotice")], bundle,
                       {"LANGUAGE": "de", "LANG": "C.UTF-8"}, "Return", read_texts(ARGS.bundle, "de"),
                       screenshot=ARGS.screenshot)

    def test_keypad_enter_through_the_installed_command(self):
        prefix = os.path.join(self.root, "prefix")
        subprocess.run(["cmake", "--install", ARGS.build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        command = os.path.join(prefix, "bin", "loginnotice")
        bundle = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(command))))
        self.assertTrue(bundle.endswith("/loginnotice/LoginNotice.app"), bundle)
        self.seed(bundle)
        self.run_alert([command], bundle, {"LANGUAGE": "fr", "LANG": "C.UTF-8"}, "KP_Enter",
                       read_texts(ARGS.bundle, "fr"))

    def test_window_manager_close_counts_as_ok(self):
        bundle = os.path.realpath(ARGS.bundle)
        self.seed(bundle)
        self.run_alert([os.path.join(bundle, "Contents", "MacOS", "LoginNotice")], bundle,
                       {"LANGUAGE": "en_GB", "LANG": "C.UTF-8"}, "alt+F4", read_texts(ARGS.bundle, "en"),
                       switch_away=False)

    def test_escape_counts_as_ok(self):
        bundle = os.path.realpath(ARGS.bundle)
        self.seed(bundle)
        self.run_alert([os.path.join(bundle, "Contents", "MacOS", "LoginNotice")], bundle,
                       {"LANGUAGE": "en", "LANG": "C.UTF-8"}, "Escape", read_texts(ARGS.bundle, "en"),
                       switch_away=False)

    def start_session_bus(self):
        """A private session bus, as a desktop session has; its address."""
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: (bus.terminate(), bus.wait(), bus.stdout.close()))
        address = bus.stdout.readline().strip()
        if not address:
            raise AssertionError("dbus-daemon gave no address (exit status %s)" % bus.poll())
        return address

    def test_menu_bar_is_published_on_the_session_bus(self):
        """Desktops with application menus find the nib's menu bar through
        the window's properties on the session bus, while the alert shows.
        They are there once the alert has drawn, before it can be active:
        a desktop shows the menu bar of the active window."""
        bundle = os.path.realpath(ARGS.bundle)
        self.seed(bundle)
        bus = self.start_session_bus()

        def menu_bar_published(x, app, alert):
            def utf8(name):
                line = x.xprop("-id", str(alert), name)
                return line.split(" = ", 1)[1].strip().strip('"') if " = " in line else None
            path = wait_for(lambda: utf8("_GTK_MENUBAR_OBJECT_PATH"), "the window to name its menu bar")
            name = utf8("_GTK_UNIQUE_BUS_NAME")
            self.assertIsNotNone(name, "the window names no bus connection")
            self.assertEqual(utf8("_GTK_APPLICATION_ID"), bundle_identifier(bundle))
            self.assertEqual(path, utf8("_GTK_APPLICATION_OBJECT_PATH") + "/menus/menubar")
            menus = subprocess.run(["gdbus", "call", "--session", "--dest", name, "--object-path", path,
                                    "--method", "org.gtk.Menus.Start", "[0, 1]"],
                                   env=dict(x.env, DBUS_SESSION_BUS_ADDRESS=bus), capture_output=True,
                                   text=True, timeout=60)
            self.assertEqual(menus.returncode, 0, menus.stderr)
            self.assertIn("'LoginNotice'", menus.stdout)
            self.assertIn("'About LoginNotice'", menus.stdout)

        self.run_alert([os.path.join(bundle, "Contents", "MacOS", "LoginNotice")], bundle,
                       {"LANGUAGE": "en", "LANG": "C.UTF-8", "DBUS_SESSION_BUS_ADDRESS": bus}, "Return",
                       read_texts(ARGS.bundle, "en"), switch_away=False, while_shown=menu_bar_published)

    def test_missing_nib_gives_its_status_and_still_removes(self):
        bundle = self.copy_bundle(self.root)
        os.remove(os.path.join(bundle, "Contents", "Resources", "Regmain.ui"))
        self.seed(bundle)
        self.run_alert([os.path.join(bundle, "Contents", "MacOS", "LoginNotice")], bundle, {},
                       "Return", read_texts(ARGS.bundle, "en"), switch_away=False, expected_status=CANT_FIND_NIB_FILE)

    def test_unusable_menu_bar_files_give_their_status_and_the_alert_still_works(self):
        def write(text):
            def make(path):
                with open(path, "w") as f:
                    f.write(text)
            return make

        def sparse(path):
            with open(path, "wb") as f:
                f.truncate(1 << 30)

        def only_the_alert(x, app, alert):
            self.assertEqual(x.visible_windows_of(app.pid), [alert])

        def read_at_most_the_limit(x, app, alert):
            with open("/proc/%d/status" % app.pid) as f:
                peak = int(next(line for line in f if line.startswith("VmHWM:")).split()[1])
            self.assertLess(peak, 512 * 1024, "peak resident kB")

        deep = 60000
        cases = [
            ("menus nested 60,000 deep",
             write((MENU_BAR % "").replace("</menu>", "<submenu>" * deep + "</submenu>" * deep + "</menu>")),
             CANT_READ_NIB_FILE, None),
            ("a valid file past the 16 MiB limit",
             write(MENU_BAR % ("<!--" + " " * (17 << 20) + "-->")), CANT_READ_NIB_FILE, None),
            ("a sparse 1 GiB file", sparse, CANT_READ_NIB_FILE, read_at_most_the_limit),
            ("a FIFO", os.mkfifo, CANT_READ_NIB_FILE, None),
            ("a visible window beside the menu bar", write(MENU_BAR % (VISIBLE_CHOOSER % "Chooser")),
             CANT_READ_NIB_FILE, only_the_alert),
            ("a visible window as the menu bar", write("<interface>%s</interface>" % (VISIBLE_CHOOSER % "MenuBar")),
             CANT_READ_NIB_FILE, only_the_alert),
            # GtkBuilder would call abort() for the type-func.
            ("a menu item with a type-func", write(MENU_BAR % TYPE_FUNC), CANT_READ_NIB_FILE, only_the_alert),
            ("a menu bar of widgets with a type-func",
             write('<interface><object class="GtkMenuBar" id="MenuBar"><child>%s</child></object></interface>'
                   % TYPE_FUNC), CANT_READ_NIB_FILE, only_the_alert),
        ]
        for number, (name, make, status, while_shown) in enumerate(cases):
            with self.subTest(name):
                folder = os.path.join(self.root, str(number))
                os.mkdir(folder)
                bundle = self.copy_bundle(folder)
                nib = os.path.join(bundle, "Contents", "Resources", "Regmain.ui")
                os.remove(nib)
                make(nib)
                self.seed(bundle)
                self.run_alert([os.path.join(bundle, "Contents", "MacOS", "LoginNotice")], bundle, {}, "Return",
                               read_texts(ARGS.bundle, "en"), switch_away=False, expected_status=status, while_shown=while_shown)

    def test_texts_past_their_limits_are_cut_and_said(self):
        """A 15 MB explanation (and a long message) from a bundle the maker
        did not check: the notice shows their starts, cut between whole
        characters, within its usual memory, and says so on stderr."""
        bundle = self.copy_bundle(self.root)
        strings = os.path.join(bundle, "Contents", "Resources", "en.lproj", "Localizable.strings")
        os.remove(strings)
        message = "Maintenance " + "\u00e9" * 1000
        with open(strings, "w", encoding="utf-8") as f:
            f.write('"message" = "%s";\n"explanation" = "%s";\n' % (message, "Read this. " * 1360000))

        def bounded_memory(x, app, alert):
            with open("/proc/%d/status" % app.pid) as f:
                peak = int(next(line for line in f if line.startswith("VmHWM:")).split()[1])
            # The plain build peaks near 135 MB; the sanitizer build keeps freed memory for a while.
            self.assertLess(peak, 512 * 1024, "peak resident kB")

        self.seed(bundle)
        shown = message.encode()[:1024].decode() + "\u2026"
        self.run_alert([os.path.join(bundle, "Contents", "MacOS", "LoginNotice")], bundle,
                       {"LANGUAGE": "en", "LANG": "C.UTF-8"}, "Return", {"message": shown}, switch_away=False, while_shown=bounded_memory,
                       expected_stderr="LoginNotice: the message is 2012 bytes, past the limit of 1 KiB; "
                                       "only its start is shown\n"
                                       "LoginNotice: the explanation is 14960000 bytes, past the limit of 16 KiB; "
                                       "only its start is shown\n")

    def test_bundle_path_longer_than_127_bytes_is_cleaned(self):
        folder = os.path.join(self.root, "a-folder-name-that-is-long-enough" * 4)
        os.makedirs(folder)
        bundle = self.copy_bundle(folder)
        self.assertGreater(len(bundle.encode()), 127)
        self.seed(bundle)
        self.run_alert([os.path.join(bundle, "Contents", "MacOS", "LoginNotice")], bundle, {},
                       "Return", read_texts(ARGS.bundle, "en"), switch_away=False)

    def test_entries_that_cannot_be_removed_give_their_own_status(self):
        bundle = os.path.realpath(ARGS.bundle)
        executable = os.path.join(bundle, "Contents", "MacOS", "LoginNotice")
        folder = os.path.dirname(self.lists.user)

        def read_only_folder():
            os.chmod(folder, 0o500)

        def locked_by_another_process():
            lock = open(self.lists.user + ".lock", "w")
            os.chown(lock.name, NOBODY, NOBODY)
            os.chmod(lock.name, 0o600)
            fcntl.flock(lock, fcntl.LOCK_EX)
            self.addCleanup(lock.close)

        for name, make_it_fail, reason in [
                ("a read-only folder", read_only_folder, r"Permission denied"),
                ("locked by another process", locked_by_another_process,
                 r"locked by another process \(pid %d\)" % os.getpid())]:
            with self.subTest(name):
                self.seed(bundle)
                command = self.as_nobody([executable])
                make_it_fail()
                try:
                    self.run_alert(command, bundle, {}, "Return", read_texts(ARGS.bundle, "en"), switch_away=False,
                                   expected_error=reason)
                finally:
                    os.chmod(folder, 0o755)

    def test_typing_for_another_window_never_confirms(self):
        """A window manager that focuses new windows leaves the notice
        alone; what the user types goes where it was going, and the notice
        stays until it is brought to the front and confirmed there."""
        bundle = os.path.realpath(ARGS.bundle)
        self.seed(bundle)
        user_before = self.lists.raw(self.lists.user)
        with XSession(window_manager=True, focus_new=True) as x:
            typing = subprocess.Popen(["zenity", "--entry", "--title", "typing", "--text", "a command"],
                                      env=x.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            self.addCleanup(lambda: (typing.poll() is None and typing.kill(), typing.wait()))
            x.activate(x.wait_for_window_of(typing))
            app = subprocess.Popen([os.path.join(bundle, "Contents", "MacOS", "LoginNotice")],
                                   env=self.env(x, {"LANGUAGE": "en", "LANG": "C.UTF-8"}),
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                alert = x.wait_for_window_of(app)
                wait_for(lambda: x.urgent(alert), "the urgency hint")
                self.assertNotEqual(x.active_window(), alert)
                # The caution icon for task lists, from the icon theme in
                # its sizes; GTK's generic fallback comes in one size.
                self.assertIn("Icon (24 x 24)", x.xprop("-id", str(alert), "_NET_WM_ICON"))
                x.run("xdotool", "type", "ls")
                x.key("Return")
                self.assertEqual(typing.communicate(timeout=60)[0], "ls\n")
                self.assertIsNone(app.poll(), "the notice ended on typing meant for another window")
                self.assertIn(alert, x.visible_windows_of(app.pid))
                self.assertEqual(self.lists.raw(self.lists.user), user_before)
                x.activate(alert)
                x.confirm(alert)
                out, err = app.communicate(timeout=60)
            finally:
                if app.poll() is None:
                    app.kill()
                    app.wait()
        self.assertEqual((out, err, app.returncode), ("", "", 0))
        self.assert_cleaned(bundle)

    def test_later_notices_stand_down_and_right(self):
        bundle = os.path.realpath(ARGS.bundle)
        executable = os.path.join(bundle, "Contents", "MacOS", "LoginNotice")
        for name, both_at_once in [("one after the other", False), ("started together", True)]:
            with self.subTest(name), XSession(window_manager=True) as x:
                env = self.env(x, {"LANGUAGE": "en", "LANG": "C.UTF-8"})
                apps, alerts = [], []
                try:
                    for _ in range(3):
                        apps.append(subprocess.Popen([executable], env=env, stdout=subprocess.DEVNULL,
                                                     stderr=subprocess.DEVNULL))
                        if not both_at_once:
                            alerts.append(x.wait_for_window_of(apps[-1]))
                    if both_at_once:
                        alerts = [x.wait_for_window_of(app) for app in apps]

                    def origins():
                        found = []
                        for alert in alerts:
                            out = x.run("xdotool", "getwindowgeometry", "--shell", str(alert))
                            values = dict(line.split("=") for line in out.split())
                            found.append((int(values["X"]), int(values["Y"])))
                        return sorted(found)

                    def staircase():
                        found = origins()
                        return found == [(found[0][0] + i * STACK_STEP, found[0][1] + i * STACK_STEP)
                                         for i in range(3)]
                    try:
                        wait_for(staircase, "the notices a step apart")
                    except XError:
                        self.fail("the notices stand at %s" % origins())
                finally:
                    for app in apps:
                        app.kill()
                        app.wait()

    def test_a_notice_steps_away_when_an_earlier_one_comes_onto_it(self):
        """Notices started together may each read the others before those
        have stepped away from a third: an earlier notice then lands where a
        later one already stands. The later one follows the earlier ones'
        moves and steps on. Shown here by moving the earlier notice there
        by hand, which the window manager reports the same way."""
        executable = os.path.join(os.path.realpath(ARGS.bundle), "Contents", "MacOS", "LoginNotice")
        with XSession(window_manager=True) as x:
            env = self.env(x, {"LANGUAGE": "en", "LANG": "C.UTF-8"})
            apps = []
            try:
                windows = []
                for _ in range(2):
                    apps.append(subprocess.Popen([executable], env=env, stdout=subprocess.DEVNULL,
                                                 stderr=subprocess.DEVNULL))
                    windows.append(x.wait_for_window_of(apps[-1]))
                first, later = windows

                def origin(window):
                    values = dict(line.split("=") for line in x.run("xdotool", "getwindowgeometry", "--shell",
                                                                    str(window)).split())
                    return int(values["X"]), int(values["Y"])
                try:
                    wait_for(lambda: origin(later) == tuple(v + STACK_STEP for v in origin(first)),
                             "the later notice a step from the first")
                except XError:
                    self.fail("the notices stand at %s and %s" % (origin(first), origin(later)))
                stood = origin(later)
                # The first notice put where the later one stands; how the
                # window manager takes the asked place (the frame's or the
                # window's) is seen from a first move and then made up for.
                was = origin(first)
                x.run("xdotool", "windowmove", str(first), str(stood[0]), str(stood[1]))
                wait_for(lambda: origin(first) != was, "the first notice to move")
                moved = origin(first)
                if moved != stood:
                    x.run("xdotool", "windowmove", str(first), str(2 * stood[0] - moved[0]),
                          str(2 * stood[1] - moved[1]))
                wait_for(lambda: origin(first) == stood, "the first notice moved onto the later one")
                try:
                    wait_for(lambda: origin(later) == (stood[0] + STACK_STEP, stood[1] + STACK_STEP),
                             "the later notice to step on")
                except XError:
                    self.fail("the later notice stays at %s under the first at %s" % (origin(later), origin(first)))
            finally:
                for app in apps:
                    app.kill()
                    app.wait()

    def text_bundle(self, name, message, explanation):
        """A copy of the bundle with these English texts."""
        folder = os.path.join(self.root, name)
        os.mkdir(folder)
        bundle = self.copy_bundle(folder)
        write_texts(bundle, "en", {"message": message, "explanation": explanation})
        return bundle

    def frame(self, x, window):
        """window's frame (x, y, width, height) in root coordinates."""
        values = dict(line.split("=") for line in x.run("xdotool", "getwindowgeometry", "--shell",
                                                        str(window)).split())
        extents = x.xprop("-id", str(window), "_NET_FRAME_EXTENTS")
        left, right, top, bottom = (int(v) for v in extents.split("=")[1].split(",")) if "=" in extents \
            else (0, 0, 0, 0)
        return (int(values["X"]) - left, int(values["Y"]) - top, int(values["WIDTH"]) + left + right,
                int(values["HEIGHT"]) + top + bottom)

    def test_a_notice_too_large_for_the_screen_fits_and_return_confirms_it(self):
        """Each notice stays on the screen, OK with it, and Return, once the
        notice is in front, confirms it: a 14 KB explanation (it scrolls
        from the start), a short one on a screen too low for it (it
        scrolls once it turns out not to fit), and a word wider than the
        screen (it breaks inside the word)."""
        long_lines = " ".join("Line %d of a long explanation that the user has to scroll through." % i
                              for i in range(210))
        self.assertGreater(len(long_lines), 14000)
        short = "\n".join("Line %d of a short explanation." % i for i in range(1, 10))
        self.assertLess(len(short), 400)
        cases = [("tall", "Read this first", long_lines, 1280, 800),
                 ("low screen", "Read this first", short, 1280, 240),
                 ("long word", "Read this first", "See " + "x" * 600 + " for more.", 800, 600)]
        for name, message, explanation, screen_width, screen_height in cases:
            with self.subTest(name):
                bundle = self.text_bundle(name.replace(" ", "-"), message, explanation)
                self.seed(bundle)
                with XSession(window_manager=True, width=screen_width, height=screen_height) as x:
                    app = subprocess.Popen([os.path.join(bundle, "Contents", "MacOS", "LoginNotice")],
                                           env=self.env(x, {"LANGUAGE": "en", "LANG": "C.UTF-8"}),
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                    try:
                        alert = x.wait_for_window_of(app)
                        left, top, width, height = self.frame(x, alert)
                        self.assertGreaterEqual(left, 0)
                        self.assertGreaterEqual(top, 0)
                        self.assertLessEqual(left + width, screen_width, "the frame past the right edge")
                        self.assertLessEqual(top + height, screen_height, "the frame past the bottom, and OK with it")
                        x.activate(alert)
                        x.confirm(alert, "Return")
                        out, err = app.communicate(timeout=60)
                    finally:
                        if app.poll() is None:
                            app.kill()
                            app.wait()
                self.assertEqual((out, err, app.returncode), ("", "", 0))
                self.assert_cleaned(bundle)

    def test_notices_of_different_widths_never_cover_each_other(self):
        """A narrow and a wide notice, in either order or together: the later
        one stands at least a step below and right of the earlier one, so
        that the earlier one's title bar and left edge stay in view, and it
        is stacked above it; both stay on the screen."""
        narrow = self.text_bundle("narrow", "Short", "Brief.")
        wide = self.text_bundle("wide", "A much longer message that makes this notice the wider one",
                                "An explanation long enough to fill every line of the notice to its widest. " * 3)
        programs = {name: os.path.join(bundle, "Contents", "MacOS", "LoginNotice")
                    for name, bundle in (("narrow", narrow), ("wide", wide))}
        for order, together in [(("narrow", "wide"), False), (("wide", "narrow"), False),
                                (("narrow", "wide"), True)]:
            with self.subTest(order=order, together=together), \
                    XSession(window_manager=True, width=1280, height=800) as x:
                env = self.env(x, {"LANGUAGE": "en", "LANG": "C.UTF-8"})
                apps, alerts = [], []
                try:
                    for name in order:
                        apps.append(subprocess.Popen([programs[name]], env=env, stdout=subprocess.DEVNULL,
                                                     stderr=subprocess.DEVNULL))
                        if not together:
                            alerts.append(x.wait_for_window_of(apps[-1]))
                    if together:
                        alerts = [x.wait_for_window_of(app) for app in apps]

                    def stacked_bottom_up():
                        order = x.xprop("-root", "_NET_CLIENT_LIST_STACKING").split("#", 1)[-1]
                        stacking = [int(w, 16) for w in order.replace(",", " ").split()]
                        return sorted(alerts, key=stacking.index)

                    def layout():
                        lower, upper = stacked_bottom_up()
                        return self.frame(x, lower), self.frame(x, upper)

                    def apart():
                        (lx, ly, _, _), (ux, uy, _, _) = layout()
                        return ux >= lx + STACK_STEP and uy >= ly + STACK_STEP
                    try:
                        wait_for(apart, "the upper notice a step below and right of the lower one")
                    except XError:
                        self.fail("lower and upper frames: %s" % (layout(),))
                    for left, top, width, height in layout():
                        self.assertTrue(0 <= left and left + width <= 1280 and 0 <= top and top + height <= 800,
                                        layout())
                finally:
                    for app in apps:
                        app.kill()
                        app.wait()

    def test_no_display_keeps_the_entries(self):
        bundle = os.path.realpath(ARGS.bundle)
        self.seed(bundle)
        user_before = self.lists.raw(self.lists.user)
        env = self.env(None, {})
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        result = subprocess.run([os.path.join(bundle, "Contents", "MacOS", "LoginNotice")], env=env,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.stdout, "")
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertIn("no display", result.stderr)
        self.assertEqual(result.returncode, exit_status(NO_DISPLAY_ERR))
        self.assertEqual(self.lists.raw(self.lists.user), user_before)
        self.assertEqual(self.lists.raw(self.lists.all_users), self.all_users_before)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--screenshot")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
