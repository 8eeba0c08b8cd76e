#!/usr/bin/env python3
"""The Login Items window end to end, driven the way a screen reader sees it
(AT-SPI through pyatspi) on a private X display with openbox, a private
session bus and the accessibility bus, over temporary XDG folders. Each case
checks the list file with plistlib afterwards.

  test_window.py --window PATH --binary LOGINITEMS --catalogs LOCALEDIR [--screenshot PNG] [unittest args]
"""
import argparse
import fcntl
import os
import plistlib
import re
import subprocess
import sys
import struct
import unittest
import zlib

import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, GLib  # noqa: E402

from support.atspisession import AtspiSession, wait_for
from support.sandbox import Sandbox, utf8_locale
from support.xsession import XSession

ARGS = None
SCRIPT = "#!/bin/sh\nexit 0\n"


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = XSession(window_manager=True, focus_new=True)
        try:
            cls.atspi = AtspiSession(cls.x.display)
        except Exception:
            cls.x.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.atspi.close()
        cls.x.close()

    def setUp(self):
        self.box = Sandbox(ARGS.binary)
        self.addCleanup(self.box.close)
        self.data = os.path.join(self.box.root, "data")
        os.makedirs(os.path.join(self.data, "applications"))
        os.makedirs(os.path.dirname(self.box.user_file))
        # As an install lays it out: the launcher's own autostart entry,
        # without which no login item starts.
        self.launcher = os.path.join(self.box.etc, "autostart", "loginitems-launch.desktop")
        os.makedirs(os.path.dirname(self.launcher))
        with open(self.launcher, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Login Items\nExec=%s launch\nNoDisplay=true\n"
                    % ARGS.binary)
        self.window = None

    def env(self):
        env = self.atspi.env(self.x.env)
        env.update(self.box.env())
        env.update(DISPLAY=self.x.display, GTK_USE_PORTAL="0", XDG_DATA_DIRS=self.data + ":/usr/local/share:/usr/share",
                   XDG_DATA_HOME=os.path.join(self.box.root, "data-home"), XDG_CURRENT_DESKTOP="Test",
                   HOME=self.box.root, GSETTINGS_BACKEND="memory", LOGINITEMS_WINDOW_LOCALEDIR=ARGS.catalogs,
                   LOGINITEMS_WINDOW_ALLOW_ROOT="1")
        return env

    def start(self, title="Login Items", popen=None, **env):
        self.window = subprocess.Popen([ARGS.window], env=dict(self.env(), **env), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, **(popen or {}))

        def stop():
            self.window.terminate()
            self.window.wait(timeout=30)
        self.addCleanup(stop)
        self.app = self.atspi.application(self.window.pid)
        self.frame = self.atspi.wait_for_one(self.app, "the window", role="frame", name=title)
        # Keys typed go to the window, as they would for a keyboard user.
        self.x.run("xdotool", "windowactivate", "--sync", str(self.x.wait_for_window_of(self.window)))
        return self.app

    def script(self, name):
        path = os.path.join(self.box.work, name)
        with open(path, "w") as f:
            f.write(SCRIPT)
        os.chmod(path, 0o755)
        return path

    def entries(self):
        """The stored entries as plistlib reads the file."""
        value = self.box.read()
        return value if isinstance(value, list) else None

    def wait_for_entries(self, expected, what):
        return wait_for(lambda: self.entries() == expected, what + ": the list file holds " + repr(expected))

    def row(self, name, list_name="Your login items"):
        lists = self.atspi.wait_for_one(self.frame, "the list " + list_name, role="list box", name=list_name)
        return self.atspi.wait_for_one(lists, "the row " + name, role="list item", name=name)

    def description(self, name, list_name="Your login items"):
        """The description of the row name, looked up afresh: the rows are
        rebuilt after every change, and a row read as it goes is None."""
        try:
            return self.row(name, list_name).description
        except GLib.GError:
            return None

    def add_installed_application(self, button, name):
        """Presses button, chooses the application name and adds it."""
        self.atspi.click(self.button(button))
        applications = self.atspi.wait_for_one(self.app, "the applications", role="list box",
                                               name="Installed applications")
        choice = self.atspi.wait_for_one(applications, name, role="list item", name=name)
        applications.querySelection().selectChild(choice.getIndexInParent())
        dialog = self.atspi.wait_for_one(self.app, "the application dialog", role="dialog",
                                         name="Add an Application")
        self.atspi.click(self.button("Add", dialog))

    def button(self, name, root=None):
        return self.atspi.wait_for_one(root or self.frame, "the button " + name, role="push button", name=name)

    # The message bar's accessible name, in the window's language.
    bar_name = "Message"

    def message(self):
        bar = self.atspi.wait_for_one(self.frame, "the message bar", role="info bar", name=self.bar_name)
        return " ".join(self.atspi.texts(bar))

    def wait_for_message(self, part):
        return wait_for(lambda: part in self.message() and self.message(), "a message with " + repr(part))

    def message_detail(self):
        """The technical detail of the message bar's message: its tooltip."""
        bar = self.atspi.wait_for_one(self.frame, "the message bar", role="info bar", name=self.bar_name)
        return " ".join(label.description for label in self.atspi.find(bar, role="label") if label.description)

    def choose_file(self, path, add_button="Add Program…", accept="Add"):
        """Types path into the file chooser's location entry (ctrl+L) and
        accepts it, as a keyboard user does."""
        self.atspi.click(self.button(add_button))
        chooser = self.atspi.wait_for_one(self.app, "the file chooser", role="file chooser")
        wait_for(lambda: chooser.getState().contains(self.atspi.pyatspi.STATE_ACTIVE), "the file chooser focused")
        self.x.run("xdotool", "key", "--clearmodifiers", "ctrl+l")
        entry = self.atspi.wait_for_one(chooser, "the location entry", role="text")
        entry.queryEditableText().setTextContents(path)
        wait_for(lambda: entry.queryText().getText(0, -1) == path, "the typed path")
        # The chooser takes Return (its Add button) once it has looked the
        # typed location up; until then the button is off and Return does
        # nothing.
        add = self.button(accept, chooser)
        wait_for(lambda: add.getState().contains(self.atspi.pyatspi.STATE_SENSITIVE), "the chooser's Add button on")
        self.x.run("xdotool", "key", "--clearmodifiers", "Return")

    def test_add_a_program_through_the_file_chooser(self):
        program = self.script("notes-sync")
        self.start()
        self.choose_file(program)
        self.wait_for_entries([{"Hide": False, "Path": program}], "added")
        wait_for(lambda: self.description("notes-sync") == "Starts at login", "the state of the added item")
        # Once listed, the same item is not listed twice.
        self.choose_file(self.box.work + "/./notes-sync")
        self.wait_for_message(program + " is already in your login items.")
        self.assertEqual(self.entries(), [{"Hide": False, "Path": program}])

    def test_an_item_listed_as_typed_is_not_listed_again(self):
        program = self.script("indexer")
        link = os.path.join(self.box.work, "indexer-link")
        os.symlink(program, link)
        listed = [{"Hide": False, "Path": link}]
        self.box.write(listed)
        self.start()
        self.row("indexer-link")
        # The command's rule: the path as typed is listed, though the entry
        # would be stored as its real path.
        self.choose_file(link)
        self.wait_for_message(link + " is already in your login items.")
        self.assertEqual(self.entries(), listed)

    def test_an_item_that_cannot_start_is_added_with_a_warning(self):
        plain = os.path.join(self.box.work, "notes.txt")
        with open(plain, "w") as f:
            f.write("not a program\n")
        self.start()
        self.choose_file(plain)
        self.wait_for_entries([{"Hide": False, "Path": plain}], "added all the same")
        text = self.wait_for_message("cannot start now")
        # The row's short sentence; the dry run's words are the detail.
        self.assertIn("It is not a program.", text)
        self.assertNotIn("it is not executable", text)
        self.assertEqual(self.message_detail(), "it is not executable")
        dry_run = self.box.run(["launch", "--dry-run"])
        self.assertIn(("skipped %s: it is not executable" % plain).encode(), dry_run.stderr)

    def test_add_an_installed_application(self):
        entry = os.path.join(self.data, "applications", "org.example.Notes.desktop")
        with open(entry, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Example Notes\nExec=/bin/true\n")
        self.start()
        self.add_installed_application("Add Application…", "Example Notes")
        self.wait_for_entries([{"Hide": False, "Path": entry}], "added")
        wait_for(lambda: self.description("Example Notes") == "Starts at login", "the state of the added application")

    def test_toggle_hide(self):
        program = self.script("clock")
        other = {"Hide": True, "Path": "/usr/bin/env"}
        self.box.write([{"Hide": False, "Path": program}, other])
        self.start()
        self.row("clock")
        checked = self.atspi.pyatspi.STATE_CHECKED
        # Each toggle is saved, however soon it follows the last one: the
        # rows are rebuilt after a change, so the switch is looked up afresh.
        for hide in (True, False, True):
            switch = wait_for(lambda: next((w for w in self.atspi.find(self.frame, name="Start minimized: clock")
                                            if w.getState().contains(checked) != hide), None),
                              "the switch " + ("off" if hide else "on"))
            # Named for what it does, not "Hide" (which reads as "off");
            # it works only under X11, and says so.
            self.assertEqual(switch.description, "Only under X11")
            self.atspi.click(switch)
            self.wait_for_entries([{"Hide": hide, "Path": program}, other], "hidden" if hide else "shown")

    def test_remove_and_undo(self):
        first, second, third = self.script("first"), self.script("second"), self.script("third")
        listed = [{"Hide": False, "Path": first}, {"Hide": True, "Path": second, "Extra": "kept"},
                  {"Hide": False, "Path": third}]
        self.box.write(listed)
        self.start()
        self.row("second")
        self.atspi.click(self.button("Remove second"))
        self.wait_for_entries([listed[0], listed[2]], "removed by its button")
        self.wait_for_message("Removed second.")
        self.atspi.click(self.button("Undo"))
        self.wait_for_entries(listed, "put back in its place, whole")
        self.wait_for_message("Put second back.")
        # The Delete key on the focused row, looked up afresh once the rows
        # are rebuilt.
        wait_for(lambda: len(self.atspi.find(self.frame, role="push button", contains="Remove ")) == 3,
                 "the rows rebuilt")
        row = self.row("third")
        self.assertTrue(row.queryComponent().grabFocus())
        self.x.run("xdotool", "key", "--clearmodifiers", "Delete")
        self.wait_for_entries(listed[:2], "removed by Delete")
        self.atspi.click(self.button("Undo"))
        self.wait_for_entries(listed, "put back")

    def test_a_long_list_shows_every_row_in_order(self):
        # More rows than a screen holds: the ones below come once the
        # window is up, and work as the first ones do.
        listed = [{"Hide": False, "Path": self.script(f"item{i:02d}")} for i in range(40)]
        self.box.write(listed)
        self.start()
        lists = self.atspi.wait_for_one(self.frame, "your list", role="list box", name="Your login items")
        names = [f"item{i:02d}" for i in range(40)]

        def shown():
            # Rows come and go while the window fills or rebuilds the list.
            try:
                return [lists.getChildAtIndex(i).name for i in range(lists.childCount)]
            except Exception:
                return None

        wait_for(lambda: shown() == names, "every row, in the list's order")
        below = lambda name: self.atspi.wait_for_one(lists, name, name=name, showing=False)  # noqa: E731
        self.atspi.click(below("Remove item39"))
        self.wait_for_entries(listed[:39], "the last row's item removed by its button")
        wait_for(lambda: shown() == names[:39], "the rows read again without the removed item")
        self.atspi.click(below("Start minimized: item38"))
        listed[38]["Hide"] = True
        self.wait_for_entries(listed[:39], "the next-to-last row's item hidden by its switch")

    def key(self, *keys):
        for key in keys:
            self.x.run("xdotool", "key", "--clearmodifiers", key)

    def wait_for_focus(self, name):
        focused = self.atspi.pyatspi.STATE_FOCUSED
        return wait_for(lambda: next((w for w in self.atspi.find(self.frame, name=name)
                                      if w.getState().contains(focused)), None), name + " focused")

    def test_keyboard_only(self):
        first, second = self.script("first"), self.script("second")
        self.box.write([{"Hide": False, "Path": first}])
        self.start()
        self.row("first")
        # Add: the button's mnemonic, the chooser's location, Return.
        self.key("alt+p")
        chooser = self.atspi.wait_for_one(self.app, "the file chooser", role="file chooser")
        wait_for(lambda: chooser.getState().contains(self.atspi.pyatspi.STATE_ACTIVE), "the file chooser focused")
        self.key("ctrl+l")
        entry = self.atspi.wait_for_one(chooser, "the location entry", role="text")
        self.x.run("xdotool", "type", "--clearmodifiers", second)
        wait_for(lambda: entry.queryText().getText(0, -1) == second, "the typed path")
        add = self.button("Add", chooser)
        wait_for(lambda: add.getState().contains(self.atspi.pyatspi.STATE_SENSITIVE), "the chooser's Add button on")
        self.key("Return")
        added = [{"Hide": False, "Path": first}, {"Hide": False, "Path": second}]
        self.wait_for_entries(added, "added")
        self.row("second")
        # Escape closes a dialog without a change.
        self.key("alt+a")
        self.atspi.wait_for_one(self.app, "the application dialog", role="dialog", name="Add an Application")
        self.key("Escape")
        wait_for(lambda: not self.atspi.find(self.app, role="dialog", name="Add an Application"),
                 "the application dialog closed")
        # Hide: the list's mnemonic, Tab to the row's switch, space; the
        # switch keeps the focus as the rows are rebuilt.
        self.key("alt+y")
        self.wait_for_focus("first")
        self.key("Tab")
        self.wait_for_focus("Start minimized: first")
        self.key("space")
        self.wait_for_entries([dict(added[0], Hide=True), added[1]], "hidden")
        self.wait_for_focus("Start minimized: first")
        self.key("space")
        self.wait_for_entries(added, "shown again")
        # Remove with Delete, put back with ctrl+Z.
        self.wait_for_focus("Start minimized: first")
        self.key("Delete")
        self.wait_for_entries(added[1:], "removed")
        self.wait_for_message("Removed first.")
        self.key("ctrl+z")
        self.wait_for_entries(added, "put back")
        self.wait_for_message("Put first back.")

    def test_every_control_has_a_name(self):
        self.box.write([{"Hide": False, "Path": self.script("first")}])
        self.box.write([{"Hide": False, "Path": "/usr/bin/env"}], all_users=True)
        autostart = os.path.join(self.box.home, "autostart")
        os.makedirs(autostart)
        with open(os.path.join(autostart, "tray.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Tray\nExec=/bin/true\n")
        self.start()
        self.row("first")
        self.row("Tray", "Desktop autostart entries")
        # With the message bar shown too: its Undo and close buttons.
        self.atspi.click(self.button("Remove first"))
        self.wait_for_message("Removed first.")
        wait_for(lambda: self.atspi.find(self.frame, role="push button", name="Remove first") == [],
                 "the rows rebuilt without the removed item")
        focusable = self.atspi.pyatspi.STATE_FOCUSABLE

        def read():
            # Whole or not at all: a control may go while it is read.
            try:
                controls = [c for c in self.atspi.find(self.frame, showing=True) if c.getState().contains(focusable)]
                return controls, [c.getRoleName() for c in controls if not (c.name or "").strip()]
            except Exception:
                return None
        controls, unnamed = wait_for(read, "the controls read whole")
        self.assertGreater(len(controls), 5)
        self.assertEqual(unnamed, [])

    def row_texts(self, list_name):
        """The window's own words in the rows of list_name: every text the
        rows show or are named by, but for the items' names and paths and
        the technical detail (the dry run's words, in the state's tooltip)."""
        lists = self.atspi.wait_for_one(self.frame, "the list " + list_name, role="list box", name=list_name)
        names, texts = set(), set()
        for row in self.atspi.find(lists, role="list item"):
            names.add(row.name)
            texts.add(row.description)
            for node in self.atspi.find(row):
                texts.add(node.name)
                if node.name != row.description:
                    texts.add(node.description)
        return {t for t in texts if t and t not in names and not t.startswith("/")}

    def test_texts_in_german_and_french(self):
        program, plain = self.script("sync"), os.path.join(self.box.work, "notes")
        with open(plain, "w") as f:
            f.write("not a program\n")
        unstartable = os.path.join(self.box.work, "readme")
        missing = os.path.join(self.box.work, "gone")
        listed = [{"Hide": False, "Path": program}, {"Hide": False, "Path": missing},
                  {"Hide": True, "Path": plain}, {"Hide": False, "Path": program + "-off", "Disabled": True}]
        self.box.write(listed)
        autostart = os.path.join(self.box.home, "autostart")
        os.makedirs(autostart)
        with open(os.path.join(autostart, "tray.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Tray\nExec=/bin/true\nX-GNOME-Autostart-Delay=5\n")
        with open(os.path.join(autostart, "other.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true\nOnlyShowIn=KDE;\n")

        def add_and_refuse(add_button, accept, warned, refused):
            """The message bar after an add that warns (a file that is no
            program) and after one refused (an item listed already)."""
            with open(unstartable, "w") as f:
                f.write("text\n")
            self.choose_file(unstartable, add_button, accept)
            first = self.wait_for_message(warned)
            self.choose_file(program, add_button, accept)
            return [first, self.wait_for_message(refused)]

        self.start()
        wait_for(lambda: self.description("Tray", "Desktop autostart entries"), "the rows")
        english = self.row_texts("Your login items") | self.row_texts("Desktop autostart entries")
        messages = add_and_refuse("Add Program…", "Add", "cannot start now", "already in your login items")
        # The planner's and the store's own words: what a half-translated
        # text would carry inline.
        phrases = ["it is not executable", "it does not exist", "it is marked Hidden=true", "turned off",
                   "it is not for this desktop (OnlyShowIn/NotShowIn)", self.message_detail()]
        self.window.terminate()
        self.window.wait(timeout=30)
        named = set(re.findall(r"[A-Za-z]+", " ".join([self.box.work, "sync notes readme gone Tray Other Login Items"])))
        english_words = {w for w in re.findall(r"[A-Za-z]{4,}", " ".join(english | set(messages) | set(phrases)))
                         if w not in named}
        cases = [
            ("de", "de_DE", "Anmeldeobjekte", "Ihre Anmeldeobjekte", "Startet bei der Anmeldung",
             "Es existiert nicht.", "Minimiert starten: sync", "Anwendung hinzufügen…", "Programm hinzufügen…",
             "Hinzufügen", "kann aber jetzt nicht starten", "bereits in Ihren Anmeldeobjekten", "Meldung"),
            ("fr", "fr_FR", "Éléments de connexion", "Vos éléments de connexion", "Démarre à la connexion",
             "Il n'existe pas.", "Démarrer réduit : sync", "Ajouter une application…", "Ajouter un programme…",
             "Ajouter", "ne peut pas démarrer maintenant", "fait déjà partie", "Message"),
        ]
        for (language, locale, title, own, starts, gone, minimized, add, add_program, accept, warned,
             refused, self.bar_name) in cases:
            with self.subTest(language=language):
                self.box.write(listed)
                self.start(title, LANGUAGE=language, **utf8_locale(locale))
                wait_for(lambda: self.description("sync", own) == starts, "the translated state")
                self.assertEqual(wait_for(lambda: self.description("gone", own), "the reason"), gone)
                self.atspi.wait_for_one(self.frame, "the translated switch", name=minimized)
                self.button(add)
                # No English left in any row: none of the window's words in
                # them is one the English window shows.
                autostart_list = self.atspi.find(self.frame, role="list box")[-1].name
                texts = self.row_texts(own) | self.row_texts(autostart_list)
                self.assertEqual(texts & english, set())
                # Nor inside any text, the message bar's too: not one
                # English word of the English window's texts or of the
                # planner's phrases (a German sentence ending in "it is not
                # executable" fails here).
                shown = texts | set(add_and_refuse(add_program, accept, warned, refused))
                for text in shown:
                    left = {w for w in re.findall(r"[A-Za-z]{4,}", text) if w in english_words}
                    self.assertEqual(left, set(), "English in %r" % text)
                self.window.terminate()
                self.window.wait(timeout=30)

    def detail(self, name):
        """The technical detail of a row's state: its label's tooltip."""
        row = self.row(name)
        labels = [label for label in self.atspi.find(row, role="label") if label.name == row.description]
        return labels[0].description if labels else None

    def test_a_missing_item_says_why_as_the_dry_run_does(self):
        missing = os.path.join(self.box.work, "gone.app")
        not_executable = os.path.join(self.box.work, "plain")
        with open(not_executable, "w") as f:
            f.write(SCRIPT)
        listed = [{"Hide": False, "Path": missing}, {"Hide": False, "Path": not_executable}]
        self.box.write(listed)
        dry_run = self.box.run(["launch", "--dry-run"])
        self.start()
        # A short sentence on the row; the dry run's own words in its detail.
        for name, path, sentence in (("gone.app", missing, "It does not exist."),
                                     ("plain", not_executable, "It is not a program.")):
            wait_for(lambda: self.description(name) == sentence, "the reason of " + name)
            detail = wait_for(lambda: self.detail(name), "the detail of " + name)
            self.assertIn(("skipped %s: %s\n" % (path, detail)).encode(), dry_run.stderr)
        self.assertEqual(self.entries(), listed)

    def test_an_item_turned_off_says_so_and_keeps_its_key(self):
        program, other = self.script("clock"), self.script("mailer")
        self.box.write([{"Hide": False, "Path": program, "Disabled": True}, {"Hide": False, "Path": other}])
        self.start()
        wait_for(lambda: self.description("clock") == "Turned off.", "the state of the item off")
        wait_for(lambda: self.description("mailer") == "Starts at login", "the state of the item on")
        # A change the window makes keeps the key it does not show.
        checked = self.atspi.pyatspi.STATE_CHECKED
        switch = wait_for(lambda: next((w for w in self.atspi.find(self.frame, name="Start minimized: clock")
                                        if not w.getState().contains(checked)), None), "the switch")
        self.atspi.click(switch)
        self.wait_for_entries([{"Hide": True, "Path": program, "Disabled": True}, {"Hide": False, "Path": other}],
                              "hidden")
        result = self.box.run(["enable", program])
        self.assertEqual(result.returncode, 0, result.stderr)
        wait_for(lambda: self.description("clock") == "Starts at login", "the state of the item turned on")

    def test_an_item_added_by_the_command_appears(self):
        program = self.script("mailer")
        self.box.write([])
        self.start()
        self.atspi.wait_for_one(self.frame, "the list", role="list box", name="Your login items")
        result = self.box.run(["add", program])
        self.assertEqual(result.returncode, 0, result.stderr)
        wait_for(lambda: self.description("mailer") == "Starts at login", "the state of the item added elsewhere")
        self.assertEqual(self.entries(), [{"Hide": False, "Path": program}])

    def test_all_users_and_autostart_items_are_shown_read_only(self):
        self.box.write([{"Hide": False, "Path": "/usr/bin/env"}, {"Hide": True, "Path": "/opt/Notes.app"}])
        self.box.write([{"Hide": False, "Path": "/usr/bin/true"}], all_users=True)
        autostart = os.path.join(self.box.home, "autostart")
        os.makedirs(autostart)
        with open(os.path.join(autostart, "tray.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Tray\nExec=/bin/true\nOnlyShowIn=Other;\n")
        self.start()
        row = self.row("true", "Login items for all users")
        self.assertEqual(self.atspi.find(row, role="push button"), [])
        # Its switches show what is stored, and only an administrator's work.
        for name in ("Start minimized: true", "Start at login: true"):
            switch = self.atspi.wait_for_one(row, "its switch " + name, name=name)
            self.assertFalse(switch.getState().contains(self.atspi.pyatspi.STATE_SENSITIVE))
        wait_for(lambda: self.description("Tray", "Desktop autostart entries") == "Not for this desktop.",
                 "the autostart entry's state")
        wait_for(lambda: self.description("Notes.app") == "It does not exist.", "the missing item's state")
        if ARGS.screenshot:
            self.x.run("import", "-window", str(self.x.wait_for_window_of(self.window)), ARGS.screenshot)

    def test_a_refused_change_is_shown_and_nothing_is_lost(self):
        program = self.script("agent")
        listed = [{"Hide": False, "Path": program}]
        self.box.write(listed)
        self.start()
        self.row("agent")
        with open(self.box.user_file, "rb") as f:
            before = f.read()
        with open(self.box.user_file + ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            self.atspi.click(self.atspi.wait_for_one(self.frame, "the Hide switch", name="Start minimized: agent"))
            # Given up after the preferences service's wait (10 s).
            text = self.wait_for_message("another program holds your login-item list")
            self.assertIn("Nothing was changed", text)
        with open(self.box.user_file, "rb") as f:
            self.assertEqual(f.read(), before)
        switch = self.atspi.wait_for_one(self.frame, "the Hide switch", name="Start minimized: agent")
        wait_for(lambda: not switch.getState().contains(self.atspi.pyatspi.STATE_CHECKED), "the switch back off")
        # A damaged list: the window says so and changes nothing.
        with open(self.box.user_file, "wb") as f:
            f.write(b"<plist><array><dict>damaged")
        self.wait_for_message("Your login items cannot be read.")
        self.assertIn("cannot read", self.message_detail())
        self.atspi.click(self.button("Add Application…"))
        with open(self.box.user_file, "rb") as f:
            self.assertEqual(f.read(), b"<plist><array><dict>damaged")

    # --- Heard by a screen reader -------------------------------------------

    def notifications(self, log):
        """The messages announced so far: the names of notification objects
        that became showing."""
        return [name for kind, role, name, detail in log.pump()
                if kind == "object:state-changed:showing" and role == "notification" and detail == 1]

    def test_every_message_is_announced(self):
        first, second = self.script("first"), self.script("second")
        listed = [{"Hide": False, "Path": first}, {"Hide": False, "Path": second}]
        self.box.write(listed)
        self.start()
        self.row("second")
        log = self.atspi.listen("object:state-changed:showing")
        self.addCleanup(log.close)
        # One after another while the bar stays up: each is announced, not
        # only the first the bar showed. Each is read as it comes, as a
        # screen reader reads it, before the next is asked for.
        heard = []

        def announced(text):
            log.wait_for(lambda events: len(self.notifications(log)) > len(heard), "the announcement " + text)
            heard.append(text)
            self.assertEqual(self.notifications(log), heard)
        self.atspi.click(self.button("Remove second"))
        announced("Removed second.")
        self.atspi.click(self.button("Undo"))
        announced("Put second back.")
        self.row("second")
        self.atspi.click(self.button("Remove first"))
        announced("Removed first.")
        self.key("ctrl+z")
        announced("Put first back.")
        self.wait_for_entries(listed, "put back")

    def test_a_lock_refusal_and_an_add_are_announced(self):
        # Each message through the notification a screen reader speaks,
        # not only the bar's text: the refusal after the lock's wait, and
        # the add that follows.
        first = self.script("first")
        entry = os.path.join(self.data, "applications", "org.example.Notes.desktop")
        with open(entry, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Example Notes\nExec=/bin/true\n")
        self.box.write([{"Hide": False, "Path": first}])
        self.start()
        self.row("first")
        log = self.atspi.listen("object:state-changed:showing")
        self.addCleanup(log.close)
        with open(self.box.user_file + ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            self.atspi.click(self.switch("Start minimized: first", False))
            heard = log.wait_for(lambda events: self.notifications(log), "the refusal announced")
        self.assertEqual(len(heard), 1)
        self.assertIn("Nothing was changed: another program holds your login-item list.", heard[0])
        self.add_installed_application("Add Application…", "Example Notes")
        log.wait_for(lambda events: len(self.notifications(log)) > len(heard), "the add announced")
        self.assertEqual(self.notifications(log)[len(heard):], ["Added %s." % entry])

    def test_a_longer_message_is_not_cut(self):
        self.box.write([{"Hide": False, "Path": self.script("first")}])
        self.start()
        self.atspi.click(self.button("Remove first"))
        self.wait_for_message("Removed first.")
        bar = self.atspi.wait_for_one(self.frame, "the message bar", role="info bar", name="Message")
        # Both lists unreadable: a line for each, in place of one line.
        for all_users in (False, True):
            path = self.box.all_file if all_users else self.box.user_file
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(b"<plist><array><dict>damaged " + b"x" * 200)
        self.wait_for_message("for all users cannot be read")
        desktop = self.atspi.pyatspi.DESKTOP_COORDS

        def fits():
            # Its last character drawn below its first, and inside the
            # label, and the label inside the bar: nothing is cut off.
            label = self.atspi.wait_for_one(bar, "the message", role="label", contains="cannot be read")
            text = label.queryText()
            first = text.getCharacterExtents(0, desktop)
            last = text.getCharacterExtents(text.characterCount - 1, desktop)
            inner = label.queryComponent().getExtents(desktop)
            outer = bar.queryComponent().getExtents(desktop)
            return (last[1] >= first[1] + first[3] and inner.y <= first[1]
                    and last[1] + last[3] <= inner.y + inner.height
                    and outer.y <= inner.y and inner.y + inner.height <= outer.y + outer.height)
        wait_for(fits, "the longer message whole inside the bar")

    def test_a_removal_changes_no_other_row(self):
        # Rows with their Start minimized switches on, around the one
        # removed: a rebuild would announce each switch again ("pressed").
        listed = [{"Hide": i % 2 == 0, "Path": self.script(f"item{i}")} for i in range(8)]
        self.box.write(listed)
        self.start()
        lists = self.atspi.wait_for_one(self.frame, "your list", role="list box", name="Your login items")
        wait_for(lambda: lists.childCount == 8, "the rows")
        log = self.atspi.listen("object:state-changed", "object:children-changed")
        self.addCleanup(log.close)
        self.assertTrue(self.row("item3").queryComponent().grabFocus())
        self.wait_for_focus("item3")
        log.pump(0.5)
        del log.events[:]
        self.key("Delete")
        self.wait_for_entries(listed[:3] + listed[4:], "removed")
        wait_for(lambda: lists.childCount == 7, "the row gone")
        events = log.pump(1.0)
        toggles = [e for e in events if e[0] in ("object:state-changed:checked", "object:state-changed:pressed")]
        self.assertEqual(toggles, [])
        # No row made again, none shown again: only the removed one went.
        self.assertEqual([e for e in events if e[0].startswith("object:children-changed:add")], [])
        self.assertEqual([e for e in events if e[0] == "object:state-changed:showing"
                          and e[1] in ("list item", "toggle button")], [])
        self.assertTrue([e for e in events if e[0].startswith("object:children-changed:remove")])

    def test_an_empty_list_says_how_to_add(self):
        self.box.write([])
        os.remove(self.launcher)
        self.start()
        self.atspi.wait_for_one(self.frame, "the placeholder", role="label",
                                name="No login items. Add one with the buttons above.")
        self.atspi.wait_for_one(self.frame, "the autostart placeholder", role="label",
                                name="No autostart entries. Add a command with the button above.")

    def test_the_application_chooser_searches_and_leaves_out_what_is_listed(self):
        entries = {}
        for name in ("Example Notes", "Example Mail", "Backup Tool"):
            entries[name] = os.path.join(self.data, "applications", "org.example.%s.desktop" % name.replace(" ", ""))
            with open(entries[name], "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=%s\nExec=/bin/true\nIcon=no-such-icon\n" % name)
        listed = [{"Hide": False, "Path": entries["Example Notes"]}]
        self.box.write(listed)
        self.start()
        self.row("Example Notes")
        self.atspi.click(self.button("Add Application…"))
        applications = self.atspi.wait_for_one(self.app, "the applications", role="list box",
                                               name="Installed applications")
        self.atspi.wait_for_one(applications, "Example Mail", role="list item", name="Example Mail")
        self.assertEqual(self.atspi.find(applications, role="list item", name="Example Notes"), [])
        search = self.atspi.wait_for_one(self.app, "the search", role="text", name="Search applications")
        search.queryEditableText().setTextContents("mail")
        wait_for(lambda: [r.name for r in self.atspi.find(applications, role="list item")
                          if r.name.startswith(("Example", "Backup"))] == ["Example Mail"], "only the match shown")
        self.assertTrue(search.queryComponent().grabFocus())
        self.key("Return")
        self.wait_for_entries(listed + [{"Hide": False, "Path": entries["Example Mail"]}], "the match added")
        # The new row has the focus, and the add was announced.
        self.wait_for_focus("Example Mail")
        self.wait_for_message("Added " + entries["Example Mail"])

    # --- Turning off, commands -----------------------------------------------

    def switch(self, name, on):
        checked = self.atspi.pyatspi.STATE_CHECKED
        return wait_for(lambda: next((w for w in self.atspi.find(self.frame, name=name)
                                      if w.getState().contains(checked) == on), None),
                        name + (" on" if on else " off"))

    def test_a_switch_turns_your_items_and_autostart_entries_off_and_on(self):
        program = self.script("clock")
        self.box.write([{"Hide": True, "Path": program, "Extra": "kept"}])
        system = os.path.join(self.box.etc, "autostart", "tray.desktop")
        with open(system, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Tray\nName[de]=Leiste\nExec=/bin/true\n")
        override = os.path.join(self.box.home, "autostart", "tray.desktop")
        self.start()
        # Your own item: turned off in its entry, every other key kept.
        self.atspi.click(self.switch("Start at login: clock", True))
        self.wait_for_entries([{"Hide": True, "Path": program, "Extra": "kept", "Disabled": True}], "turned off")
        wait_for(lambda: self.description("clock") == "Turned off.", "the row saying so")
        self.atspi.click(self.switch("Start at login: clock", False))
        self.wait_for_entries([{"Hide": True, "Path": program, "Extra": "kept"}], "turned on")
        wait_for(lambda: self.description("clock") == "Starts at login", "the row saying so")
        # A system autostart entry: the user's override, which the desktops'
        # own tools read too, and nothing else.
        autostart = "Desktop autostart entries"
        self.atspi.click(self.switch("Start at login: Tray", True))
        wait_for(lambda: os.path.exists(override), "the override written")
        keys = GLib.KeyFile()
        keys.load_from_file(override, GLib.KeyFileFlags.NONE)
        self.assertTrue(keys.get_boolean("Desktop Entry", "Hidden"))
        self.assertEqual(keys.get_string("Desktop Entry", "Name"), "Tray")
        wait_for(lambda: self.description("Tray", autostart) == "Turned off.", "the entry's row saying so")
        with open(system) as f:
            self.assertNotIn("Hidden", f.read())
        self.atspi.click(self.switch("Start at login: Tray", False))
        wait_for(lambda: not os.path.exists(override), "the override removed")
        wait_for(lambda: self.description("Tray", autostart) == "Starts at login", "the entry's row saying so")

    def command_dialog(self, title, values):
        """Fills the command dialog titled title with values (by field name)
        and accepts it."""
        dialog = self.atspi.wait_for_one(self.app, "the dialog " + title, role="dialog", name=title)
        for name, value in values.items():
            field = self.atspi.wait_for_one(dialog, "the field " + name, name=name)
            field.queryEditableText().setTextContents(value)
            wait_for(lambda: field.queryText().getText(0, -1) == value, "the field " + name + " filled")
        self.atspi.click(self.button("Save" if title.startswith("Edit") else "Add", dialog))
        wait_for(lambda: not self.atspi.find(self.app, role="dialog", name=title), "the dialog closed")

    def test_add_a_command_and_edit_it(self):
        self.box.write([])
        self.start()
        self.atspi.click(self.button("Add Command…"))
        self.command_dialog("Add a Command", {"Name": "Sync", "Command": "/bin/true --serve",
                                              "Comment (optional)": "Keeps files in step", "Delay in seconds": "5"})
        folder = os.path.join(self.box.home, "autostart")
        # Whole: not the temporary it is written as beside its name.
        written = wait_for(lambda: os.path.isdir(folder) and [os.path.join(folder, n) for n in os.listdir(folder)
                                                              if n.endswith(".desktop") and not n.startswith(".")],
                           "the entry written")
        self.assertEqual(len(written), 1)
        keys = GLib.KeyFile()
        keys.load_from_file(written[0], GLib.KeyFileFlags.NONE)
        self.assertEqual([keys.get_string("Desktop Entry", k) for k in ("Name", "Exec", "Comment")],
                         ["Sync", "/bin/true --serve", "Keeps files in step"])
        self.assertEqual(keys.get_integer("Desktop Entry", "X-GNOME-Autostart-Delay"), 5)
        # The new row has the focus and shows its delay.
        self.wait_for_focus("Sync")
        self.wait_for_message("Added Sync.")
        row = self.row("Sync", "Desktop autostart entries")
        self.atspi.wait_for_one(row, "the delay", role="label", name="Starts 5 seconds after login")
        # Edited: the dialog comes filled in, and the same file is rewritten.
        self.atspi.click(self.button("Edit Sync"))
        dialog = self.atspi.wait_for_one(self.app, "the edit dialog", role="dialog", name="Edit a Command")
        field = self.atspi.wait_for_one(dialog, "the command field", name="Command")
        self.assertEqual(field.queryText().getText(0, -1), "/bin/true --serve")
        self.command_dialog("Edit a Command", {"Name": "Sync Daemon", "Delay in seconds": "0"})
        wait_for(lambda: self.atspi.find(self.frame, role="list item", name="Sync Daemon"), "the row renamed")
        keys.load_from_file(written[0], GLib.KeyFileFlags.NONE)
        self.assertEqual(keys.get_string("Desktop Entry", "Name"), "Sync Daemon")
        self.assertNotIn("X-GNOME-Autostart-Delay", keys.get_keys("Desktop Entry")[0])
        wait_for(lambda: os.listdir(folder) == [os.path.basename(written[0])], "the one entry, rewritten")
        self.assertEqual(self.atspi.find(self.frame, role="label", contains="seconds after login"), [])

    def test_a_bundle_icon_is_sharp_at_twice_the_scale(self):
        # A checkerboard of single pixels: read at the screen's pixels it
        # stays black and white; read at the window's size and stretched,
        # it blurs to grey.
        size = 64
        rows = b"".join(b"\0" + b"".join(b"\0\0\0\xff" if (x + y) % 2 else b"\xff\xff\xff\xff" for x in range(size))
                        for y in range(size))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        bundle = os.path.join(self.box.work, "Board.app")
        os.makedirs(os.path.join(bundle, "Contents", "MacOS"))
        os.makedirs(os.path.join(bundle, "Contents", "Resources"))
        with open(os.path.join(bundle, "Contents", "Info.plist"), "wb") as f:
            plistlib.dump({"CFBundleExecutable": "board", "CFBundleName": "Board", "CFBundleIconFile": "icon.png"}, f)
        with open(os.path.join(bundle, "Contents", "Resources", "icon.png"), "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
        self.box.write([{"Hide": False, "Path": bundle}])
        self.start(GDK_SCALE="2")
        self.row("Board")
        picture = os.path.join(self.box.root, "window.png")

        def corners():
            # Black pixels with white to their right and below: the board's.
            self.x.run("import", "-window", str(self.x.wait_for_window_of(self.window)), picture)
            image = GdkPixbuf.Pixbuf.new_from_file(picture)
            pixels, stride, step = image.get_pixels(), image.get_rowstride(), image.get_n_channels()
            count = 0
            for y in range(image.get_height() - 1):
                for x in range(image.get_width() - 1):
                    at = y * stride + x * step
                    if pixels[at] < 40 and pixels[at + step] > 215 and pixels[at + stride] > 215:
                        count += 1
            return count
        self.assertGreater(wait_for(lambda: corners() > (size * size) // 4, "the board drawn"), 0)

    # --- Never blocks -------------------------------------------------------

    def test_the_window_answers_while_another_program_holds_the_list(self):
        first, second = self.script("agent"), self.script("mailer")
        listed = [{"Hide": False, "Path": first}, {"Hide": False, "Path": second}]
        self.box.write(listed)
        self.start()
        self.row("mailer")
        checked = self.atspi.pyatspi.STATE_CHECKED
        with open(self.box.user_file + ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            # Asked while the lock is held: the row says it is busy and the
            # window keeps answering.
            self.atspi.click(self.atspi.wait_for_one(self.frame, "the switch", name="Start minimized: agent"))
            cancel = self.button("Cancel the change to agent")
            self.assertFalse(self.atspi.wait_for_one(self.frame, "the switch", name="Start minimized: agent")
                             .getState().contains(self.atspi.pyatspi.STATE_SENSITIVE))
            self.assertEqual(self.description("mailer"), "Starts at login")
            # Cancel drops the change before it is written.
            self.atspi.click(cancel)
            self.wait_for_message("The change to agent was cancelled.")
            switch = self.atspi.wait_for_one(self.frame, "the switch", name="Start minimized: agent")
            wait_for(lambda: not switch.getState().contains(checked), "the switch back as stored")
            # Two changes asked while one waits run in turn, once the lock is free.
            self.atspi.click(switch)
            self.button("Cancel the change to agent")
            self.atspi.click(self.atspi.wait_for_one(self.frame, "the switch", name="Start minimized: mailer"))
            self.button("Cancel the change to mailer")
            self.assertEqual(self.entries(), listed)
        self.wait_for_entries([dict(listed[0], Hide=True), dict(listed[1], Hide=True)], "both changes landed")
        wait_for(lambda: self.atspi.find(self.frame, role="push button", contains="Cancel the change") == [],
                 "the rows no longer busy")

    def test_changes_queued_behind_a_removal_find_their_entry(self):
        # A change asked while an earlier one waits runs once the rows have
        # moved: it finds its entry again by path, as the list holds it then.
        # Asked while another program holds the list, and asked in quick
        # succession with the list free (before the reload that follows the
        # first change).
        checked = self.atspi.pyatspi.STATE_CHECKED
        for held in (True, False):
            with self.subTest(held=held):
                listed = [{"Hide": False, "Path": self.script(f"it{i:02d}")} for i in range(4)]
                self.box.write(listed)
                self.start()
                self.row("it03")
                lock = open(self.box.user_file + ".lock", "w")
                if held:
                    fcntl.flock(lock, fcntl.LOCK_EX)
                self.atspi.click(self.button("Remove it00"))
                self.atspi.click(self.button("Remove it01"))
                if held:
                    self.button("Cancel the change to it01")
                    fcntl.flock(lock, fcntl.LOCK_UN)
                self.wait_for_entries(listed[2:], "both removed")
                if held:
                    fcntl.flock(lock, fcntl.LOCK_EX)
                self.atspi.click(self.button("Remove it02"))
                self.atspi.click(self.switch("Start minimized: it03", False))
                if held:
                    self.button("Cancel the change to it03")
                    fcntl.flock(lock, fcntl.LOCK_UN)
                self.wait_for_entries([dict(listed[3], Hide=True)], "removed, then the next one's switch")
                lock.close()
                wait_for(lambda: self.switch("Start minimized: it03", True), "the switch as stored")
                self.assertNotIn("changed meanwhile", self.message())
                self.window.terminate()
                self.window.wait(timeout=30)

    def test_adds_and_undo_show_that_they_wait_and_can_be_cancelled(self):
        # Changes that belong to no row say they wait for the list's lock,
        # with a Cancel, rather than waiting silently.
        first = self.script("first")
        entry = os.path.join(self.data, "applications", "org.example.Notes.desktop")
        with open(entry, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Example Notes\nExec=/bin/true\n")
        listed = [{"Hide": False, "Path": first}]
        self.box.write(listed)
        self.start()
        self.row("first")
        self.atspi.click(self.button("Remove first"))
        self.wait_for_message("Removed first.")
        self.wait_for_entries([], "removed")
        added = {"Hide": False, "Path": entry}
        # Undo first: an add ends what Undo would put back.
        cases = [
            ("undo", lambda: self.atspi.click(self.button("Undo")), "Putting first back…",
             "Cancel putting first back", "The change to first was cancelled.", listed),
            ("add", lambda: self.add_installed_application("Add Application…", "Example Notes"),
             "Adding org.example.Notes.desktop…", "Cancel adding org.example.Notes.desktop",
             "The change to org.example.Notes.desktop was cancelled.", listed + [added]),
        ]
        for name, ask, doing, cancel, cancelled, after in cases:
            with self.subTest(name):
                before = self.entries()
                with open(self.box.user_file + ".lock", "w") as lock:
                    fcntl.flock(lock, fcntl.LOCK_EX)
                    # Asked, then cancelled while it waits: nothing written.
                    ask()
                    self.atspi.wait_for_one(self.frame, "the pending change", role="label", name=doing)
                    self.atspi.click(self.button(cancel))
                    self.wait_for_message(cancelled)
                    wait_for(lambda: not self.atspi.find(self.frame, role="push button", name=cancel),
                             "the Cancel gone")
                    self.assertEqual(self.entries(), before)
                    # Asked again, it lands once the lock is free.
                    ask()
                    self.button(cancel)
                self.wait_for_entries(after, name + " landed")
                wait_for(lambda: not self.atspi.find(self.frame, role="push button", name=cancel),
                         "the Cancel gone once it landed")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--window", required=True)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--catalogs", required=True)
    parser.add_argument("--screenshot", help="where a picture of the window with each kind of item goes")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
