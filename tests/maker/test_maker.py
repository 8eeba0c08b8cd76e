#!/usr/bin/env python3
"""loginnotice-new and the notice program's arguments, with the real
binaries over real files: the check of a bundle's texts, made bundles read
back through the bundle services, refusals that leave nothing behind, and
arguments of the notice that touch no list. The cases with a display run
the made bundle under Xvfb.

    test_maker.py --maker BIN --bundle BUILD/LoginNotice.app --probe BIN --swapper BIN [unittest args]
"""
import argparse
import json
import os
import plistlib
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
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

    def read_back(self, bundle, key, language):
        """The text key has in the made bundle, through the bundle services
        of a program started through the bundle's own executable link."""
        env = dict(os.environ, LANGUAGE=language, LANG="C.UTF-8")
        out = subprocess.run([os.path.join(bundle, "Contents", "MacOS", "LoginNotice"), key], env=env,
                             capture_output=True, timeout=60, check=True).stdout.decode()
        folder, resources, text = out.split("\n", 2)
        self.assertEqual(folder, os.path.realpath(bundle))
        return text[:-1]


class CheckTest(MakerCase):
    def write_bundle(self, files, region="en", nib=None):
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
        if nib is not None:
            with open(os.path.join(bundle, "Contents", "Resources", "Regmain.ui"), "w") as f:
                f.write(nib)
        return bundle

    GOOD = b'"message" = "Hello";\n"explanation" = "World";\n'

    @staticmethod
    def strings(message, explanation):
        return ('"message" = "%s";\n"explanation" = "%s";\n' % (message, explanation)).encode()

    def test_texts_past_their_limits_are_named_with_language_and_size(self):
        bundle = self.write_bundle({"en": self.strings("\u00e9" * 512 + "x", "e"),
                                    "de": self.strings("m", "\u00fc" * 8192 + "x"),
                                    "fr": self.strings("\u00e9" * 512, "\u00e9" * 8192)})
        result = self.maker("--check", bundle)
        resources = os.path.join(bundle, "Contents", "Resources")
        self.assertEqual((result.returncode, result.stdout.splitlines()), (1, [
            resources + "/de.lproj/Localizable.strings: the \"explanation\" for 'de' is 16385 bytes, "
                        "past the limit of 16384 bytes",
            resources + "/en.lproj/Localizable.strings: the \"message\" for 'en' is 1025 bytes, "
                        "past the limit of 1024 bytes"]))

    MENU = """<interface domain="notice">
  <requires lib="gtk+" version="3.20"/>
  <menu id="MenuBar" domain="notice">
    <section id="File">
      <attribute name="label" translatable="yes" context="menu" comments="the first menu">File</attribute>
      <item>
        <attribute name="label">Open</attribute>
        <attribute name="action">app.open</attribute>
        <attribute name="target" type="s">'readme'</attribute>
        <link name="section" id="Inner"><item><attribute name="label">Inner</attribute></item></link>
      </item>
    </section>
    <submenu><attribute name="label">Help</attribute></submenu>
  </menu>
</interface>
"""

    def test_menu_bar_files_hold_menus_alone(self):
        with open(os.path.join(ARGS.bundle, "Contents", "Resources", "Regmain.ui")) as f:
            shipped = f.read()
        refused = [
            ("a type-func in a menu bar of widgets",
             '<interface>\n<object class="GtkMenuBar" id="MenuBar">\n<child>\n'
             '<object class="GtkMenuItem" type-func="abort"/>\n</child>\n</object>\n</interface>\n',
             "line 2: <object> is not part of a menu; only menus are read"),
            ("an object inside a menu", '<interface>\n<menu id="MenuBar">\n'
             '<object class="GtkMenuItem" type-func="abort"/></menu></interface>',
             "line 3: <object> is not part of a menu; only menus are read"),
            ("a template", '<interface><template class="Planted" parent="GtkWindow"/></interface>',
             "line 1: <template> is not part of a menu; only menus are read"),
            ("an item with an id", '<interface><menu id="MenuBar">\n<item id="x"/></menu></interface>',
             'line 2: <item> takes no attribute "id"'),
            ("a menu without an id", '<interface><menu/></interface>', 'line 1: <menu> needs the attribute "id"'),
            ("a menu inside an item", '<interface><menu id="a"><item><menu id="b"/></item></menu></interface>',
             "line 1: <menu> cannot be inside <item>"),
            ("a value not of its type", '<interface><menu id="a"><item>\n'
             '<attribute name="target" type="i">word</attribute></item></menu></interface>',
             'line 2: the value of "target" is not of type i'),
            ("an attribute name GIO refuses", '<interface><menu id="a"><item>\n'
             '<attribute name="Bad Name">x</attribute></item></menu></interface>',
             'line 2: "Bad Name" is not a name a menu attribute may have (lowercase letters, digits and \'-\', '
             'starting with a letter)'),
            ("a link name GIO refuses", '<interface><menu id="a"><item>\n'
             '<link name="9th"/></item></menu></interface>',
             'line 2: "9th" is not a name a menu link may have (lowercase letters, digits and \'-\', '
             'starting with a letter)'),
            ("text outside an attribute", '<interface><menu id="a"><item>text</item></menu></interface>',
             "line 1: text outside an <attribute> in <item>"),
            ("another root", '<menu id="MenuBar"/>', "line 1: the file is not an <interface>"),
            ("no element at all", '<?xml version="1.0"?>\n<?other?>\n', "line 3: the file is not an <interface>"),
        ]
        for name, nib, why in [("the shipped menu bar", shipped, None), ("every part of a menu", self.MENU, None)] \
                + refused:
            with self.subTest(name):
                bundle = self.write_bundle({"en": self.GOOD}, nib=nib)
                result = self.maker("--check", bundle)
                shutil.rmtree(bundle)
                if why is None:
                    self.assertEqual((result.returncode, result.stdout), (0, "%s: no problems found\n" % bundle))
                else:
                    self.assertEqual((result.returncode, result.stdout), (1, "%s/Contents/Resources/Regmain.ui: %s; "
                                     "the notice would show no menu bar\n" % (bundle, why)))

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

    def test_texts_past_their_limits_are_refused(self):
        huge = os.path.join(self.root, "huge.txt")
        with open(huge, "w") as f:
            f.write("x" * 15000000 + "\n")
        cases = [
            ("a message of 1025 bytes", ["--message", "\u00e9" * 512 + "x", "--explanation", "e"],
             "the message for 'en' is 1025 bytes, past the limit of 1 KiB"),
            ("an explanation of 16385 bytes in German",
             ["--message", "m", "--explanation", "e", "--language", "de", "--message", "m",
              "--explanation", "\u00fc" * 8192 + "x"],
             "the explanation for 'de' is 16385 bytes, past the limit of 16 KiB"),
            ("an explanation file of 15 MB", ["--message", "m", "--explanation-file", huge],
             "the explanation for 'en' in %s is 15000001 bytes, past the limit of 16 KiB" % huge),
        ]
        for name, args, error in cases:
            with self.subTest(name):
                before = sorted(os.listdir(self.root))
                result = self.maker(os.path.join(self.root, "Long.app"), *args)
                self.assertEqual((result.returncode, result.stderr), (1, "loginnotice-new: %s\n" % error))
                self.assertEqual(sorted(os.listdir(self.root)), before)

    def test_texts_at_their_limits_are_kept_whole(self):
        explanation = os.path.join(self.root, "explanation.txt")
        with open(explanation, "w", encoding="utf-8") as f:
            f.write("\u20ac" * 5461 + "x\n")
        message = "\u00e9" * 512
        bundle = self.make("Full.app", "--message", message, "--explanation-file", explanation, program=ARGS.probe)
        self.assertEqual(self.read_back(bundle, "message", "en"), message)
        self.assertEqual(self.read_back(bundle, "explanation", "en"), "\u20ac" * 5461 + "x")
        result = self.maker("--check", bundle)
        self.assertEqual((result.returncode, result.stdout), (0, "%s: no problems found\n" % bundle))

    def test_usage_errors(self):
        for args in [[], ["X.app", "--message", "a"], ["X.app", "--message", "a", "--explanation", "b",
                                                        "--language", "e/x"], ["--check"], ["--bogus"],
                     ["--check", "X.app", "--replace"], ["--preview", "X.app", "--replace"],
                     ["--check", "X.app", "--dry-run"], ["--preview", "X.app", "--dry-run"]]:
            with self.subTest(args):
                result = self.maker(*[os.path.join(self.root, a) if a == "X.app" else a for a in args])
                self.assertEqual((result.returncode, result.stdout), (USAGE, ""))
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertEqual(os.listdir(self.root), [])


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


