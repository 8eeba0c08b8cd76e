#!/usr/bin/env python3
"""loginnotice-new and the notice program's arguments, with the real
binaries over real files: the check of a bundle's texts, made bundles read
back through the bundle services, refusals that leave nothing behind, and
arguments of the notice that touch no list. The cases with a display run
the made bundle under Xvfb.

    test_maker.py --maker BIN --bundle BUILD/LoginNotice.app --probe BIN [unittest args]
"""
import argparse
import os
import plistlib
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

from support.sandbox import Lists
from support.xsession import XSession, wait_for

ARGS = None
NOBODY = 65534
USAGE = 2
NO_TEXT = 4


class MakerCase(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="loginnotice-maker-")
        os.chmod(self.root, 0o755)
        self.program = os.path.join(os.path.realpath(ARGS.bundle), "Contents", "MacOS", "LoginNotice")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def maker(self, *args, program=None, umask=None, env=None):
        run_env = dict(os.environ if env is None else env, LOGINNOTICE_PROGRAM=program or self.program)
        return subprocess.run([ARGS.maker] + list(args), env=run_env, capture_output=True, text=True, timeout=60,
                              preexec_fn=(lambda: os.umask(umask)) if umask is not None else None)

    def make(self, name, *args, **kwargs):
        dest = os.path.join(self.root, name)
        result = self.maker(dest, *args, **kwargs)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        return dest


class CheckTest(MakerCase):
    def write_bundle(self, files, region="en"):
        bundle = os.path.join(self.root, "Checked.app")
        os.makedirs(os.path.join(bundle, "Contents", "MacOS"))
        with open(os.path.join(bundle, "Contents", "Info.plist"), "wb") as f:
            plistlib.dump({"CFBundleExecutable": "LoginNotice", "CFBundleIdentifier": "org.example.Checked",
                           "CFBundleDevelopmentRegion": region}, f)
        os.symlink(self.program, os.path.join(bundle, "Contents", "MacOS", "LoginNotice"))
        for language, data in files.items():
            path = os.path.join(bundle, "Contents", "Resources", language + ".lproj", "Localizable.strings")
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        return bundle

    GOOD = b'"message" = "Hello";\n"explanation" = "World";\n'

    def test_each_broken_file_is_named_with_its_line(self):
        cases = [
            ("unescaped quote", b'"message" = "Hello";\n"explanation" = "Say "hi" now";\n',
             ["en.lproj/Localizable.strings: line 2: missing ';' after the value"]),
            ("missing semicolon", b'"message" = "Hello"\n"explanation" = "World";\n',
             ["en.lproj/Localizable.strings: line 2: missing ';' after the value"]),
            ("Latin-1 bytes", b'"message" = "Hello";\n\n"explanation" = "Gr\xfc\xdfe";\n',
             ["en.lproj/Localizable.strings: line 3: bytes that are not UTF-8"]),
            ("unterminated comment", b'"message" = "Hello";\n/* a note\n"explanation" = "World";\n',
             ["en.lproj/Localizable.strings: line 2: unterminated comment"]),
            ("empty file", b"",
             ['en.lproj/Localizable.strings: no text for "message"',
              'en.lproj/Localizable.strings: no text for "explanation"']),
        ]
        for name, data, expected in cases:
            with self.subTest(name):
                bundle = self.write_bundle({"en": data, "de": self.GOOD})
                result = self.maker("--check", bundle)
                resources = os.path.join(bundle, "Contents", "Resources") + "/"
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                lines = result.stdout.splitlines()
                self.assertEqual(len(lines), len(expected), result.stdout)
                for line, start in zip(lines, expected):
                    self.assertTrue(line.startswith(resources + start), line)
                shutil.rmtree(bundle)

    def test_a_key_missing_in_one_language(self):
        bundle = self.write_bundle({"en": self.GOOD, "de": b'"message" = "Hallo";\n'})
        result = self.maker("--check", bundle)
        self.assertEqual((result.returncode, result.stdout),
                         (1, '%s/Contents/Resources/de.lproj/Localizable.strings: no text for "explanation"\n'
                          % bundle))

    def test_unreadable_file(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root to read as another user")
        bundle = self.write_bundle({"en": self.GOOD, "de": self.GOOD})
        path = os.path.join(bundle, "Contents", "Resources", "de.lproj", "Localizable.strings")
        os.chmod(path, 0o600)
        result = subprocess.run(["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups", "--",
                                 ARGS.maker, "--check", bundle], capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout),
                         (1, "%s: it cannot be read (Permission denied)\n" % path))

    def test_a_path_that_is_no_folder_says_what_it_is(self):
        plain = os.path.join(self.root, "Plain.app")
        with open(plain, "w") as f:
            f.write("not a bundle\n")
        cases = [
            ("a typo", os.path.join(self.root, "Maintenace.app"), "it does not exist"),
            ("under a file", os.path.join(plain, "Contents"), "it does not exist"),
            ("a file", plain, "it is not a folder"),
        ]
        for name, path, why in cases:
            with self.subTest(name):
                result = self.maker("--check", path)
                self.assertEqual((result.returncode, result.stdout), (1, "%s: %s\n" % (path, why)))

    def test_clean_bundle_passes(self):
        bundle = self.write_bundle({"en": self.GOOD, "de": self.GOOD})
        result = self.maker("--check", bundle)
        self.assertEqual((result.returncode, result.stdout), (0, "%s: no problems found\n" % bundle))


