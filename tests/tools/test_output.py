#!/usr/bin/env python3
"""What the loginitems command shows of stored text: nothing a terminal
would act on reaches standard output or error as itself. Paths holding
newlines, carriage returns, escape sequences, C1 controls or bidirectional
overrides (stored in binary and XML lists) are shown quoted and escaped, one
entry one block; list --json keeps the exact text, NUL characters included;
messages shorten long paths."""

import argparse
import json
import os
import plistlib
import re
import sys
import unittest

from support import command, sandbox

BINARY = None

# What must never reach a terminal from stored data: C0 and C1 controls,
# DEL, bidirectional overrides and isolates. Tab and newline are the
# report's own layout and are checked by exact comparison.
UNSAFE = re.compile("[\x00-\x08\x0b-\x1f\x7f-\x9f\u202a-\u202e\u2066-\u2069]")


def block(path_shown, name_shown, hide="false"):
    return ("\tFull path to App: %s\n\tHide Info:        %s\n\tExecutable Name:  %s\n"
            % (path_shown, hide, name_shown))


class CommandTestCase(command.CommandTestCase):
    def binary(self):
        return BINARY


# (name, stored path, how list/show show the path, how they show the name)
HOSTILE = [
    ("newline forging an entry",
     "/a.app\nLoginItem Index 1:\n\tFull path to App: /forged.app",
     r'"/a.app\nLoginItem Index 1:\n\tFull path to App: /forged.app"', "forged.app"),
    ("carriage return hiding the start",
     "/tmp/e\r\tFull path to App: /usr/lib/x/LoginNotice.app",
     r'"/tmp/e\r\tFull path to App: /usr/lib/x/LoginNotice.app"', "LoginNotice.app"),
    ("escape sequences", "/opt/\x1b[2J\x1b]0;title\x07.app",
     r'"/opt/\x1b[2J\x1b]0;title\x07.app"', r'"\x1b[2J\x1b]0;title\x07.app"'),
    ("DEL and backspace", "/opt/x\x7f\x08.app", r'"/opt/x\x7f\x08.app"', r'"x\x7f\x08.app"'),
    ("C1 CSI", "/opt/\x9b31mred.app", r'"/opt/\u009b31mred.app"', r'"\u009b31mred.app"'),
    ("right-to-left override", "/tmp/\u202eppa.exe", r'"/tmp/\u202eppa.exe"', r'"\u202eppa.exe"'),
    ("isolate", "/tmp/\u2067x.app", r'"/tmp/\u2067x.app"', r'"\u2067x.app"'),
    ("quote first, backslash inside", '"/x\\y.app', r'"\"/x\\y.app"', r"x\y.app"),
]

# Ordinary text keeps its bytes exactly.
ORDINARY = [
    ("spaces and shell characters", "/opt/My App $(x) `y` 'q'.app", "My App $(x) `y` 'q'.app"),
    ("a backslash n, not a newline", "/opt/a\\n.app", "a\\n.app"),
    ("a quote inside", '/opt/a"b.app', 'a"b.app'),
    ("letters beyond ASCII", "/Applications/Ünïcödé.app", "Ünïcödé.app"),
]


class Report(CommandTestCase):
    def assert_safe(self, text):
        self.assertIsNone(UNSAFE.search(text), repr(text))

    def test_hostile_paths_are_shown_escaped_one_entry_one_block(self):
        for fmt in (plistlib.FMT_BINARY, plistlib.FMT_XML):
            for name, path, shown_path, shown_name in HOSTILE:
                if fmt == plistlib.FMT_XML and re.search("[\x00-\x08\x0b-\x1f\x7f]", path):
                    continue  # XML cannot hold these (a raw \r reads as \n); binary lists can
                with self.subTest(name, fmt=fmt):
                    self.box.write([{"Hide": False, "Path": path}, command.EXAMPLE], fmt=fmt)
                    expected = block(shown_path, shown_name)
                    result = self.check(["list"], 0, stdout="LoginItem Index 0:\n" + expected +
                                        "LoginItem Index 1:\n" + command.EXAMPLE_LINES)
                    self.assert_safe(result.stdout.decode())
                    self.check(["show", "0"], 0, stdout=expected)

    def test_ordinary_paths_keep_their_bytes(self):
        for name, path, shown_name in ORDINARY:
            with self.subTest(name):
                self.box.write([{"Hide": True, "Path": path}])
                self.check(["show", "0"], 0, stdout=block(path, shown_name, "true"))

    def test_a_path_holding_nul_is_named_as_such(self):
        # Its part before the NUL would pass for the whole path.
        self.box.write([command.EXAMPLE, {"Hide": False, "Path": "/nul\0/evil"}],
                       fmt=plistlib.FMT_BINARY)
        self.check(["list"], 1, stdout="LoginItem Index 0:\n" + command.EXAMPLE_LINES +
                   "LoginItem Index 1:\n",
                   stderr=r"cannot print the entry at index 1 whole: its path holds a NUL byte$")
        self.check(["show", "1"], 1, stdout="", stderr=r"index 1 whole: its path holds a NUL byte$")