class DestinationTest(MakerCase):
    """Root makes a notice only where no other user can change what is made
    while it is made: the folder and every folder above it must be root's
    or the maker's own and writable by no group or others."""

    SAFE_PLACE = "make it in a folder that only root can change, such as /usr/local/share/loginnotice/"

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("needs root to own folders as another user")

    def test_folders_another_user_can_change_are_refused(self):
        def owned_by_nobody(folder):
            os.mkdir(folder, 0o755)
            os.chown(folder, NOBODY, NOBODY)
            return folder, folder + " is owned by uid 65534, not root"

        def writable_by_others(folder):
            os.mkdir(folder)
            os.chmod(folder, 0o777)
            return folder, folder + " is writable by others"

        def writable_by_its_group(folder):
            os.mkdir(folder)
            os.chmod(folder, 0o775)
            return folder, folder + " is writable by its group"

        def below_a_folder_of_nobody(folder):
            owned_by_nobody(folder)
            inner = os.path.join(folder, "root-owned")
            os.mkdir(inner, 0o755)
            return inner, folder + " is owned by uid 65534, not root"

        def through_a_link_of_nobody(folder):
            os.mkdir(folder)
            os.chmod(folder, 0o1777)
            target = os.path.join(self.root, "target")
            os.mkdir(target, 0o755)
            link = os.path.join(folder, "link")
            os.symlink(target, link)
            os.lchown(link, NOBODY, NOBODY)
            return link, link + " is owned by uid 65534, not root"

        for number, make in enumerate([owned_by_nobody, writable_by_others, writable_by_its_group,
                                       below_a_folder_of_nobody, through_a_link_of_nobody]):
            with self.subTest(make.__name__):
                folder, why = make(os.path.join(self.root, str(number)))
                result = self.maker(os.path.join(folder, "Note.app"), "--message", "m", "--explanation", "e")
                self.assertEqual((result.returncode, result.stdout), (1, ""))
                self.assertEqual(result.stderr, "loginnotice-new: not making a notice in %s: %s; %s\n"
                                 % (folder, why, self.SAFE_PLACE))
                self.assertEqual(os.listdir(os.path.realpath(folder)), [])

    def test_a_dry_run_fails_where_making_fails_and_makes_nothing(self):
        shared = os.path.join(self.root, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o777)
        sticky = os.path.join(self.root, "sticky")
        os.mkdir(sticky)
        os.chmod(sticky, 0o1777)
        plain = os.path.join(self.root, "Plain.app")
        os.mkdir(plain)
        notice = self.make("Notice.app", "--message", "m", "--explanation", "e")
        texts = ["--message", "m2", "--explanation", "e2"]
        # (case, DEST, more words, whether making succeeds)
        cases = [
            ("folder others can change", os.path.join(shared, "Note.app"), [], False),
            ("missing folder", os.path.join(self.root, "missing", "Note.app"), [], False),
            ("already there", notice, [], False),
            ("replacing what is no notice", plain, ["--replace"], False),
            ("replacing nothing", os.path.join(self.root, "Gone.app"), ["--replace"], False),
            ("bad identifier", os.path.join(self.root, "Id.app"), ["--identifier", "1.x"], False),
            ("shared sticky folder", os.path.join(sticky, "Note.app"), [], True),
            ("replacing a notice", notice, ["--replace"], True),
        ]
        for case, dest, words, makes in cases:
            with self.subTest(case):
                before = sorted(os.walk(self.root))
                dry = self.maker(dest, *texts, *words, "--dry-run")
                self.assertEqual(sorted(os.walk(self.root)), before, "a dry run made something")
                real = self.maker(dest, *texts, *words)
                self.assertEqual(real.returncode, 0 if makes else 1, real.stderr)
                self.assertEqual((dry.returncode, dry.stdout, dry.stderr), (real.returncode, "", real.stderr))

    def test_a_shared_sticky_folder_of_root_is_accepted(self):
        folder = os.path.join(self.root, "shared")
        os.mkdir(folder)
        os.chmod(folder, 0o1777)
        self.make(os.path.join("shared", "Note.app"), "--message", "m", "--explanation", "e")
        self.assertEqual(os.listdir(folder), ["Note.app"])

    def test_a_racing_user_changes_nothing_outside_the_bundle(self):
        """Another user swaps the temporary folder for a link to a folder only
        root may enter, again and again: where he can write, the maker
        refuses before it makes anything; where he cannot (a shared sticky
        folder), every step acts on the folders the maker made itself."""
        # A copy uid 65534 can run wherever the build is.
        self.swapper = os.path.join(self.root, "swap_new_folders")
        shutil.copy(ARGS.swapper, self.swapper)

        def his_folder(folder):
            os.mkdir(folder, 0o755)
            os.chown(folder, NOBODY, NOBODY)

        def shared_folder(folder):
            os.mkdir(folder)
            os.chmod(folder, 0o1777)

        for make, made in [(his_folder, False), (shared_folder, True)]:
            with self.subTest(make.__name__):
                folder = os.path.join(self.root, make.__name__)
                make(folder)
                secret = os.path.join(self.root, make.__name__ + "-secret")
                os.mkdir(secret, 0o700)
                key = os.path.join(secret, "key")
                with open(key, "w") as f:
                    f.write("only root reads this\n")
                os.chmod(key, 0o600)
                swapper = subprocess.Popen([self.swapper, folder, secret], preexec_fn=as_nobody,
                                           stdout=subprocess.PIPE, text=True)
                try:
                    self.assertEqual(swapper.stdout.readline(), "ready\n")
                    results = []
                    for run in range(25):
                        dest = os.path.join(folder, "Note%d.app" % run)
                        results.append((dest, self.maker(dest, "--message", "m", "--explanation", "e")))
                finally:
                    swapper.kill()
                    swapper.wait()
                    swapper.stdout.close()
                # What must never happen first, then how each run ended.
                self.assertEqual(os.listdir(secret), ["key"])
                self.assertEqual(stat.S_IMODE(os.stat(secret).st_mode), 0o700)
                self.assertEqual(stat.S_IMODE(os.stat(key).st_mode), 0o600)
                for dest, result in results:
                    if made:
                        self.assertEqual((result.returncode, result.stderr), (0, ""))
                        self.assertEqual(sorted(os.listdir(os.path.join(dest, "Contents"))),
                                         ["Info.plist", "MacOS", "Resources"])
                    else:
                        self.assertEqual(result.returncode, 1)
                        self.assertIn("not making a notice in %s" % folder, result.stderr)
                if not made:
                    self.assertEqual(os.listdir(folder), [])