class MakeTest(MakerCase):
    HOSTILE = {
        "message": 'Say "hi" \\ and \\n not a newline; /* no comment */ // none',
        "explanation": 'line one\nline two\ttab\r\x01\x1f\x7f end, \u00e9\u00df \u20ac \U0001F600 "\'"',
    }

    def read_back(self, bundle, key, language):
        """The text key has in the made bundle, through the bundle services
        of a program started through the bundle's own executable link."""
        env = dict(os.environ, LANGUAGE=language, LANG="C.UTF-8")
        out = subprocess.run([os.path.join(bundle, "Contents", "MacOS", "LoginNotice"), key], env=env,
                             capture_output=True, timeout=60, check=True).stdout.decode()
        folder, resources, text = out.split("\n", 2)
        self.assertEqual(folder, os.path.realpath(bundle))
        return text[:-1]

    def test_hostile_texts_read_back_exactly(self):
        text_file = os.path.join(self.root, "explanation.txt")
        with open(text_file, "w", encoding="utf-8") as f:
            f.write("from a file:\n\"quoted\" \\ end\n")
        bundle = self.make("Hostile.app", "--message", self.HOSTILE["message"],
                           "--explanation", self.HOSTILE["explanation"],
                           "--language", "de", "--message=Hallo \"Welt\"", "--explanation-file", text_file,
                           program=ARGS.probe)
        self.assertEqual(self.read_back(bundle, "message", "en"), self.HOSTILE["message"])
        self.assertEqual(self.read_back(bundle, "explanation", "en"), self.HOSTILE["explanation"])
        self.assertEqual(self.read_back(bundle, "message", "de"), 'Hallo "Welt"')
        self.assertEqual(self.read_back(bundle, "explanation", "de"), 'from a file:\n"quoted" \\ end')
        # A language not given shows the first one's text.
        self.assertEqual(self.read_back(bundle, "message", "fr"), self.HOSTILE["message"])

    def test_made_bundle_layout_and_modes_under_a_hostile_umask(self):
        bundle = self.make("Notice.app", "--language", "de", "--message", "Hallo", "--explanation", "Text",
                           "--language", "en", "--message", "Hello", "--explanation", "Text", umask=0o077)
        with open(os.path.join(bundle, "Contents", "Info.plist"), "rb") as f:
            info = plistlib.load(f)
        self.assertEqual(info["CFBundleDevelopmentRegion"], "de")
        self.assertEqual(info["CFBundleName"], "Notice")
        self.assertEqual(info["CFBundleIdentifier"], "org.loginnotice.notice.Notice")
        self.assertIs(info["LoginNoticeOneTime"], True)
        self.assertEqual(os.readlink(os.path.join(bundle, "Contents", "MacOS", info["CFBundleExecutable"])),
                         self.program)
        self.assertEqual(os.path.realpath(os.path.join(bundle, "Contents", "Resources", "Regmain.ui")),
                         os.path.join(os.path.realpath(ARGS.bundle), "Contents", "Resources", "Regmain.ui"))
        for folder, folders, files in os.walk(bundle):
            self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o755, folder)
            for name in files:
                path = os.path.join(folder, name)
                if not os.path.islink(path):
                    self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o644, path)
        self.assertEqual(sorted(os.listdir(self.root)), ["Notice.app"])

    def test_refusals_leave_nothing_behind(self):
        existing = os.path.join(self.root, "Existing.app")
        os.mkdir(existing)
        latin1 = os.path.join(self.root, "latin1.txt")
        with open(latin1, "wb") as f:
            f.write(b"Gr\xfc\xdfe\n")
        cases = [
            ("an existing bundle", [existing, "--message", "a", "--explanation", "b"],
             "Existing.app already exists; it is never replaced"),
            ("a text the check cannot read", [os.path.join(self.root, "Bad.app"), "--message-file", latin1,
                                               "--explanation", "b"], "bytes that are not UTF-8"),
            ("an identifier that is none", [os.path.join(self.root, "Id.app"), "--message", "a",
                                            "--explanation", "b", "--identifier", "no dots"],
             "is not a bundle identifier"),
        ]
        for name, args, error in cases:
            with self.subTest(name):
                before = sorted(os.listdir(self.root))
                result = self.maker(*args)
                self.assertEqual(result.returncode, 1)
                self.assertIn(error, result.stderr)
                self.assertEqual(sorted(os.listdir(self.root)), before)
                self.assertEqual(os.listdir(existing), [])
        result = self.maker(os.path.join(self.root, "Bad.app"), "--message-file", latin1, "--explanation", "b")
        self.assertIn(os.path.join(self.root, "Bad.app", "Contents", "Resources", "en.lproj",
                                   "Localizable.strings") + ": line 1: ", result.stderr)

    def test_usage_errors(self):
        for args in [[], ["X.app", "--message", "a"], ["X.app", "--message", "a", "--explanation", "b",
                                                        "--language", "e/x"], ["--check"], ["--bogus"]]:
            with self.subTest(args):
                result = self.maker(*[os.path.join(self.root, a) if a == "X.app" else a for a in args])
                self.assertEqual((result.returncode, result.stdout), (USAGE, ""))
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertEqual(os.listdir(self.root), [])


