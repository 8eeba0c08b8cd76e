#!/usr/bin/env python3
"""The installed desktop entry of the application: named after the bundle
identifier (which is also its application id on the session bus and, under Wayland, its
window's application id), valid, kept out of menus, and starting the
installed command, also from a prefix with spaces, quotes and a dollar.

    test_desktop_entry.py --build BUILD [unittest args]
"""
import argparse
import configparser
import os
import plistlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def exec_words(value):
    """A desktop entry's Exec value split into words: the file's string
    escapes first, then the quoting inside the value."""
    text = value.replace("\\\\", "\\")
    words, word, quoted, i, started = [], "", False, 0, False
    while i < len(text):
        c = text[i]
        if quoted:
            if c == "\\" and i + 1 < len(text) and text[i + 1] in '"`$\\':
                word += text[i + 1]
                i += 1
            elif c == '"':
                quoted = False
            else:
                word += c
        elif c == '"':
            quoted, started = True, True
        elif c == " ":
            if started:
                words.append(word)
            word, started = "", False
        else:
            word += c
            started = True
        i += 1
    if started:
        words.append(word)
    return words


class DesktopEntryTest(unittest.TestCase):
    def test_installed_entry_names_the_application_and_starts_the_command(self):
        root = tempfile.mkdtemp(prefix="loginnotice-desktop-")
        self.addCleanup(shutil.rmtree, root, True)
        prefix = os.path.join(root, 'a "quoted" $HOME prefix')
        subprocess.run(["cmake", "--install", ARGS.build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        command = os.path.join(prefix, "bin", "loginnotice")
        bundle = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(command))))
        with open(os.path.join(bundle, "Contents", "Info.plist"), "rb") as f:
            identifier = plistlib.load(f)["CFBundleIdentifier"]

        folder = os.path.join(prefix, "share", "applications")
        # The application's entry, beside the Login Items window's.
        self.assertEqual(sorted(os.listdir(folder)), sorted([identifier + ".desktop", "loginitems-window.desktop"]))
        path = os.path.join(folder, identifier + ".desktop")
        if shutil.which("desktop-file-validate"):
            result = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
            self.assertEqual((result.returncode, result.stdout), (0, ""))
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(path, encoding="utf-8")
        fields = entry["Desktop Entry"]
        self.assertEqual(fields["Type"], "Application")
        self.assertEqual(fields["Name"], "LoginNotice")
        self.assertEqual(fields["NoDisplay"], "true")
        self.assertEqual(fields["Icon"], "dialog-warning")
        self.assertEqual(exec_words(fields["Exec"]), [command])
        self.assertTrue(os.access(command, os.X_OK))
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o644)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