# U+011B is C4 9B, and 9B is CSI to a terminal set to ISO-8859-1: this path
# clears its screen and turns its text red there.
CSI_PATH = "/opt/\u011b2J\u011b31mRED"
CSI_SHOWN, CSI_NAME = r'"/opt/\xc4\x9b2J\xc4\x9b31mRED"', r'"\xc4\x9b2J\xc4\x9b31mRED"'


class Locales(CommandTestCase):
    """Output is UTF-8 in every locale. Where the locale's character set is
    not UTF-8 (ISO-8859-1, and the C and POSIX locales' ASCII), every byte
    past ASCII is shown escaped; JSON, for programs, stays exact."""

    def test_text_beyond_ascii_is_escaped_where_the_locale_is_not_utf8(self):
        self.box.write([{"Hide": False, "Path": CSI_PATH}, command.EXAMPLE])
        json_utf8 = self.box.run(["list", "--json"]).stdout
        missing = CSI_PATH + ".gone"
        cases = [
            (["list"], 0, "LoginItem Index 0:\n" + block(CSI_SHOWN, CSI_NAME) +
             "LoginItem Index 1:\n" + command.EXAMPLE_LINES, ""),
            (["show", "0"], 0, block(CSI_SHOWN, CSI_NAME), ""),
            (["remove-path", missing], 1, "",
             "loginitems: no entry in your login-item list (%s) has the path %s\n"
             % (self.box.user_file, CSI_SHOWN[:-1] + '.gone"')),
            (["show", CSI_PATH], 2, "", "loginitems: INDEX must be a whole number from 0 up, not '%s' "
             "(see 'loginitems --help')\n" % CSI_SHOWN),
        ]
        for locale, env in (("ISO-8859-1", sandbox.iso_8859_1_locale()), ("C", {"LC_ALL": "C"}),
                            ("POSIX", {"LC_ALL": "POSIX"})):
            for args, status, out, err in cases:
                with self.subTest(locale, args=args):
                    result = self.box.run(args, env=env)
                    self.assertEqual((result.returncode, result.stdout.decode(), result.stderr.decode()),
                                     (status, out, err))
                    self.assertTrue((result.stdout + result.stderr).isascii())
            with self.subTest(locale, args="list --json"):
                self.assertEqual(self.box.run(["list", "--json"], env=env).stdout, json_utf8)
        self.assertEqual(json.loads(json_utf8)[0]["path"], CSI_PATH)

    def test_a_utf8_locale_shows_text_as_stored(self):
        self.box.write([{"Hide": False, "Path": CSI_PATH}])
        for env in ({"LC_ALL": "C.UTF-8"}, {"LC_ALL": "", "LC_CTYPE": "C.UTF-8", "LANG": "C"}):
            with self.subTest(**env):
                result = self.box.run(["show", "0"], env=env)
                self.assertEqual(result.stdout.decode(), block(CSI_PATH, CSI_PATH[5:]))