# Reads FILE... again and again until its standard input closes, then
# prints how many reads it made, the distinct texts seen and every failure.
READER = r"""
import json, os, sys, threading
files = sys.argv[1:]
done = threading.Event()
threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
reads, seen, failures = 0, set(), []
while not done.is_set():
    for path in files:
        try:
            with open(path, "rb") as f:
                data = f.read()
            reads += 1
            if path.endswith(".strings"):
                seen.add(data.decode())
        except OSError as e:
            failures.append(str(e))
print(json.dumps({"reads": reads, "seen": len(seen), "failures": failures[:5], "failed": len(failures)}))
"""


class ReplaceTest(MakerCase):
    """--replace takes the place of a notice in one step, keeping its path,
    identifier and name; anything else it refuses, leaving the old notice."""

    def make_notice(self, *args):
        return self.make("Notice.app", "--identifier", "org.example.Kept", "--name", "Kept", "--message", "Old",
                         "--explanation", "old text", *args, program=ARGS.probe)

    def snapshot(self, bundle):
        files = {}
        for folder, folders, names in os.walk(bundle):
            for name in names + folders:
                path = os.path.join(folder, name)
                st = os.lstat(path)
                files[path] = (st.st_ino, st.st_mode, os.readlink(path) if os.path.islink(path) else
                               open(path, "rb").read() if stat.S_ISREG(st.st_mode) else None)
        return files

    def test_the_new_texts_take_the_old_ones_place(self):
        bundle = self.make_notice()
        before = os.stat(bundle).st_ino
        result = self.maker(bundle, "--replace", "--message", "New", "--explanation", "new text",
                            "--language", "de", "--message", "Neu", "--explanation", "neuer Text", program=ARGS.probe)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        self.assertNotEqual(os.stat(bundle).st_ino, before)
        self.assertEqual(os.listdir(self.root), ["Notice.app"])
        with open(os.path.join(bundle, "Contents", "Info.plist"), "rb") as f:
            info = plistlib.load(f)
        self.assertEqual((info["CFBundleIdentifier"], info["CFBundleName"]), ("org.example.Kept", "Kept"))
        self.assertEqual(self.read_back(bundle, "message", "en"), "New")
        self.assertEqual(self.read_back(bundle, "message", "de"), "Neu")

    def test_refusals_leave_the_old_notice_as_it_was(self):
        latin1 = os.path.join(self.root, "latin1.txt")
        with open(latin1, "wb") as f:
            f.write(b"Gr\xfc\xdfe\n")
        plain = os.path.join(self.root, "Plain.app")
        os.mkdir(plain)
        os.symlink("Notice.app", os.path.join(self.root, "Link.app"))
        texts = ["--message", "m", "--explanation", "e"]
        cases = [
            ("nothing there", "Missing.app", texts, "Missing.app does not exist; --replace takes the place of a notice"),
            ("a link to a notice", "Link.app", texts, "Link.app is not a folder; only a notice is replaced"),
            ("a folder that is no notice", "Plain.app", texts,
             "Plain.app is not a one-time notice; only a notice is replaced"),
            ("new texts the check refuses", "Notice.app", ["--message-file", latin1, "--explanation", "e"],
             "bytes that are not UTF-8"),
            ("a text past its limit", "Notice.app", ["--message", "x" * 1025, "--explanation", "e"],
             "past the limit of 1 KiB"),
        ]
        if os.geteuid() == 0:
            theirs = os.path.join(self.root, "Theirs.app")
            cases.append(("a notice of another user", "Theirs.app", texts,
                          "Theirs.app is owned by uid 65534; only a notice of root's or yours is replaced"))
        bundle = self.make_notice()
        if os.geteuid() == 0:
            shutil.copytree(bundle, theirs, symlinks=True)
            os.chown(theirs, NOBODY, NOBODY)
        before = {name: self.snapshot(os.path.join(self.root, name)) for name in os.listdir(self.root)}
        for name, dest, args, error in cases:
            with self.subTest(name):
                result = self.maker(os.path.join(self.root, dest), "--replace", *args)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(error, result.stderr)
                self.assertEqual({name: self.snapshot(os.path.join(self.root, name))
                                  for name in os.listdir(self.root)}, before)

    def test_every_look_during_replaces_finds_the_old_or_the_new(self):
        bundle = self.make_notice()
        files = [os.path.join(bundle, "Contents", "Info.plist"),
                 os.path.join(bundle, "Contents", "Resources", "en.lproj", "Localizable.strings")]
        reader = subprocess.Popen([sys.executable, "-c", READER] + files, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        try:
            for run in range(30):
                result = self.maker(bundle, "--replace", "--message", "Text %d" % run, "--explanation", "e",
                                    program=ARGS.probe)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
            out, _ = reader.communicate("", timeout=60)
        finally:
            if reader.poll() is None:
                reader.kill()
                reader.wait()
        looks = json.loads(out)
        self.assertEqual((looks["failed"], looks["failures"]), (0, []))
        self.assertGreater(looks["seen"], 1, looks)
        self.assertEqual(self.read_back(bundle, "message", "en"), "Text 29")
        self.assertEqual(os.listdir(self.root), ["Notice.app"])

    def test_a_login_during_replaces_starts_the_old_or_the_new_whole(self):
        """Real logins (loginitems launch as uid 65534, whose own list holds
        the notice) while the notice is replaced again and again: what each
        start reads is one bundle's texts. The notice's program (the probe)
        looks up the message and the explanation one by one, as the notice
        does, with a pause between them that replaces fill, so a start that
        read them from two bundles would show it at every login."""
        if os.geteuid() != 0:
            self.skipTest("needs root to log in as uid 65534")
        home = tempfile.mkdtemp(prefix="loginnotice-maker-login-")
        self.addCleanup(shutil.rmtree, home, True)
        os.chmod(home, 0o755)
        # The probe in the place of the notice's program, in a copy of its
        # bundle: a made notice links to the program's menu-bar file too.
        program_bundle = os.path.join(home, "LoginNotice.app")
        shutil.copytree(os.path.realpath(ARGS.bundle), program_bundle, symlinks=True)
        program = os.path.join(program_bundle, "Contents", "MacOS", "LoginNotice")
        os.remove(program)
        shutil.copy(ARGS.probe, program)
        bundle = self.make("Notice.app", "--message", "Text 0", "--explanation", "Explanation 0", program=program)
        lists = Lists(home)
        lists.write(lists.user, [bundle])
        login = lists.run_as(NOBODY, [ARGS.loginitems, "launch"])
        env = dict(os.environ, HOME=lists.home, BUNDLE_PROBE_KEYS="message,explanation", BUNDLE_PROBE_PAUSE="0.2",
                   **lists.env())
        replaced, refused, stop = [0], [], threading.Event()

        def replace():
            while not stop.is_set():
                run = replaced[0] + 1
                result = self.maker(bundle, "--replace", "--message", "Text %d" % run, "--explanation",
                                    "Explanation %d" % run, program=program)
                if result.returncode != 0:
                    refused.append(result.stderr)
                replaced[0] = run

        replacer = threading.Thread(target=replace)
        replacer.start()
        seen = []
        try:
            for n in range(10):
                out_path, err_path = (os.path.join(home, "%s-%d" % (name, n)) for name in ("out", "err"))
                before = replaced[0]
                with open(out_path, "w") as out, open(err_path, "w") as err:
                    status = subprocess.run(login, env=env, cwd=home, stdout=out, stderr=err, timeout=60).returncode
                # The probe runs on after the login, in a session of its own.
                wait_for(lambda: open(out_path).read().count("\n") >= 4, "the notice's texts", deadline=20)
                during = replaced[0] - before
                with open(out_path) as out, open(err_path) as err:
                    self.assertEqual((status, err.read()), (0, ""))
                    folder, resources, message, explanation = out.read().splitlines()
                self.assertEqual((folder, resources),
                                 (os.path.realpath(bundle), os.path.join(os.path.realpath(bundle), "Contents",
                                                                         "Resources")))
                self.assertRegex(message, r"^Text \d+$")
                self.assertEqual(explanation, "Explanation " + message[len("Text "):], "texts of two bundles")
                seen.append((during, message))
        finally:
            stop.set()
            replacer.join()
        self.assertEqual(refused, [])
        # The race was run: replaces went on through every start.
        self.assertGreater(min(during for during, _ in seen), 2, seen)
        self.assertEqual(os.listdir(self.root), ["Notice.app"])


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
    parser.add_argument("--swapper", required=True)
    parser.add_argument("--loginitems", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