class NoticeArgumentsTest(MakerCase):
    def setUp(self):
        super().setUp()
        self.lists = Lists(self.root)

    def run_notice(self, command, *args):
        env = dict(os.environ, **self.lists.env())
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        return subprocess.run([command] + list(args), env=env, capture_output=True, text=True, timeout=60)

    def test_help_version_and_bad_arguments_touch_no_list(self):
        bundle = os.path.realpath(ARGS.bundle)
        self.lists.write(self.lists.user, ["/opt/A.app", bundle])
        before = self.lists.raw(self.lists.user)
        for args, status in [(["--help"], 0), (["--version"], 0), (["--bogus"], USAGE), (["x"], USAGE),
                             (["--preview", "--help"], USAGE)]:
            with self.subTest(args):
                result = self.run_notice(self.program, *args)
                self.assertEqual(result.returncode, status, result.stderr)
                if status == 0:
                    self.assertNotEqual(result.stdout, "")
                    self.assertEqual(result.stderr, "")
                else:
                    self.assertEqual((result.stdout, len(result.stderr.splitlines())), ("", 1))
                self.assertEqual(self.lists.raw(self.lists.user), before)

    def test_no_message_text_keeps_the_entries(self):
        bundle = os.path.join(self.root, "Empty.app")
        strings = os.path.join(bundle, "Contents", "Resources", "en.lproj", "Localizable.strings")
        os.makedirs(os.path.dirname(strings))
        os.makedirs(os.path.join(bundle, "Contents", "MacOS"))
        with open(os.path.join(bundle, "Contents", "Info.plist"), "wb") as f:
            plistlib.dump({"CFBundleExecutable": "LoginNotice", "CFBundleIdentifier": "org.example.Empty"}, f)
        with open(strings, "w") as f:
            f.write('"explanation" = "only this";\n')
        os.symlink(self.program, os.path.join(bundle, "Contents", "MacOS", "LoginNotice"))
        self.lists.write(self.lists.user, [bundle, "/opt/A.app"])
        before = self.lists.raw(self.lists.user)
        result = self.run_notice(os.path.join(bundle, "Contents", "MacOS", "LoginNotice"))
        self.assertEqual(result.returncode, NO_TEXT)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertIn(bundle, result.stderr)
        self.assertIn('no text for "message"', result.stderr)
        self.assertEqual(self.lists.raw(self.lists.user), before)