class Json(CommandTestCase):
    def test_json_keeps_the_exact_text_and_is_safe_to_show(self):
        entries = [{"Hide": False, "Path": path} for _, path, _, _ in HOSTILE + [(None, p, None, None)
                                                                            for _, p, _ in ORDINARY]]
        entries.append({"Hide": True, "Path": "/nul\0/evil", "k\0a": "one", "k\0b": "two",
                        "Path\0x": "not the path", "n\x1bote": "\u202e\x9b\x7f\x00"})
        self.box.write(entries, fmt=plistlib.FMT_BINARY)
        result = self.check(["list", "--json"], 0)
        out = result.stdout.decode()
        self.assertIsNone(UNSAFE.search(out), out)
        got = json.loads(out)
        self.assertEqual(got, command.expected_json(entries))
        self.assertEqual(got[-1]["path"], "/nul\0/evil")
        self.assertEqual(got[-1]["name"], "evil")
        self.assertEqual((got[-1]["k\0a"], got[-1]["k\0b"], got[-1]["Path\0x"]),
                         ("one", "two", "not the path"))

    def test_json_escapes_are_the_short_ones_or_uxxxx(self):
        self.box.write([{"Hide": False, "Path": "\"\\\n\r\t\x1b\x7f\x9b\u202e\u2069é"}],
                       fmt=plistlib.FMT_BINARY)
        out = self.check(["list", "--json"], 0).stdout.decode()
        self.assertIn(r'"path": "\"\\\n\r\t\u001b\u007f\u009b\u202e\u2069é"', out)


    def test_json_layout_byte_for_byte(self):
        """The layout scripts and people have seen from the start: two-space
        indents, whole reals as integers, the shortest real that reads back,
        empty containers on one line, \\b and \\f as \\u escapes."""
        self.box.write([{"Hide": True, "Path": "/a/B.app", "reals": [3.0, 0.1, -2.5e-10, 1e300, []]},
                        {"Path": "/b/", "x": {"ctl": "\b\f"}},
                        {"Hide": False, "Path": "/c", "data": [b"\x00\xff", {}]}], fmt=plistlib.FMT_BINARY)
        self.check(["list", "--json"], 0, stdout="""[
  {
    "index": 0,
    "path": "/a/B.app",
    "name": "B.app",
    "hide": true,
    "reals": [
      3,
      0.1,
      -2.5e-10,
      1e+300,
      []
    ]
  },
  {
    "index": 1,
    "path": "/b/",
    "name": "b",
    "hide": null,
    "x": {
      "ctl": "\\u0008\\u000c"
    }
  },
  {
    "index": 2,
    "path": "/c",
    "name": "c",
    "hide": false,
    "data": [
      "AP8=",
      {}
    ]
  }
]
""")


class Messages(CommandTestCase):
    def assert_one_safe_line(self, result, pattern):
        err = result.stderr.decode()
        self.assertEqual(err.count("\n"), 1, err)
        self.assertIsNone(UNSAFE.search(err[:-1].replace("\t", "")), repr(err))
        self.assertRegex(err, pattern)

    def test_paths_in_messages_are_escaped_and_shortened(self):
        self.box.write([command.EXAMPLE])
        long_path = "/" + "a" * 150 + "\x1b" + "z" * 150
        cases = [
            (["remove-path", "/x\x1b[31m.app"], 1,
             r'has the path "/x\\x1b\[31m\.app"\n$'),
            (["remove-path", "/x\u202e.app"], 1, r'has the path "/x\\u202e\.app"\n$'),
            (["remove-path", long_path], 1,
             r'has the path /a{95}\.\.\.z{96} \(302 bytes\)\n$'),
            (["remove-path", "/" + "é" * 150], 1,
             r"has the path /(é){47}\.\.\.(é){48} \(301 bytes\)\n$"),
            (["\x1b[2Jfrob"], 2, r"""unknown command '"\\x1b\[2Jfrob"'"""),
            (["list", "--x\x9b"], 2, r"""unknown option '"--x\\u009b"'"""),
            (["show", "1\n2"], 2, r"""not '"1\\n2"'"""),
            (["count", "a\rb"], 2, r"""unexpected argument '"a\\rb"'"""),
        ]
        for args, status, pattern in cases:
            with self.subTest(args=args):
                result = self.box.run(args)
                self.assertEqual(result.returncode, status)
                self.assert_one_safe_line(result, pattern)

    def test_the_list_file_in_messages_is_escaped(self):
        # The file's path comes from the environment.
        odd_home = os.path.join(self.box.root, "odd\nhome\x1b")
        os.makedirs(os.path.join(odd_home, "preferences"))
        self.box.home = odd_home
        self.box.user_file = os.path.join(odd_home, "preferences", "loginwindow.plist")
        self.box.write([command.EXAMPLE])
        result = self.box.run(["show", "3"])
        self.assertEqual(result.returncode, 1)
        self.assert_one_safe_line(result, r'your login-item list \("%s/odd\\nhome\\x1b/preferences/'
                                  r'loginwindow\.plist"\) has 1 entry' % re.escape(self.box.root))


def main():
    global BINARY
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    args, rest = parser.parse_known_args()
    BINARY = os.path.abspath(args.binary)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
