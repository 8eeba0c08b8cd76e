#!/usr/bin/env python3
"""loginitems launch, run as a program over plist files in temporary XDG
folders: which items start, with which words, in what surroundings, and what
is said about the ones that cannot. Each test item is a small program that
records how it was started in a marker file named after its tag."""

import argparse
import ctypes
import os
import plistlib
import re
import shlex
import shutil
import subprocess
import stat
import sys
import threading
import time
import unittest

from support.sandbox import DEADLINE, KEY, LaunchBox, Lists, iso_8859_1_locale

BINARY = None  # the loginitems command

LOGINWINDOW = None  # the program loginitems launch runs

SANITIZED = False  # built with the sanitizers, whose runtime opens descriptors of its own

WARNING = ("loginitems: warning: %s is listed by another path than its bundle's real path; "
           "an application that removes its own entry removes %s\n")

# What must never reach a terminal from stored data: C0 controls but the
# line ends, DEL, C1 controls, bidirectional overrides and isolates.
HOSTILE = re.compile("[\x00-\x09\x0b-\x1f\x7f-\x9f\u202a-\u202e\u2066-\u2069]")


def entries(paths, hide=False):
    return [{"Hide": hide, "Path": p} for p in paths]


class LaunchTest(unittest.TestCase):
    def setUp(self):
        self.box = LaunchBox(BINARY)
        self.addCleanup(self.box.close)

    def test_every_kind_of_item(self):
        box = self.box
        odd_folder = os.path.join(box.items, "folder with 'quote\" and spaces")
        os.mkdir(odd_folder)
        tools_folder = os.path.join(box.items, "work dir")
        os.mkdir(tools_folder)
        cases = [
            # (path stored in the list, tag, expected argv after argv[0], expected cwd or None)
            (box.bundle("Tool.app", "bundle", executable="Tool Main"), "bundle", [], None),
            (box.recorder(os.path.join(box.items, "tool"), "exe"), "exe", [], None),
            (box.recorder(os.path.join(odd_folder, "it's a \"tool\""), "odd"), "odd", [], None),
            # Not a full path: taken from the home folder, never read as an option.
            ("-dash-item", "dash", [], None),
            (box.desktop("notes.desktop", [
                "Type=Application",
                "Name=Notes",
                "Exec=\"%s\" --name \"two words\" 'single' 100%%%% %%U --file=%%f \"$HOME\" ;"
                % box.recorder(os.path.join(box.bin, "notes app"), "desktop"),
                "Path=" + tools_folder]),
             "desktop", ["--name", "two words", "single", "100%", "--file=", "$HOME", ";"], tools_folder),
            (box.desktop("on-path.desktop", ["Type=Application", "Exec=-on-path -x %F"]),
             "on-path", ["-x"], None),
        ]
        box.recorder(os.path.join(box.user_home, "-dash-item"), "dash")
        box.recorder(os.path.join(box.bin, "-on-path"), "on-path")
        bad = [
            (os.path.join(box.items, "missing.app"), "it does not exist"),
            (os.path.join(box.items, "Empty.app"), "it is a folder without Contents/Info.plist"),
            (box.recorder(os.path.join(box.items, "not-executable"), "never", mode=0o644), "it is not executable"),
            (box.desktop("hidden.desktop", ["Type=Application", "Hidden=true", "Exec=true"]), "it is marked Hidden=true"),
            (box.desktop("no-folder.desktop", ["Type=Application", "Exec=" + os.path.join(box.items, "tool"),
                                               "Path=" + os.path.join(box.items, "gone")]),
             r"its Path folder .*/items/gone: No such file or directory$"),
        ]
        os.mkdir(os.path.join(box.items, "Empty.app"))
        no_hash_bang = os.path.join(box.items, "no-hash-bang")
        with open(no_hash_bang, "w") as f:
            f.write("touch %s/never\n" % box.markers)
        os.chmod(no_hash_bang, 0o755)
        bad.append((no_hash_bang, "cannot start .*no-hash-bang: it is not a program this system can run"))

        # Good and bad items mixed, so that each bad one sits between good ones.
        listed = []
        for i, case in enumerate(cases):
            listed.append(case[0])
            if i < len(bad):
                listed.append(bad[i][0])
        box.write(entries(listed))
        # Held open, without close-on-exec, by whoever started the launcher.
        # (A high number: the recorder's own listing of /proc/self/fd takes
        # the lowest free one.)
        opened = os.open(os.devnull, os.O_RDONLY)
        stray = os.dup2(opened, 40)
        os.close(opened)
        self.addCleanup(os.close, stray)
        # The session manager's and startup notification's names for this run,
        # and the desktop entry GLib started the launcher from.
        ids = {"DESKTOP_AUTOSTART_ID": "launcher-session-id", "DESKTOP_STARTUP_ID": "launcher-startup-id",
               "GIO_LAUNCHED_DESKTOP_FILE": "/etc/xdg/autostart/loginwindow.desktop",
               "GIO_LAUNCHED_DESKTOP_FILE_PID": "1"}
        status, out, err = box.launch(extra_fd=stray, env=ids)

        self.assertEqual(status, 1, err)
        self.assertEqual(out, "")
        lines = err.splitlines()
        self.assertEqual(len(lines), len(bad), err)
        for (path, reason), line in zip(bad, lines):
            self.assertRegex(line, "^loginitems: skipped " + re.escape(path) + ": " + reason)
        for path, tag, args, cwd in cases:
            record = box.record(tag)
            self.assertEqual(record["argv"][1:], args, tag)
            self.assertEqual(record["sid"], record["pid"], tag + " runs in a session of its own")
            self.assertEqual(record["stdin"], "/dev/null", tag)
            self.assertNotIn(stray, record["fds"], tag)
            self.assertEqual(record["cwd"], cwd or box.work, tag)
            self.assertEqual(record["ids"], [None, None, None, None], tag)
            self.assertEqual(record["markers"], box.markers, tag + " keeps the rest of the environment")
        self.assertEqual(box.record("bundle")["argv"][0],
                         os.path.join(box.items, "Tool.app", "Contents", "MacOS", "Tool Main"))
        self.assertEqual(box.record("dash")["argv"][0], os.path.join(box.user_home, "-dash-item"))
        self.assertEqual(box.record("odd")["argv"][0], cases[2][0])
        self.assertNotIn("never", box.started())

    def test_both_lists_in_order_each_item_once(self):
        box = self.box
        a, b, c = (box.recorder(os.path.join(box.items, name), name) for name in "abc")
        box.write(entries([a, b]), all_users=True)
        box.write([{"Hide": True, "Path": b}, {"Hide": True, "Path": c}, {"Hide": False, "Path": a},
                   {"Hide": False, "Path": c}])
        status, out, err = box.launch("--dry-run")
        self.assertEqual((status, err), (0, ""))
        # The first listing of an item decides its Hide flag; the all-users
        # list's items say where they come from.
        self.assertEqual(out, "%s: %s (all users)\n%s: %s (all users)\n%s: %s (hidden)\n" % (a, a, b, b, c, c))

        status, out, err = box.launch()
        self.assertEqual((status, out), (0, ""))
        # Without a display, hiding cannot be asked for; it is said once.
        self.assertEqual(err.count("\n"), 1, err)
        self.assertRegex(err, "^loginitems: the items flagged Hide start shown: ")
        records = [box.record(name) for name in "abc"]
        time.sleep(0.5)  # a second start of any of them would have shown by now
        self.assertEqual(box.started(), ["a", "b", "c"])
        for record in records:
            self.assertEqual(len(record["argv"]), 1)

    def test_items_turned_off_start_nothing_and_are_no_fault(self):
        box = self.box
        a, b = (box.recorder(os.path.join(box.items, name), name) for name in "ab")
        gone = os.path.join(box.items, "gone")

        def on(path, **keys):
            return dict({"Hide": False, "Path": path}, **keys)

        cases = [
            # (all-users list, your list, dry run, started)
            ("off in your list, with a missing item that is not looked at", None,
             [on(a, Disabled=True), on(b), on(gone, Disabled=True)],
             "%s: turned off (Disabled)\n%s: %s\n%s: turned off (Disabled)\n" % (a, b, b, gone), ["b"]),
            # Off is one listing's word: the other list's listing starts it.
            ("off for all users, on in yours", [on(a, Disabled=True, Hide=True)], [on(a)],
             "%s: turned off (Disabled) (all users)\n%s: %s\n" % (a, a, a), ["a"]),
            ("on for all users, off in yours", [on(a)], [on(a, Disabled=True)],
             "%s: %s (all users)\n%s: turned off (Disabled)\n" % (a, a, a), ["a"]),
            # false is on; a value that is not a boolean was meant to turn it off.
            ("false, and a value of another kind", None, [on(a, Disabled=False), on(b, Disabled="yes")],
             "%s: %s\n%s: turned off (Disabled)\n" % (a, a, b), ["a"]),
        ]
        for what, all_users, yours, dry_run, started in cases:
            with self.subTest(what):
                for name in os.listdir(box.markers):
                    os.remove(os.path.join(box.markers, name))
                if all_users is None:
                    if os.path.exists(box.all_file):
                        os.remove(box.all_file)
                else:
                    box.write(all_users, all_users=True)
                box.write(yours)
                self.assertEqual(box.launch("--dry-run"), (0, dry_run, ""))
                self.assertEqual(box.launch(), (0, "", ""))
                for tag in started:
                    box.record(tag)
                time.sleep(0.5)  # an item turned off would have started by now
                self.assertEqual(box.started(), started)

    def test_one_item_under_several_names_starts_once(self):
        box = self.box
        app = box.bundle("Tool.app", "bundle")
        link = os.path.join(box.items, "link.app")
        os.symlink(app, link)
        box.write(entries([app + "/", link]), all_users=True)
        box.write(entries([app, os.path.join(box.items, ".", "Tool.app")]))
        status, out, err = box.launch("--dry-run")
        self.assertEqual(out.count("\n"), 1, out)
        self.assertTrue(out.startswith(app + "/: "), out)
        # Only the first listing is looked at; it is not in the normal form.
        self.assertEqual((status, err), (0, WARNING % (app + "/", app)))

    def test_dry_run_warns_of_bundles_listed_in_another_form(self):
        box = self.box
        app = box.bundle("Tool.app", "bundle")
        os.symlink("items", os.path.join(box.root, "linked"))
        os.symlink(os.path.join(app, "Contents", "MacOS", "Main"), os.path.join(box.bin, "tool"))
        cases = [
            # (listed, warned of)
            (app, False),
            (app + "/", True),
            (os.path.join(box.items, "..", "items", "Tool.app"), True),
            (os.path.join(box.root, "linked", "Tool.app"), True),
            (os.path.join(box.bin, "tool"), True),  # the bundle's executable, through a link
            (os.path.relpath(app, box.user_home), True),  # taken from the home folder
        ]
        for listed, warned in cases:
            with self.subTest(listed=listed):
                box.write(entries([listed]))
                status, out, err = box.launch("--dry-run")
                self.assertEqual(status, 0, err)
                self.assertEqual(out.count("\n"), 1, out)
                self.assertEqual(err, WARNING % (listed, app) if warned else "")

    def test_dry_run_starts_nothing_and_names_folders(self):
        box = self.box
        app = box.bundle("Tool.app", "bundle")
        tool = box.recorder(os.path.join(box.bin, "tool"), "tool")
        entry = box.desktop("e.desktop", ["Type=Application", "Exec=tool \"a b\"", "Path=" + box.user_home])
        box.write(entries([app, entry, os.path.join(box.items, "gone")]))
        status, out, err = box.launch("--dry-run")
        self.assertEqual(status, 1)
        self.assertEqual(out, "%s: %s\n%s: %s 'a b' (in %s)\n"
                         % (app, shlex.quote(os.path.join(app, "Contents", "MacOS", "Main")), entry, tool,
                            box.user_home))
        self.assertEqual(err, "loginitems: skipped %s: it does not exist\n" % os.path.join(box.items, "gone"))
        time.sleep(0.5)
        self.assertEqual(box.started(), [])

    def test_does_not_wait_for_what_it_starts(self):
        box = self.box
        sleeper = os.path.join(box.items, "sleeper")
        with open(sleeper, "w") as f:
            f.write("#!/bin/sh\necho $$ > \"$LAUNCH_MARKERS/sleeper.pid\"\nexec sleep 600\n")
        os.chmod(sleeper, 0o755)
        box.write(entries([sleeper]))
        status, out, err = box.launch()  # times out if it waited
        self.assertEqual((status, out, err), (0, "", ""))
        pid_file = os.path.join(box.markers, "sleeper.pid")
        end = time.monotonic() + DEADLINE
        text = ""
        while not text.endswith("\n"):
            self.assertLess(time.monotonic(), end, "the sleeper never started")
            time.sleep(0.02)
            if os.path.exists(pid_file):
                with open(pid_file) as f:
                    text = f.read()
        os.kill(int(text), 15)  # still running after the launcher is done

    def test_a_delayed_desktop_entry_starts_after_the_others(self):
        box = self.box
        order = os.path.join(box.markers, "order")

        def appender(name):
            path = os.path.join(box.bin, name)
            with open(path, "w") as f:
                f.write('#!/bin/sh\necho %s >> "$LAUNCH_MARKERS/order"\n' % name)
            os.chmod(path, 0o755)
            return path

        late_program = appender("late-item")
        soon = appender("soon-item")
        late = box.desktop("late.desktop", ["Type=Application", "Exec=late-item", "X-GNOME-Autostart-Delay=2"])
        shared = box.desktop("shared.desktop", ["Type=Application", "Exec=soon-item", "X-GNOME-Autostart-Delay=1"])
        box.write(entries([shared]), all_users=True)
        # Listed first, started last: the delay holds up nothing listed after it.
        box.write(entries([late, soon]))
        status, out, err = box.launch("--dry-run")
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, "%s: %s (after 1 s) (all users)\n%s: %s (after 2 s)\n%s: %s\n"
                         % (shared, soon, late, late_program, soon, soon))

        box.write([], all_users=True)
        before = time.monotonic()
        status, out, err = box.launch()
        waited = time.monotonic() - before
        self.assertEqual((status, out, err), (0, "", ""))
        # It returns once the last delayed item has started, not before.
        self.assertGreaterEqual(waited, 2)
        end = time.monotonic() + DEADLINE
        lines = []
        while len(lines) < 2:
            self.assertLess(time.monotonic(), end, "the items never both started: %r" % lines)
            time.sleep(0.02)
            if os.path.exists(order):
                with open(order) as f:
                    lines = f.read().split()
        self.assertEqual(lines, ["soon-item", "late-item"])

    def test_lists_and_entries_that_give_no_item(self):
        box = self.box
        a = box.recorder(os.path.join(box.items, "a"), "a")
        os.makedirs(box.user_file)  # the user's list cannot be read
        box.write(entries([a]) + [{"Hide": False}, {"Path": 7}, "not an entry", {"Path": ""}],
                  all_users=True)
        status, out, err = box.launch()
        self.assertEqual((status, out), (1, ""))
        lines = err.splitlines()
        self.assertEqual(len(lines), 5, err)
        for index, line in zip(range(1, 5), lines):
            self.assertRegex(line, r"^loginitems: skipped the entry at index %d of the all-users login-item list"
                             % index)
        self.assertRegex(lines[4], r"^loginitems: cannot read your login-item list .*none of its items were started")
        box.record("a")

    def test_a_damaged_list_is_reported_and_the_other_still_starts(self):
        box = self.box
        mine = box.recorder(os.path.join(box.items, "mine"), "mine")
        theirs = box.recorder(os.path.join(box.items, "theirs"), "theirs")
        damaged = b"<?xml version='1.0'?><plist><dict><key>A"
        for which, tag in ((box.user_file, "theirs"), (box.all_file, "mine")):
            with self.subTest(damaged=which):
                shutil.rmtree(box.markers)
                os.mkdir(box.markers)
                box.write(entries([theirs]), all_users=True)
                box.write(entries([mine]))
                with open(which, "wb") as f:
                    f.write(damaged)
                name = "your login-item list" if which == box.user_file else "the all-users login-item list"
                status, out, err = box.launch()
                self.assertEqual((status, out), (1, ""))
                self.assertEqual(err, "loginitems: cannot read %s (%s): it is damaged; none of its items were "
                                      "started\n" % (name, which))
                box.record(tag)
                self.assertEqual(box.started(), [tag])
                with open(which, "rb") as f:
                    self.assertEqual(f.read(), damaged)

    def test_path_holding_a_nul_starts_nothing(self):
        box = self.box
        a = box.recorder(os.path.join(box.items, "a"), "a")
        # Cut at the NUL, the path would name a real item.
        box.write(entries([a + "\0/more"]), fmt=plistlib.FMT_BINARY)
        status, out, err = box.launch("--dry-run")
        self.assertEqual((status, out), (1, ""))
        self.assertRegex(err, r"^loginitems: skipped the entry at index 0 of your login-item list .*: "
                              r"its path holds a NUL character\n$")

    def test_stored_text_reaches_no_terminal_raw(self):
        box = self.box
        # A real program whose name forges a skip line, clears the screen,
        # starts a C1 escape sequence and reverses what follows.
        odd = box.recorder(os.path.join(box.items, "tool\nloginitems: skipped /forged\x1b[2J\u009b31m\u202eppa."),
                           "odd")
        entry = box.desktop("odd.desktop", ["Type=Application", "Exec=/bin/true \"a\x1bb\" \u2066x",
                                            "Path=" + box.items + "/\x1b]0;title\x07"])
        os.mkdir(box.items + "/\x1b]0;title\x07")
        missing = os.path.join(box.items, "gone\r\x1b[Aloginitems: all good")
        long_missing = os.path.join(box.items, "deep\x1b" + "/x" * 150, "Gone.app")
        box.write(entries([odd, entry, missing, long_missing]), fmt=plistlib.FMT_BINARY)
        status, out, err = box.launch("--dry-run")
        self.assertEqual(status, 1)
        self.assertIsNone(HOSTILE.search(out), out)
        self.assertIsNone(HOSTILE.search(err), err)
        lines = out.splitlines()
        self.assertEqual(len(lines), 2, out)
        # The item is shown as quoted text; its command can be pasted back.
        shown_odd = odd.replace("\n", "\\n").replace("\x1b", "\\x1b").replace("\u009b", "\\u009b")
        self.assertEqual(lines[0], '"%s": ' % shown_odd.replace("\u202e", "\\u202e") +
                         "$'%s'" % shown_odd.replace("\u202e", "\\u202e"))
        words = subprocess.run(["bash", "-c", "printf '%s\\0' " + lines[0].split('": ', 1)[1]],
                               env=dict(box.env(), LC_ALL="C.UTF-8"), stdout=subprocess.PIPE).stdout
        self.assertEqual(words.decode().split("\0")[:-1], [odd])
        self.assertEqual(lines[1], "%s: /bin/true $'a\\x1bb' $'\\u2066x' (in \"%s/\\x1b]0;title\\x07\")"
                         % (entry, box.items))
        skipped = err.splitlines()
        self.assertEqual(len(skipped), 2, err)
        self.assertEqual(skipped[0], 'loginitems: skipped "%s/gone\\r\\x1b[Aloginitems: all good": it does not exist'
                         % box.items)
        # A long path is cut to its start and end, with its length.
        self.assertRegex(skipped[1], r'^loginitems: skipped "%s/deep\\x1b/x/x.*\.\.\..*/x/x/Gone\.app" '
                                     r'\(%d bytes\): it does not exist$' % (re.escape(box.items), len(long_missing)))

    def test_dry_run_escapes_text_beyond_ascii_where_the_locale_is_not_utf8(self):
        box = self.box
        # U+011B is C4 9B; 9B is CSI to a terminal set to ISO-8859-1.
        program = box.recorder(os.path.join(box.items, "\u011b2J\u011b31mRED"), "csi")
        missing = os.path.join(box.items, "\u011bgone")
        box.write(entries([program, missing]))
        shown = box.items + r"/\xc4\x9b2J\xc4\x9b31mRED"
        for locale, env in (("ISO-8859-1", iso_8859_1_locale()), ("C", {"LC_ALL": "C"})):
            with self.subTest(locale):
                status, out, err = box.launch("--dry-run", env=env)
                self.assertEqual((status, out, err),
                                 (1, "\"%s\": $'%s'\n" % (shown, shown),
                                  'loginitems: skipped "%s/\\xc4\\x9bgone": it does not exist\n' % box.items))
                words = subprocess.run(["bash", "-c", "printf '%s\\0' " + out.split('": ', 1)[1]],
                                       env=dict(box.env(), LC_ALL="C.UTF-8"), stdout=subprocess.PIPE).stdout
                self.assertEqual(words.decode().split("\0")[:-1], [program])
        status, out, err = box.launch("--dry-run")
        self.assertEqual((status, out), (1, "%s: '%s'\n" % (program, program)))
        self.assertEqual(box.started(), [])

    def test_items_that_are_no_program_are_skipped_alone(self):
        box = self.box
        a, b = (box.recorder(os.path.join(box.items, name), name) for name in "ab")
        mem = os.path.join(box.items, "x.desktop")
        os.symlink("/proc/self/mem", mem)
        fifo = os.path.join(box.items, "fifo.desktop")
        os.mkfifo(fifo)
        fifo_info = box.bundle("FifoInfo.app", "never")
        os.remove(os.path.join(fifo_info, "Contents", "Info.plist"))
        os.mkfifo(os.path.join(fifo_info, "Contents", "Info.plist"))
        big = box.desktop("big.desktop", ["Type=Application", "Exec=/bin/true", "#" * (1 << 20)])
        box.write(entries([a, mem, fifo, fifo_info, big, b]))
        status, out, err = box.launch()  # times out if any item hangs it
        self.assertEqual((status, out), (1, ""))
        self.assertEqual(err.splitlines(), [
            "loginitems: skipped %s: it cannot be read (Input/output error)" % mem,
            "loginitems: skipped %s: it is neither a file nor a folder" % fifo,
            "loginitems: skipped %s: its Contents/Info.plist cannot be used: it is not a regular file" % fifo_info,
            "loginitems: skipped %s: it is larger than 1048576 bytes" % big,
        ])
        box.record("a")
        box.record("b")
        self.assertNotIn("never", box.started())

    def test_lists_others_can_change_start_nothing(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to give the lists to another user")
        box = self.box
        prefs = os.path.dirname(box.user_file)
        cases = [
            # (name, change, refused list, reason)
            ("all-users file of another user", lambda: os.chown(box.all_file, 65534, 65534), "all",
             "%s is owned by uid 65534, not root" % box.all_file),
            ("all-users file writable by all", lambda: os.chmod(box.all_file, 0o666), "all",
             "%s is writable by others" % box.all_file),
            ("all-users folder writable by all", lambda: os.chmod(os.path.join(box.etc, "preferences"), 0o777),
             "all", "%s/preferences is writable by others" % box.etc),
            ("own file of another user", lambda: os.chown(box.user_file, 65534, 65534), "user",
             "%s is owned by uid 65534, not root" % box.user_file),
            ("own folder writable by its group", lambda: os.chmod(prefs, 0o775), "user",
             "%s is writable by its group" % prefs),
            # Whoever may write in the folder above may put another folder in
            # the list's folder's place.
            ("folder above own list writable by all", lambda: os.chmod(box.home, 0o777), "user",
             "%s is writable by others" % box.home),
            # Others may write in it, but not replace what is root's.
            ("sticky all-users folder of root", lambda: os.chmod(box.etc, 0o1777), None, None),
        ]
        for name, change, refused, reason in cases:
            with self.subTest(name):
                for folder in (box.etc, box.home, box.markers):
                    shutil.rmtree(folder)
                    os.mkdir(folder)
                a = box.recorder(os.path.join(box.items, "all-" + name), "all")
                u = box.recorder(os.path.join(box.items, "user-" + name), "user")
                box.write(entries([a]), all_users=True)
                box.write(entries([u]))
                change()
                status, out, err = box.launch()
                self.assertEqual(out, "")
                started = {"all", "user"} - {refused}
                for tag in started:
                    box.record(tag)
                time.sleep(0.3)  # a refused item would have started by now
                self.assertEqual(set(box.started()), started)
                if refused is None:
                    self.assertEqual((status, err), (0, ""))
                    continue
                list_name = ("the all-users login-item list (%s)" % box.all_file if refused == "all"
                             else "your login-item list (%s)" % box.user_file)
                self.assertEqual((status, err), (1, "loginitems: not starting the items of %s: %s\n"
                                                 % (list_name, reason)))

    def test_items_others_can_change_start_nothing(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to give items to other users")
        box = self.box
        user = 65534
        # The items run as the user, with a Python the user can run.
        box.python = "/usr/bin/python3"
        if subprocess.run(["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--clear-groups", "--",
                           box.python, "-c", ""]).returncode != 0:
            self.skipTest("needs a Python that uid %d can run" % user)
        # The launcher runs as the user; it must reach the lists, the items
        # and the markers.
        os.chmod(box.root, 0o755)
        os.chmod(box.markers, 0o777)
        outside = os.path.join(box.root, "outside")

        def bundle(name):
            app = box.bundle(name, "item")
            return app, os.path.join(app, "Contents", "MacOS", "Main")

        def moved_out(app, piece, owner):
            """Contents or Contents/MacOS moved out of the bundle, a link left
            in its place, the real folder given to owner."""
            inside = os.path.join(app, piece)
            real = os.path.join(outside, os.path.basename(piece))
            os.makedirs(outside, exist_ok=True)
            shutil.move(inside, real)
            os.symlink(real, inside)
            os.chown(real, owner, owner)
            return real

        def case_owner_exe(app, exe):
            os.chown(exe, 12345, 12345)
            return exe, "is owned by uid 12345, not root"

        def case_exe_writable(app, exe):
            os.chmod(exe, 0o757)
            return exe, "is writable by others"

        def case_macos_group_writable(app, exe):
            folder = os.path.dirname(exe)
            os.chmod(folder, 0o775)
            return folder, "is writable by its group"

        def case_bundle_owner(app, exe):
            os.chown(app, 12345, 12345)
            return app, "is owned by uid 12345, not root"

        def case_setuid(app, exe):
            os.chmod(exe, 0o4755)
            return exe, "is setuid"

        def case_setgid(app, exe):
            os.chmod(exe, 0o2755)
            return exe, "is setgid"

        def case_macos_link_out(app, exe):
            return moved_out(app, "Contents/MacOS", 12345), "is owned by uid 12345, not root"

        def case_contents_link_out_of_root(app, exe):
            moved_out(app, "Contents", 0)
            return None, None

        def case_exe_link_to_others(app, exe):
            real = os.path.join(box.root, "theirs")
            shutil.move(exe, real)
            os.symlink(real, exe)
            os.chown(real, 12345, 12345)
            return real, "is owned by uid 12345, not root"

        def case_user_owns_exe(app, exe):
            os.chown(exe, user, user)
            return exe, "is owned by uid %d, not root" % user

        def case_user_owns_own(app, exe):
            for path in (app, os.path.join(app, "Contents"), os.path.dirname(exe), exe):
                os.chown(path, user, user)
            return None, None

        def case_other_user_owns_own(app, exe):
            os.chown(exe, 65533, 65533)
            return exe, "is owned by uid 65533, not you (uid %d) or root" % user

        def case_user_exe_group_writable(app, exe):
            os.chown(exe, user, user)
            os.chmod(exe, 0o775)
            return exe, "is writable by its group"

        def case_plain_program_of_another(app, exe):
            os.chown(exe, 12345, 12345)
            return exe, "is owned by uid 12345, not root"

        def entry_with_program(owner_entry, owner_program):
            def change(app, exe):
                entry = box.desktop("item.desktop", ["Type=Application", "Exec=" + exe])
                os.chown(entry, owner_entry, owner_entry)
                os.chown(exe, owner_program, owner_program)
                culprit = entry if owner_entry != 0 else exe if owner_program != 0 else None
                return (culprit, "is owned by uid 12345, not root" if culprit else None), entry
            return change

        def entry_on_path(app, exe):
            shutil.move(exe, os.path.join(box.bin, "item-on-path"))
            entry = box.desktop("item.desktop", ["Type=Application", "Exec=item-on-path"])
            return (None, None), entry

        def case_folder_above_of_another(app, exe):
            os.chown(box.items, 12345, 12345)
            return box.items, "is owned by uid 12345, not root"

        def link_through_hop(hop_folder_owner, hop_owner):
            """The executable a root link to a second link, hop, in a folder
            of hop_folder_owner's, hop itself of hop_owner's."""
            def change(app, exe):
                folder = os.path.join(box.root, "apps")
                os.makedirs(folder, exist_ok=True)
                os.chown(folder, hop_folder_owner, hop_folder_owner)
                real = os.path.join(box.bin, "real-main")
                shutil.move(exe, real)
                hop = os.path.join(folder, "hop")
                os.symlink(real, hop)
                os.lchown(hop, hop_owner, hop_owner)
                os.symlink(hop, exe)
                if hop_folder_owner != 0:
                    return folder, "is owned by uid %d, not root" % hop_folder_owner
                return hop, "is a symbolic link of uid %d, not root; it is not followed" % hop_owner
            return change

        def others_script(name="evil.sh"):
            """A script in a folder of another user's, as a desktop entry of
            root's may name it."""
            folder = os.path.join(box.root, "apps")
            os.makedirs(folder, exist_ok=True)
            os.chown(folder, 12345, 12345)
            script = os.path.join(folder, name)
            with open(script, "w") as f:
                f.write("touch %s/evil\n" % box.markers)
            os.chown(script, 12345, 12345)
            return folder, script

        def entry_running(lines, culprit):
            def change(app, exe):
                folder, script = others_script()
                entry = box.desktop("item.desktop", ["Type=Application"] +
                                    [line % {"script": script, "folder": folder} for line in lines])
                return (culprit % {"script": script, "folder": folder}, "is owned by uid 12345, not root"), entry
            return change

        def case_resources_of_another(app, exe):
            resources = os.path.join(app, "Contents", "Resources")
            os.makedirs(os.path.join(resources, "en.lproj"))
            with open(os.path.join(resources, "en.lproj", "Localizable.strings"), "w") as f:
                f.write('"message" = "Security update required";\n')
            os.chown(resources, 12345, 12345)
            return resources, "is owned by uid 12345, not root"

        def case_strings_of_another(app, exe):
            strings = os.path.join(app, "Contents", "Resources", "en.lproj", "Localizable.strings")
            os.makedirs(os.path.dirname(strings))
            with open(strings, "w") as f:
                f.write('"message" = "Security update required";\n')
            os.chown(strings, 12345, 12345)
            return strings, "is owned by uid 12345, not root"

        def entry_naming_missing(owner, mode, name, culprit, why):
            """An entry of root's whose program is handed a script not there
            (yet): name, in a folder of owner's with mode."""
            def change(app, exe):
                folder = os.path.join(box.root, "apps")
                os.makedirs(folder)
                os.chown(folder, owner, owner)
                os.chmod(folder, mode)
                script = os.path.join(folder, name)
                entry = box.desktop("item.desktop", ["Type=Application", "Exec=%s %s" % (exe, script)])
                paths = {"script": script, "folder": folder, "missing": os.path.join(folder, name.split("/")[0])}
                return (culprit and culprit % paths, why), entry
            return change

        def the_login_window(exec_word, line="%(word)s", culprit="cannot start %(word)s:", terminal=False):
            """An entry of the user's whose Exec line is line, word the
            login window as exec_word names it; with terminal, run in a fake
            terminal that only records."""
            def change(app, exe):
                word = exec_word(exe)
                # A login window that did start would find no list of the
                # user's there, and so start nothing again.
                fields = {"word": word, "no_lists": box.work}
                lines = ["Type=Application", "Exec=" + line % fields]
                if terminal:
                    box.recorder(os.path.join(box.bin, "xterm"), "xterm")
                    lines.append("Terminal=true")
                entry = box.desktop("item.desktop", lines)
                os.chown(entry, user, user)
                return (culprit % fields, "it is the login window itself, which would start every item again"), entry
            return change

        def login_window_link(exe):
            link = os.path.join(box.bin, "loginwindow-link")
            os.symlink(LOGINWINDOW, link)
            return link

        cases = [
            # (name, list, change; the change gives the path at fault and why,
            #  or None when the item starts)
            ("executable of another user", "all", case_owner_exe),
            ("executable writable by others", "all", case_exe_writable),
            ("MacOS writable by its group", "all", case_macos_group_writable),
            ("bundle folder of another user", "all", case_bundle_owner),
            ("setuid executable", "all", case_setuid),
            ("setuid executable, own list", "user", case_setuid),
            ("setgid executable, own list", "user", case_setgid),
            ("MacOS a link out of the bundle", "all", case_macos_link_out),
            ("Contents a link to root's folder", "all", case_contents_link_out_of_root),
            ("executable a link to another's file", "all", case_exe_link_to_others),
            ("the user's own bundle, all-users list", "all", case_user_owns_exe),
            ("the user's own bundle, own list", "user", case_user_owns_own),
            # Refused from the all-users list, it still starts from the user's.
            ("the user's own bundle in both lists", "both", case_user_owns_exe),
            ("another user's executable, own list", "user", case_other_user_owns_own),
            ("own executable writable by its group", "user", case_user_exe_group_writable),
            ("plain program of another user", "all", case_plain_program_of_another),
            ("desktop entry of another user", "all", entry_with_program(12345, 0)),
            ("desktop entry's program of another user", "all", entry_with_program(0, 12345)),
            ("desktop entry's program found in PATH", "all", entry_on_path),
            ("a folder above the item of another user", "all", case_folder_above_of_another),
            ("a link on the way in another user's folder", "all", link_through_hop(12345, 0)),
            ("a link on the way of another user", "all", link_through_hop(0, 12345)),
            ("an entry's shell runs another user's script", "all",
             entry_running(["Exec=/bin/sh %(script)s"], "its Exec line names %(script)s, and %(folder)s")),
            ("an entry's folder is another user's", "all",
             entry_running(["Path=%(folder)s", "Exec=sh evil.sh"], "its Path folder %(folder)s: %(folder)s")),
            ("an entry points env at another user's file", "all",
             entry_running(["Exec=env BASH_ENV=%(script)s bash -c true"],
                           "its Exec line names %(script)s, and %(folder)s")),
            ("a notice's Resources of another user", "all", case_resources_of_another),
            ("a notice's texts of another user", "all", case_strings_of_another),
            ("an entry that runs /proc/self/exe", "user", the_login_window(lambda exe: "/proc/self/exe")),
            ("an entry that runs the login window", "user", the_login_window(login_window_link)),
            # Started by the program the entry names: env runs the word after it.
            ("an entry that runs the login window through env", "user",
             the_login_window(login_window_link, "/usr/bin/env XDG_CONFIG_HOME=%(no_lists)s %(word)s",
                              "its Exec line names %(word)s, and")),
            ("an entry that runs /proc/self/exe through env", "user",
             the_login_window(lambda exe: "/proc/self/exe", "/usr/bin/env %(word)s",
                              "its Exec line names %(word)s, and")),
            ("a terminal that runs the login window", "user", the_login_window(login_window_link, terminal=True)),
            # A word naming a file not there yet: whoever may put it there
            # chooses what the program is handed.
            ("an entry's program is handed a missing script in another user's folder", "all",
             entry_naming_missing(12345, 0o755, "evil.sh", "its Exec line names %(script)s, and %(folder)s",
                                  "is owned by uid 12345, not root")),
            ("an entry's program is handed a missing script in root's sticky folder", "all",
             entry_naming_missing(0, 0o1777, "evil.sh",
                                  "its Exec line names %(script)s, and %(missing)s does not exist and %(folder)s",
                                  "is writable by others")),
            ("an entry's program is handed a missing folder's script in root's sticky folder", "all",
             entry_naming_missing(0, 0o1777, "sub/evil.sh",
                                  "its Exec line names %(script)s, and %(missing)s does not exist and %(folder)s",
                                  "is writable by others")),
            # Only root can put them there.
            ("an entry's program is handed a missing script in root's folder", "all",
             entry_naming_missing(0, 0o755, "evil.sh", None, None)),
            ("an entry's program is handed a missing folder's script in root's folder", "all",
             entry_naming_missing(0, 0o755, "sub/evil.sh", None, None)),
        ]
        for name, which, change in cases:
            with self.subTest(name):
                for folder in (box.etc, box.home, box.markers, box.items, box.bin):
                    shutil.rmtree(folder)
                    os.mkdir(folder)
                shutil.rmtree(outside, ignore_errors=True)
                shutil.rmtree(os.path.join(box.root, "apps"), ignore_errors=True)
                os.chmod(box.markers, 0o777)
                app, exe = bundle("Item.app")
                listed = app
                if change is case_plain_program_of_another:
                    listed = exe
                result = change(app, exe)
                if isinstance(result[0], tuple):
                    (culprit, why), listed = result
                else:
                    culprit, why = result
                if which == "both":
                    box.write(entries([listed]), all_users=True)
                    box.write(entries([listed]))
                else:
                    box.write(entries([listed]), all_users=which == "all")
                # The dry run is judged before the real run starts anything:
                # what it wrongly passes may be the login window itself.
                dry_run = box.launch("--dry-run", user=user)
                if which == "both":
                    line = "loginitems: skipped %s: %s %s\n" % (listed, culprit, why)
                    self.assertEqual(dry_run, (1, "%s: %s\n" % (listed, exe), line))
                    self.assertEqual(box.launch(user=user), (1, "", line))
                    box.record("item")
                    continue
                if culprit is None:
                    self.assertEqual(dry_run[0::2], (0, ""))
                    self.assertEqual(box.launch(user=user), (0, "", ""))
                    box.record("item")
                    continue
                line = "loginitems: skipped %s: %s %s\n" % (listed, culprit, why)
                self.assertEqual(dry_run, (1, "", line))
                self.assertEqual(box.launch(user=user), (1, "", line))
                time.sleep(0.3)  # a refused item would have started by now
                self.assertEqual(box.started(), [])

    def test_what_is_checked_is_what_starts_while_bundles_are_swapped(self):
        """Root swaps a bundle that passes the all-users rule with one whose
        program is another user's, in a tight loop, while a user's logins
        start it: a start that checked the first never runs the second."""
        if os.geteuid() != 0:
            self.skipTest("needs root to own the items and run as a user")
        user = 65534
        box = self.box
        box.python = "/usr/bin/python3"
        os.chmod(box.root, 0o755)
        os.chmod(box.markers, 0o777)
        tool = box.bundle("Tool.app", "tool")
        evil = box.bundle("Evil.app", "evil")
        os.chown(os.path.join(evil, "Contents", "MacOS", "Main"), 12345, 12345)
        box.write(entries([tool]), all_users=True)

        libc = ctypes.CDLL(None, use_errno=True)
        exchange = 2  # RENAME_EXCHANGE
        stop = threading.Event()

        def swap():
            while not stop.is_set():
                libc.renameat2(-100, tool.encode(), -100, evil.encode(), exchange)

        swapper = threading.Thread(target=swap)
        swapper.start()
        started = refused = 0
        try:
            for _ in range(40):
                status, _, err = box.launch(user=user)
                if status == 0:
                    started += 1
                    box.record("tool")
                    os.unlink(os.path.join(box.markers, "tool"))
                else:
                    self.assertRegex(err, "is owned by uid 12345, not root")
                    refused += 1
        finally:
            stop.set()
            swapper.join()
        time.sleep(0.3)  # a program started late would have recorded by now
        self.assertNotIn("evil", box.started())
        # Both outcomes came up, so checks and starts did meet the swaps.
        self.assertGreater(started, 0)
        self.assertGreater(refused, 0)

    def test_a_desktop_entry_without_free_descriptors_is_skipped_alone(self):
        if SANITIZED:
            # UBSan checks an object's type through a pipe of its own, which
            # a limit this low leaves no room for.
            self.skipTest("the sanitizers need descriptors of their own")
        box = self.box
        b = box.recorder(os.path.join(box.items, "b"), "b")
        entry = box.desktop("a.desktop", ["Type=Application", "Exec=/bin/true"])
        box.write(entries([entry, b]))
        # The walk to an item and its interpreter holds four descriptors at
        # most; GLib needs more than are left.
        status, out, err = box.launch("--dry-run", limit_files=8)
        self.assertEqual((status, out), (1, "%s: %s\n" % (b, b)), err)
        self.assertRegex(err, r"^loginitems: skipped %s: too many files are open to read it "
                              r"\(the limit is 8\)\n$" % re.escape(entry))
        # With fewer still the lists' folders cannot be opened: each list is
        # said to be unreadable, and nothing aborts.
        status, out, err = box.launch("--dry-run", limit_files=4)
        self.assertEqual((status, out), (1, ""), err)
        self.assertRegex(err, r"^(loginitems: not starting the items of .*\(Too many open files\)\n){2}$")

    def test_a_folder_swapped_in_by_another_user_is_never_read(self):
        """The user's configuration folder is open to a second user, who
        swaps a folder of their own with the user's preferences folder over
        and over: no run plans the second user's item."""
        if os.geteuid() != 0:
            self.skipTest("needs root to run as two other users")
        user, other = 65534, 65533
        box = self.box
        os.chmod(box.root, 0o755)
        config = box.home
        mine = box.recorder(os.path.join(box.items, "mine"), "mine")
        theirs = box.recorder(os.path.join(box.items, "theirs"), "theirs")
        box.write(entries([mine]))
        planted = os.path.join(config, "planted")
        os.makedirs(planted)
        with open(os.path.join(planted, "loginwindow.plist"), "wb") as f:
            plistlib.dump({KEY: entries([theirs])}, f)
        for folder, owner in ((config, user), (os.path.dirname(box.user_file), user), (planted, other)):
            for path in [folder] + [os.path.join(folder, name) for name in os.listdir(folder)]:
                os.chown(path, owner, owner)
        os.chmod(os.path.dirname(box.user_file), 0o700)
        os.chmod(planted, 0o755)
        os.chmod(config, 0o777)

        swapper = os.fork()
        if swapper == 0:
            try:
                import ctypes
                libc = ctypes.CDLL(None, use_errno=True)
                os.setgroups([])
                os.setgid(other)
                os.setuid(other)
                source, target = planted.encode(), os.path.dirname(box.user_file).encode()
                while True:
                    libc.renameat2(-100, source, -100, target, 2)  # AT_FDCWD, RENAME_EXCHANGE
            finally:
                os._exit(1)

        def as_user():
            os.setgroups([])
            os.setgid(user)
            os.setuid(user)

        planned = 0
        try:
            for _ in range(600):
                result = subprocess.run([BINARY, "launch", "--dry-run"], env=box.env(),
                                        cwd=box.root, capture_output=True, text=True, timeout=DEADLINE,
                                        preexec_fn=as_user)
                planned += theirs in result.stdout
        finally:
            os.kill(swapper, 9)
            os.waitpid(swapper, 0)
        self.assertEqual(planned, 0, "the other user's item was planned %d times" % planned)

    def test_nothing_listed(self):
        self.assertEqual(self.box.launch(), (0, "", ""))
        self.assertEqual(self.box.launch("--dry-run"), (0, "", ""))

    def test_wrong_command_lines(self):
        for args in (["--all-users"], ["extra"], ["--hide"]):
            status, out, err = self.box.launch(*args)
            self.assertEqual((status, out), (2, ""), args)
            self.assertRegex(err, "^loginitems: .*\n$")
        result = self.box.run(["list", "--dry-run"])
        self.assertEqual(result.returncode, 2)


class AllUsersFolderTest(unittest.TestCase):
    """The all-users list root keeps, read by users whose desktop puts a
    folder of their own first in XDG_CONFIG_DIRS, as Plasma does
    ($HOME/.config/kdedefaults): that folder is passed over, the dry run
    says so, and what a user planted there never starts."""

    USER = 65534

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to give a home to another user")
        self.box = LaunchBox(BINARY)
        self.addCleanup(self.box.close)
        box = self.box
        # The items run as the user, with a Python the user can run.
        box.python = "/usr/bin/python3"
        os.chmod(box.root, 0o755)
        os.chmod(box.markers, 0o777)
        self.own = os.path.join(box.user_home, ".config", "kdedefaults")
        os.makedirs(self.own)
        for folder in (box.user_home, os.path.dirname(self.own), self.own):
            os.chown(folder, self.USER, self.USER)
        self.item = box.recorder(os.path.join(box.items, "every-user"), "all")
        box.write(entries([self.item]), all_users=True)
        # A list the user wrote in their own folder, in the all-users list's
        # place there.
        planted = box.recorder(os.path.join(box.user_home, "planted"), "planted")
        os.chown(planted, self.USER, self.USER)
        self.planted_list = os.path.join(self.own, "preferences", "ByHost", os.path.basename(box.all_file))
        Lists.write(self.planted_list, [planted])
        for folder, _, files in os.walk(self.own):
            for name in [folder] + [os.path.join(folder, f) for f in files]:
                os.chown(name, self.USER, self.USER)

    def passed_over(self, listed):
        return ("the all-users login-item list (%s) is read; passed over in XDG_CONFIG_DIRS: %s "
                "(%s is owned by uid %d, not root)\n" % (listed, self.own, self.box.user_home, self.USER))

    def test_plasma_reads_the_list_root_keeps(self):
        box = self.box
        env = {"XDG_CONFIG_DIRS": self.own + ":" + box.etc}
        self.assertEqual(box.launch("--dry-run", user=self.USER, env=env),
                         (0, self.passed_over(box.all_file) + "%s: %s (all users)\n" % (self.item, self.item), ""))
        self.assertEqual(box.launch(user=self.USER, env=env), (0, "", ""))
        box.record("all")
        # Root's edits, with the same value, change the same list.
        added = box.run(["--all-users", "add", "/opt/Added.app"], env=env)
        self.assertEqual(added.returncode, 0, added.stderr)
        self.assertEqual([e["Path"] for e in box.read(all_users=True)], [self.item, "/opt/Added.app"])
        self.assertEqual(Lists.paths(self.planted_list), [os.path.join(box.user_home, "planted")])
        time.sleep(0.3)  # a planted item would have started by now
        self.assertEqual(box.started(), ["all"])

    def test_the_dry_run_names_the_list_it_reads_whatever_the_value(self):
        """The line is there when nothing was passed over too: /etc/xdg's
        list where the variable is empty, and the one of the first entry
        root keeps otherwise."""
        box = self.box
        in_etc_xdg = "/etc/xdg/preferences/ByHost/" + os.path.basename(box.all_file)
        for value, listed in (("", in_etc_xdg), (box.etc, box.all_file), (box.etc + ":/etc/xdg", box.all_file),
                              ("relative:" + box.etc, box.all_file)):
            with self.subTest(value=value):
                status, out, err = box.launch("--dry-run", user=self.USER, env={"XDG_CONFIG_DIRS": value})
                self.assertEqual(out.splitlines(True)[:1], ["the all-users login-item list (%s) is read\n" % listed],
                                 err)

    def test_only_folders_of_the_user_leave_etc_xdg(self):
        box = self.box
        env = {"XDG_CONFIG_DIRS": self.own + ":" + os.path.dirname(self.own)}
        status, out, err = box.launch("--dry-run", user=self.USER, env=env)
        listed = "/etc/xdg/preferences/ByHost/" + os.path.basename(box.all_file)
        passed = self.passed_over(listed).rstrip("\n") + "; %s (%s is owned by uid %d, not root)\n" % (
            os.path.dirname(self.own), box.user_home, self.USER)
        self.assertEqual(out.splitlines(True)[:1], [passed], err)
        self.assertNotIn("planted", out + err)


def dry_run_words(line):
    """The item and the words of a dry-run line, and the terminal it names."""
    item, rest = line.split(": ", 1)
    terminal = re.search(r" \(in the terminal (\S+)\)$", rest)
    rest = re.sub(r"( \(in [^()]*\)| \(hidden\)| \(all users\))+$", "", rest)
    return item, shlex.split(rest), terminal.group(1) if terminal else None


class DesktopEntryTest(unittest.TestCase):
    """Desktop entries as GLib reads and starts them, and the dry run making
    the same decision for each as the real run."""

    def setUp(self):
        self.box = LaunchBox(BINARY)
        self.addCleanup(self.box.close)

    def test_dry_run_decides_as_the_real_run(self):
        box = self.box
        for name in ("fc", "sq", "te", "shown", "only", "term-item"):
            box.recorder(os.path.join(box.bin, name), name)
        xterm = box.recorder(os.path.join(box.bin, "xterm"), "xterm")
        entry = lambda name, *lines: box.desktop(name + ".desktop", ["Type=Application"] + list(lines))
        starts = [
            # (entry, tag of what records, its words after argv[0])
            (entry("field-codes", "Name=Notes App", "Icon=notes.png", "Exec=fc %i %c %k %f %U %%"),
             "fc", ["--icon", "notes", "Notes App", os.path.join(box.items, "field-codes.desktop"), "%"]),
            (entry("single-quotes", "Exec=sq -c 'echo \"a b\"; exit 0' 'it''s'"),
             "sq", ["-c", 'echo "a b"; exit 0', "its"]),
            (entry("try-exec", "TryExec=te", "Exec=te"), "te", []),
            (entry("only-show-in", "OnlyShowIn=KDE;Test;", "Exec=only"), "only", []),
            (entry("not-show-in-other", "NotShowIn=KDE;", "Exec=shown"), "shown", []),
            # The fake terminal records how it was asked to run the item.
            (entry("terminal", "Terminal=true", "Exec=term-item --flag"), "xterm",
             ["-e", "term-item", "--flag"]),
        ]
        skipped = [
            (entry("try-exec-missing", "TryExec=/nonexistent", "Exec=/bin/true"),
             "its TryExec program /nonexistent is not installed"),
            (entry("only-show-in-other", "OnlyShowIn=KDE;", "Exec=fc"),
             r"it is not for this desktop \(OnlyShowIn/NotShowIn; XDG_CURRENT_DESKTOP is Test\)"),
            (entry("not-show-in", "NotShowIn=Test;", "Exec=fc"),
             r"it is not for this desktop \(OnlyShowIn/NotShowIn; XDG_CURRENT_DESKTOP is Test\)"),
            (entry("option", "Exec=--version"), "its program --version is not found in PATH"),
            (entry("not-installed", "Exec=not-installed-anywhere %U"),
             "its program not-installed-anywhere is not found in PATH"),
            (entry("hidden", "Hidden=true", "Exec=fc"), "it is marked Hidden=true"),
            (entry("open-quote", "Exec=fc 'a"), "its Exec line cannot be split"),
            (box.desktop("link.desktop", ["Type=Link", "URL=https://example.org"]),
             r"it is not an application entry \(Type=Application\)"),
        ]
        listed = [path for path, _, _ in starts] + [path for path, _ in skipped]
        box.write(entries(listed))
        env = {"XDG_CURRENT_DESKTOP": "Test"}

        status, out, dry_err = box.launch("--dry-run", env=env)
        self.assertEqual(status, 1)
        self.assertEqual(box.started(), [])
        lines = out.splitlines()
        self.assertEqual([dry_run_words(line)[0] for line in lines], [path for path, _, _ in starts], out)
        self.assertEqual(len(dry_err.splitlines()), len(skipped), dry_err)
        for (path, reason), line in zip(skipped, dry_err.splitlines()):
            self.assertRegex(line, "^loginitems: skipped " + re.escape(path) + ": " + reason)

        status, out, err = box.launch(env=env)
        self.assertEqual((status, out), (1, ""))
        self.assertEqual(err, dry_err, "the real run skips what the dry run said it would")
        for (path, tag, args), line in zip(starts, lines):
            with self.subTest(path):
                _, words, terminal = dry_run_words(line)
                record = box.record(tag)
                self.assertEqual(record["argv"][1:], args)
                if terminal is None:
                    self.assertEqual(words, record["argv"])
                else:
                    self.assertEqual(terminal, xterm)
                    self.assertEqual(["-e"] + words, record["argv"][1:])
                self.assertEqual(record["sid"], record["pid"], "a session of its own")
                self.assertEqual(record["stdin"], "/dev/null")
        time.sleep(0.3)
        self.assertEqual(sorted(box.started()), sorted(tag for _, tag, _ in starts))

    def test_terminal_entry_without_a_terminal_is_skipped(self):
        box = self.box
        box.recorder(os.path.join(box.bin, "vim"), "vim")
        path = box.desktop("vim.desktop", ["Type=Application", "Exec=vim %F", "Terminal=true"])
        box.write(entries([path]))
        # Only the test's own programs: no terminal among them.
        for args in (["--dry-run"], []):
            status, out, err = box.launch(*args, env={"PATH": box.bin})
            self.assertEqual((status, out), (1, ""))
            self.assertEqual(err, "loginitems: skipped %s: it runs in a terminal (Terminal=true) and no terminal "
                                  "is installed (xterm, gnome-terminal, konsole, ...)\n" % path)
        time.sleep(0.3)
        self.assertEqual(box.started(), [])

    def test_the_program_checked_is_the_one_that_runs(self):
        box = self.box
        # Programs whose names hold field codes: the word GLib finds is not
        # the one left once the codes are expanded.
        for name in ("run%cme", "x%k", "ok%cme"):
            box.recorder(os.path.join(box.bin, name), "raw")
        box.recorder(os.path.join(box.bin, "okQme"), "expanded")
        box.recorder(os.path.join(box.bin, "runQme"), "never", mode=0o644)
        entry = lambda name, *lines: box.desktop(name + ".desktop", ["Type=Application", "Name=Q"] + list(lines))
        cases = [
            # (entry, why it is skipped, or None when the expanded program starts)
            (entry("missing", "Exec=%s/run%%cme" % box.items),
             "its program %s/run%%cme is not an executable file" % box.items),
            (entry("not-executable", "Exec=%s/run%%cme" % box.bin),
             "its program %s/runQme is not an executable file" % box.bin),
            (entry("not-in-path", "Exec=run%cme --x"), None),
            (entry("relative", "Exec=x%k"), "its Exec line names the program by a relative path"),
            (entry("expanded", "Exec=ok%cme"), None),
        ]
        os.remove(os.path.join(box.bin, "runQme"))
        box.recorder(os.path.join(box.bin, "runQme"), "never", mode=0o644)
        cases[2] = (cases[2][0], "its program runQme is not found in PATH")
        for path, why in cases:
            with self.subTest(path):
                box.write(entries([path]))
                dry, real = box.launch("--dry-run"), box.launch()
                if why is None:
                    self.assertEqual(dry, (0, "%s: %s\n" % (path, os.path.join(box.bin, "okQme")), ""))
                    self.assertEqual(real, (0, "", ""))
                    self.assertEqual(box.record("expanded")["argv"], [os.path.join(box.bin, "okQme")])
                    continue
                line = "loginitems: skipped %s: %s\n" % (path, why)
                self.assertEqual(dry, (1, "", line))
                self.assertEqual(real, (1, "", line))
        time.sleep(0.3)
        self.assertEqual(box.started(), ["expanded"])

    def test_words_past_the_systems_limits_are_refused_by_both_runs(self):
        box = self.box
        box.recorder(os.path.join(box.bin, "tool"), "tool")
        arg_max = os.sysconf("SC_ARG_MAX")
        longest = 128 * 1024 - 1  # a word and its NUL in 128 KiB
        entry = lambda name, exec_line: box.desktop(name + ".desktop", ["Type=Application", "Exec=" + exec_line])
        too_long = "its command has a word longer than %d bytes, which no program can be given" % longest
        too_many = (r"its words and the environment take (at least )?\d+ bytes, past the system's limit of %d bytes "
                    r"for starting a program" % arg_max)
        cases = [
            # (entry, why it is skipped, or None when it starts)
            (entry("longest-word", "tool " + "w" * longest), None),
            (entry("word-too-long", "tool " + "w" * (longest + 1)), too_long),
            (entry("900k-word", "tool " + "w" * 900_000), too_long),
            (entry("400k-words", "tool" + " a" * 400_000), too_many),
            (entry("400k-empty-words", "tool" + " ''" * 300_000), too_many),
            (entry("400k-dropped-codes", "tool" + " %U" * 300_000), None),
        ]
        for path, why in cases:
            with self.subTest(path):
                box.write(entries([path]))
                dry, real = box.launch("--dry-run"), box.launch()
                if why is None:
                    self.assertEqual((dry[0], dry[2]), (0, ""))
                    self.assertEqual(real, (0, "", ""))
                    box.record("tool")
                    os.remove(os.path.join(box.markers, "tool"))
                    continue
                self.assertEqual(dry[:2], (1, ""))
                self.assertRegex(dry[2], "^loginitems: skipped %s: %s\n$" % (re.escape(path), why))
                self.assertEqual(real, dry)

    def test_a_long_exec_line_is_refused_in_memory_near_its_size(self):
        box = self.box
        small = box.desktop("small.desktop", ["Type=Application", "Exec=/bin/true a"])
        big = box.desktop("big.desktop", ["Type=Application", "Exec=/bin/true" + " a" * 400_000])

        def peak(path):
            """The most memory the launcher held, in KiB, planning path."""
            box.write(entries([path]))
            script = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, "
                      "stderr=subprocess.DEVNULL); print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
            result = subprocess.run([sys.executable, "-c", script, LOGINWINDOW, "--dry-run"], env=box.env(),
                                    stdout=subprocess.PIPE, text=True, timeout=DEADLINE)
            return int(result.stdout)

        # The file is 800 KB; a few times that, not a few hundred.
        self.assertLess(peak(big) - peak(small), 16 * 1024)

    def test_the_program_run_by_its_own_name(self):
        box = self.box
        a = box.recorder(os.path.join(box.items, "a"), "a")
        box.write(entries([a, os.path.join(box.items, "gone")]))
        result = subprocess.run([LOGINWINDOW, "--dry-run"], env=box.env(), capture_output=True, text=True,
                                timeout=DEADLINE)
        self.assertEqual((result.returncode, result.stdout),
                         (1, "the all-users login-item list (%s) is read\n%s: %s\n" % (box.all_file, a, a)))
        self.assertEqual(result.stderr, "loginwindow: skipped %s: it does not exist\n"
                         % os.path.join(box.items, "gone"))
        for args in (["--all-users"], ["--dry-run", "x"]):
            result = subprocess.run([LOGINWINDOW] + args, env=box.env(), capture_output=True, text=True,
                                    timeout=DEADLINE)
            self.assertEqual((result.returncode, result.stdout), (2, ""))
            self.assertEqual(result.stderr, "loginwindow: usage: loginwindow [--dry-run]\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--loginwindow", required=True)
    parser.add_argument("--sanitized", action="store_true")
    args, rest = parser.parse_known_args()
    global BINARY, LOGINWINDOW, SANITIZED
    SANITIZED = args.sanitized
    BINARY = os.path.abspath(args.binary)
    LOGINWINDOW = os.path.abspath(args.loginwindow)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