class MadeNoticeOnDisplayTest(MakerCase):
    def setUp(self):
        super().setUp()
        self.lists = Lists(self.root)

    def env(self, x, language):
        env = dict(x.env, **self.lists.env())
        for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"):
            env.pop(name, None)
        env.update(language)
        return env

    def confirm_shown(self, x, command, env, title):
        """Runs command on x, checks that its alert is titled title, presses
        Return on it, and checks that it exits with 0 and prints nothing."""
        app = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            alert = x.wait_for_window_of(app)
            self.assertEqual(x.window_name(alert), title)
            x.activate(alert)
            x.confirm(alert, "Return")
            out, err = app.communicate(timeout=60)
        finally:
            if app.poll() is None:
                app.kill()
                app.wait()
        self.assertEqual((out, err, app.returncode), ("", "", 0))

    def test_made_notice_shows_its_text_and_removes_only_its_entry(self):
        made = os.path.realpath(self.make("Maintenance.app", "--message", "Maintenance on Friday",
                                          "--explanation", "The machine is off from 18:00.",
                                          "--language", "de", "--message", "Wartung am Freitag",
                                          "--explanation", "Ab 18 Uhr aus."))
        stock = os.path.realpath(ARGS.bundle)
        self.lists.write(self.lists.user, [stock, made, "/opt/Notes.app"])
        with XSession(window_manager=True) as x:
            self.confirm_shown(x, [os.path.join(made, "Contents", "MacOS", "LoginNotice")],
                               self.env(x, {"LANGUAGE": "fr", "LANG": "C.UTF-8"}), "Maintenance on Friday")
        self.assertEqual(self.lists.paths(self.lists.user), [stock, "/opt/Notes.app"])

    def test_preview_shows_the_language_asked_for_and_touches_no_list(self):
        made = os.path.realpath(self.make("Preview.app", "--message", "Hello", "--explanation", "x",
                                          "--language", "de", "--message", "Hallo", "--explanation", "y"))
        self.lists.write(self.lists.user, [made])
        before = self.lists.raw(self.lists.user)
        with XSession(window_manager=True) as x:
            env = self.env(x, {"LANG": "C"})
            env["LOGINNOTICE_PROGRAM"] = self.program
            self.confirm_shown(x, [ARGS.maker, "--preview", made, "--language", "de"], env, "Hallo")
        self.assertEqual(self.lists.raw(self.lists.user), before)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--maker", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--probe", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
