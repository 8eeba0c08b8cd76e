#!/usr/bin/env python3
"""The loginitems command, run as a program over plist files in temporary
XDG folders: exit statuses and error lines, exact output, the list it leaves
behind, list --json read back and compared with the plist, the bash
completion and the man page."""

import argparse
import datetime
import fcntl
import json
import os
import plistlib
import re
import shutil
import stat
import subprocess
import sys
import time
import unittest

from support import command
from support.command import EXAMPLE, EXAMPLE_LINES, expected_json
from support.sandbox import KEY, iso_8859_1_locale

BINARY = None
VERSION = None
COMPLETION = None
MAN_PAGE = None

EMPTY_LINE = "LoginItems are Empty (i.e. there are no LoginItems)\n"


def cannot_start(path, why="it does not exist"):
    """The line add writes for a path stored that cannot start now."""
    return r"^loginitems: warning: %s cannot start now: %s\n$" % (re.escape(path), re.escape(why))


def listed_at(index, path):
    return r"^loginitems: already listed at index %d: %s\n$" % (index, re.escape(path))


def removed_with(count, named):
    return r"^loginitems: removed %d entr%s with the path %s\n$" % (count, "y" if count == 1 else "ies",
                                                                   re.escape(named))


def nested_xml(depth):
    return plistlib.dumps({KEY: []}).replace(b"<array/>", b"<array>" * depth + b"</array>" * depth)


def nesting_behind_a_doctype(depth, every):
    """Nested arrays with, every `every` levels, a DOCTYPE whose internal
    subset holds more closing tags than there are levels open."""
    doctype = b"<!DOCTYPE plist [" + b"</array>" * (2 * every) + b"]>"
    levels = b"".join(b"<array>" + (doctype if level % every == 0 else b"") for level in range(1, depth + 1))
    return plistlib.dumps({KEY: []}).replace(b"<array/>", levels + b"</array>" * depth)


def many_values_xml(count):
    return plistlib.dumps({KEY: []}).replace(b"<array/>", b"<array>" + b"<true/>" * count + b"</array>")


def marker(kind, count):
    """A binary plist object's marker with its count, past 14 as a 4-byte integer."""
    if count < 15:
        return bytes([kind << 4 | count])
    return bytes([kind << 4 | 0xF, 0x12]) + count.to_bytes(4, "big")


def ascii_object(text):
    return marker(0x5, len(text)) + text


def container(kind, refs, ref_size):
    count = len(refs) // 2 if kind == 0xD else len(refs)
    return marker(kind, count) + b"".join(r.to_bytes(ref_size, "big") for r in refs)


def binary_plist(objects, ref_size=1):
    """A binary plist of objects given as their bytes, object 0 the top."""
    body, offsets = b"bplist00", []
    for obj in objects:
        offsets.append(len(body))
        body += obj
    trailer = (bytes(6) + bytes([4, ref_size]) + len(objects).to_bytes(8, "big") + bytes(8)
               + len(body).to_bytes(8, "big"))
    return body + b"".join(o.to_bytes(4, "big") for o in offsets) + trailer


def shared_text_bomb(outer, inner, length):
    """A binary plist whose list holds `outer` references to one entry whose
    "Extra" is an array of `inner` references to one string of `length`
    bytes: a few kilobytes on disk, outer * inner * length bytes once the
    references are expanded (as list --json would print them)."""
    return binary_plist([marker(0xD, 1) + b"\x01\x02", ascii_object(KEY.encode()),
                         marker(0xA, outer) + b"\x03" * outer, marker(0xD, 1) + b"\x04\x05",
                         ascii_object(b"Extra"), marker(0xA, inner) + b"\x06" * inner,
                         ascii_object(b"x" * length)])


def entry_with_extra(extra):
    """A binary list of one entry, /a, whose "Extra" is object 9: the first
    of the objects extra(9) gives."""
    r = 4
    return binary_plist([container(0xD, [1, 2], r), ascii_object(KEY.encode()), container(0xA, [3], r),
                         container(0xD, [4, 5, 6, 7, 8, 9], r), ascii_object(b"Path"), ascii_object(b"Hide"),
                         ascii_object(b"Extra"), ascii_object(b"/a"), b"\x08"] + extra(9), r)


def shared_chains(chains, length):
    """An entry whose "Extra" holds `chains` chains of `length` nested
    arrays, the innermost of each holding the outermost of the chain before:
    no array more than length + 4 deep in the file's order, 3 + chains *
    length deep once the shared chains are expanded."""
    def extra(first):
        heads = [first + 1 + c * length for c in range(chains)]
        objects = [container(0xA, heads, 4)]
        for c, head in enumerate(heads):
            for i in range(length):
                inner = [head + i + 1] if i + 1 < length else [heads[c - 1]] if c > 0 else []
                objects.append(container(0xA, inner, 4))
        return objects
    return entry_with_extra(extra)


def doubling_arrays(levels):
    """An entry whose "Extra" is `levels` arrays, each holding the next
    twice: 2 ** levels values once expanded, from a file of a few kilobytes."""
    return entry_with_extra(lambda first: [container(0xA, [first + i + 1] * 2 if i + 1 < levels else [], 4)
                                           for i in range(levels)])


def file_state(path):
    """What tells whether a file was touched: its identity, and its bytes
    when small enough to compare."""
    st = os.lstat(path)
    content = None
    if st.st_size < (64 << 20):
        with open(path, "rb") as f:
            content = f.read()
    return (st.st_ino, st.st_size, st.st_mtime_ns, st.st_mode, content)


class CommandTestCase(command.CommandTestCase):
    def binary(self):
        return BINARY


class UsageErrors(CommandTestCase):
    CASES = [
        ([], r"missing command"),
        (["frobnicate"], r"unknown command 'frobnicate'"),
        (["list", "--bogus"], r"unknown option '--bogus'"),
        (["-x", "list"], r"unknown option '-x'"),
        (["--all-users=yes", "list"], r"unknown option '--all-users=yes'"),
        (["show"], r"missing INDEX for 'show'"),
        (["remove"], r"missing INDEX for 'remove'"),
        (["add"], r"missing PATH for 'add'"),
        (["add", "--hide"], r"missing PATH for 'add'"),
        (["remove-path"], r"missing PATH for 'remove-path'"),
        (["list", "extra"], r"unexpected argument 'extra' for 'list'"),
        (["count", "0"], r"unexpected argument '0' for 'count'"),
        (["remove", "0", "1"], r"unexpected argument '1' for 'remove'"),
        (["add", "/a.app", ""], r"PATH must not be empty"),
        (["remove-path", "/a.app", "", "/b.app"], r"PATH must not be empty"),
        (["show", "0", "1"], r"unexpected argument '1' for 'show'"),
        (["add", "/a.app", "--json"], r"--json goes only with 'list', 'count', 'show' and 'status', not 'add'"),
        (["remove", "0", "--json"], r"--json goes only with 'list', 'count', 'show' and 'status', not 'remove'"),
        (["remove", "0", "--hide"], r"--hide goes only with 'add'"),
        (["add", ""], r"PATH must not be empty"),
        (["remove-path", ""], r"PATH must not be empty"),
        (["hide"], r"missing PATH for 'hide'"),
        (["unhide", "--json", "/a.app"], r"--json goes only with"),
        (["disable", "--json", "/a.app"], r"--json goes only with"),
        (["enable"], r"missing PATH for 'enable'"),
        (["disable", ""], r"PATH must not be empty"),
        (["status"], r"'status' goes only with --all-users"),
        (["withdraw", "/a.app"], r"'withdraw' goes only with --all-users"),
        (["--all-users", "withdraw"], r"missing PATH for 'withdraw'"),
        (["--all-users", "redeliver"], r"missing PATH for 'redeliver'"),
        (["--all-users", "withdraw", "/a.app", "--json"], r"--json goes only with"),
        (["--all-users", "add", "/a.app", "--until", "2026-12-24"],
         r"--until goes only with '--all-users add --each-user'"),
        (["--all-users", "add", "--each-user", "/a.app", "--until"], r"--until needs a value"),
        (["--all-users", "add", "--each-user", "/a.app", "--until="], r"--until needs a value"),
        (["--all-users", "list", "--user", "alice"], r"--user goes only with 'status', not 'list'"),
        (["--all-users", "status", "--user"], r"--user needs a value"),
        (["list", "--dry-run"], r"--dry-run goes only with 'launch' and the commands that change the list, "
                                r"not 'list'"),
        (["show", "0", "--dry-run"], r"--dry-run goes only with .* not 'show'"),
        (["--all-users", "status", "--dry-run"], r"--dry-run goes only with .* not 'status'"),
        (["file", "--dry-run"], r"--dry-run goes only with .* not 'file'"),
        (["file", "/a.app"], r"unexpected argument '/a.app' for 'file'"),
        (["file", "--json"], r"--json goes only with"),
    ] + [
        (["show", index], r"INDEX must be a whole number from 0 up, not '%s'" % re.escape(index))
        for index in ["-1", "abc", "1.5", "+1", " 1", "1 ", "0x1", "", "١"]
    ] + [
        (["remove", "-3"], r"INDEX must be a whole number from 0 up, not '-3'"),
        (["remove", "--", "-3"], r"INDEX must be a whole number from 0 up, not '-3'"),
    ]

    def test_usage_errors_exit_2_with_one_line_and_change_nothing(self):
        self.box.write([EXAMPLE])
        for args, pattern in self.CASES:
            with self.subTest(args=args):
                result = self.check(args, 2, stdout="", stderr=pattern)
                self.assertIn("--help", result.stderr.decode())


class Failures(CommandTestCase):
    TWO = [EXAMPLE, {"Hide": True, "Path": "/opt/Tools.app"}]

    def test_index_past_the_end(self):
        cases = [
            (self.TWO, ["show", "2"], r"no entry at index 2: your login-item list \(.*\) has 2 entries \(index 0 to 1\)$"),
            (self.TWO, ["remove", "2"], r"no entry at index 2:"),
            (self.TWO, ["show", "99999999999999999999999999"], r"no entry at index 99999999999999999999999999:"),
            ([EXAMPLE], ["remove", "1"], r"has 1 entry \(index 0\)$"),
            ([], ["show", "0"], r"your login-item list \(.*\) is empty$"),
            (None, ["remove", "0"], r"is empty$"),
        ]
        for entries, args, pattern in cases:
            with self.subTest(args=args, entries=entries):
                if entries is not None:
                    self.box.write(entries)
                elif os.path.exists(self.box.user_file):
                    os.remove(self.box.user_file)
                self.check(args, 1, stdout="", stderr=pattern)

    def test_paths_that_are_not_utf8(self):
        self.box.write([EXAMPLE])
        for command in ["add", "remove-path"]:
            for path in [b"/tmp/\xff.app", b"/tmp/\xc3.app", b"/tmp/\xed\xa0\x80.app"]:
                with self.subTest(command=command, path=path):
                    self.check([command, path], 1, stdout="", stderr=r"not valid UTF-8")

    def test_paths_longer_than_the_list_can_show(self):
        # 1023 bytes is the longest path the report and remove-path can read.
        fits, too_long = "/" + "p" * 1022, "/" + "p" * 1023
        self.check(["add", fits], 0, stdout="", after=[{"Hide": False, "Path": fits}],
                   stderr=r" \(1023 bytes\) cannot start now: File name too long$")
        shown = "/" + "p" * 95 + "..." + "p" * 96 + " (1024 bytes)"
        self.check(["add", too_long], 1, stdout="",
                   stderr=r"cannot add %s: it is longer than 1023 bytes$" % re.escape(shown))
        self.box.write([{"Hide": False, "Path": too_long}, EXAMPLE])
        self.check(["remove-path", too_long], 1, stdout="",
                   stderr=r"cannot remove the entries with the path %s: it is longer than 1023 bytes; "
                          r"remove them by INDEX$" % re.escape(shown))

    def test_damaged_and_hostile_lists_are_reported_and_left_alone(self):
        # A list the preferences service cannot read must not pass for an
        # empty one, nor be replaced: every command says why and exits 1.
        xml = plistlib.dumps({KEY: [EXAMPLE]})
        cases = [
            ("not a plist", b"not a plist", "it is damaged"),
            ("cut-off XML", xml[:len(xml) // 2], "it is damaged"),
            ("bad UTF-8", xml.replace(b"Example", b"Ex\xffample"), "it is damaged"),
            ("root is not a dictionary", plistlib.dumps([EXAMPLE]), "it is damaged"),
            ("too deep", nested_xml(600), "it is past the limit of 512 nested containers"),
            ("nesting behind a DOCTYPE", nesting_behind_a_doctype(200_000, 400), "it is damaged"),
            ("too many values", many_values_xml(4_100_000), "it is past the limit of 4 million values"),
            ("expansion bomb", shared_text_bomb(1000, 1000, 4096),
             "it is past the limit of 64 MiB of text once expanded"),
            ("doubling references", doubling_arrays(40), "it is past the limit of 4 million values"),
            # Read in the file's order no array is deeper than 305 or 505.
            ("shared chains 603 deep", shared_chains(2, 300), "it is past the limit of 512 nested containers"),
            ("shared chains 60,003 deep", shared_chains(120, 500),
             "it is past the limit of 512 nested containers"),
            ("past 64 MiB", None, "it is past the limit of 64 MiB"),
        ]
        os.makedirs(os.path.dirname(self.box.user_file))
        for name, content, reason in cases:
            with open(self.box.user_file, "wb") as f:
                if content is None:
                    f.write(xml)
                    f.truncate(1 << 30)  # sparse: 1 GiB without the disk use
                else:
                    f.write(content)
            before = file_state(self.box.user_file)
            message = "loginitems: cannot read your login-item list (%s): %s\n" % (self.box.user_file, reason)
            for args in (["list"], ["list", "--json"], ["count"], ["show", "0"], ["add", "/x.app"],
                         ["remove", "0"], ["remove-path", "/Applications/Example.app"]):
                with self.subTest(name, args=args):
                    result = self.box.run(args)
                    self.assertEqual((result.returncode, result.stdout, result.stderr.decode()), (1, b"", message))
                    self.assertEqual(file_state(self.box.user_file), before)

    def test_damaged_all_users_list_is_named(self):
        self.box.write([EXAMPLE])
        os.makedirs(os.path.dirname(self.box.all_file))
        with open(self.box.all_file, "wb") as f:
            f.write(b"<?xml version='1.0'?><plist><dict><key>A")
        self.check(["--all-users", "count"], 1, stdout="", all_users=None,
                   stderr=r"^loginitems: cannot read the all-users login-item list \(%s\): it is damaged$"
                   % re.escape(self.box.all_file))
        self.check(["count"], 0, stdout="The number of LoginItems is: 1\n")

    def test_remove_path_without_a_match(self):
        self.box.write(self.TWO)
        cases = [
            ("/Applications/Other.app", "/Applications/Other.app"),
            ("/applications/example.app", "/applications/example.app"),
            # Neither the normal form nor the form typed is listed.
            ("/Applications/Other.app/", "/Applications/Other.app or /Applications/Other.app/"),
        ]
        for path, named in cases:
            with self.subTest(path=path):
                self.check(["remove-path", path], 1, stdout="",
                           stderr=r"no entry in your login-item list .* has the path %s$" % re.escape(named))

    def test_add_refuses_control_characters(self):
        self.box.write([EXAMPLE])
        cases = [
            ("/x\nloginitems: added /evil.app", r'"/x\\nloginitems: added /evil.app"'),
            ("/x\x1b[2J.app", r'"/x\\x1b\[2J.app"'),
            ("/x\r.app", r'"/x\\r.app"'),
            ("/x\x7f.app", r'"/x\\x7f.app"'),
            ("/x\u009b31m.app", r'"/x\\u009b31m.app"'),
            ("rel\tative.app", r'"rel\\tative.app"'),
        ]
        for path, shown in cases:
            with self.subTest(path=path):
                self.check(["add", path], 1, stdout="",
                           stderr=r"^loginitems: cannot add %s: it holds a control character\n$" % shown)

    def test_entry_the_report_cannot_print_whole(self):
        # The lines read so far stay printed; later entries are not printed.
        cases = [
            ([{"Path": "/a/First.app"}, EXAMPLE], ["list"],
             "LoginItem Index 0:\n\tFull path to App: /a/First.app\n",
             r"cannot print the entry at index 0 whole: it has no \"Hide\" flag$"),
            ([EXAMPLE, {"Hide": "yes", "Path": "/a/B.app"}, EXAMPLE], ["list"],
             "LoginItem Index 0:\n" + EXAMPLE_LINES + "LoginItem Index 1:\n\tFull path to App: /a/B.app\n",
             r"index 1 whole: its \"Hide\" is not true or false$"),
            ([EXAMPLE, {"Hide": True}], ["show", "1"], "",
             r"index 1 whole: it has no \"Path\"$"),
            ([{"Hide": True, "Path": 7}], ["list"], "LoginItem Index 0:\n",
             r"index 0 whole: its \"Path\" is not a string$"),
            ([{"Hide": True, "Path": "/" + "p" * 1023}], ["show", "0"], "",
             r"index 0 whole: its path is longer than 1023 bytes$"),
            (["just a string"], ["list"], "LoginItem Index 0:\n",
             r"index 0 whole: it is not a dictionary$"),
        ]
        for entries, args, stdout, pattern in cases:
            with self.subTest(entries=entries):
                self.box.write(entries)
                self.check(args, 1, stdout=stdout, stderr=pattern)

    def test_stored_value_that_is_not_a_list_is_left_alone(self):
        for value in ["a string", {"Path": "/a.app"}, 3]:
            self.box.write(None, value=value)
            for args in (["list"], ["list", "--json"], ["count"], ["show", "0"], ["add", "/x.app"],
                         ["remove", "0"], ["remove-path", "/a.app"]):
                with self.subTest(value=value, args=args):
                    self.check(args, 1, stdout="", stderr=r"holds something other than a list of entries")

    def test_list_that_cannot_be_read(self):
        # What the preferences service will not read must not pass for an
        # empty list, nor be replaced by a new one.
        target = os.path.join(self.box.root, "elsewhere.plist")
        with open(target, "wb") as f:
            plistlib.dump({KEY: [EXAMPLE]}, f)
        makers = [
            ("a folder, not a file", lambda p: os.mkdir(p)),
            ("a symbolic link, which is not followed", lambda p: os.symlink(target, p)),
            ("not a regular file", lambda p: os.mkfifo(p)),
        ]
        os.makedirs(os.path.dirname(self.box.user_file))
        for reason, make in makers:
            make(self.box.user_file)
            for args in (["list"], ["list", "--json"], ["count"], ["show", "0"], ["add", "/x.app"],
                         ["remove", "0"], ["remove-path", "/Applications/Example.app"]):
                with self.subTest(reason=reason, args=args):
                    self.check(args, 1, stdout="", stderr=r"cannot read your login-item list \(%s\): it is %s$"
                               % (re.escape(self.box.user_file), re.escape(reason)))
            if os.path.isdir(self.box.user_file) and not os.path.islink(self.box.user_file):
                os.rmdir(self.box.user_file)
            else:
                os.remove(self.box.user_file)
        with open(target, "rb") as f:
            self.assertEqual(plistlib.load(f)[KEY], [EXAMPLE])

    def test_save_that_fails(self):
        # A file where the preferences folder should be: even root cannot save.
        with open(os.path.join(self.box.etc, "preferences"), "w"):
            pass
        for args in (["--all-users", "add", "/x.app"],):
            with self.subTest(args=args):
                self.check(args, 1, stdout="", all_users=True,
                           stderr=r"cannot read the all-users login-item list .*: Not a directory")

    def test_all_users_list_without_permission(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run the command as another user")
        self.box.write([EXAMPLE], all_users=True)
        os.chmod(self.box.root, 0o755)
        for folder in (self.box.home, self.box.work):
            os.chown(folder, 65534, 65534)
        cases = [
            (["--all-users", "add", "/x.app"], r"cannot add /x.app: saving the all-users login-item list \(.*\) failed \(Permission denied\); changing it needs root, try sudo$"),
            (["--all-users", "remove", "0"], r"cannot remove the entry at index 0: .*Permission denied.*try sudo$"),
            (["--all-users", "remove-path", "/Applications/Example.app"], r"cannot remove the entries with the path /Applications/Example.app: .*try sudo$"),
            (["--all-users", "disable", "/Applications/Example.app"], r"cannot disable the entries with the path /Applications/Example.app: saving the all-users login-item list \(.*\) failed \(Permission denied\); changing it needs root, try sudo$"),
            (["--all-users", "enable", "/Applications/Example.app"], r"cannot enable the entries with the path /Applications/Example.app: .*Permission denied.*try sudo$"),
        ]
        for args, pattern in cases:
            with self.subTest(args=args):
                result = self.box.run(args, user=65534)
                self.assertEqual(result.returncode, 1)
                err = result.stderr.decode()
                self.assertEqual(err.count("\n"), 1, err)
                self.assertRegex(err, "^loginitems: " + pattern)
                self.assertEqual(self.box.read(all_users=True), [EXAMPLE])
        # Reading it needs no privilege.
        result = self.box.run(["--all-users", "list"], user=65534)
        self.assertEqual((result.returncode, result.stdout.decode()), (0, "LoginItem Index 0:\n" + EXAMPLE_LINES))

    def test_output_that_cannot_be_written(self):
        self.box.write([EXAMPLE])
        for args in (["list"], ["list", "--json"], ["count"], ["show", "0"], ["--help"], ["--version"]):
            with self.subTest(args=args), open("/dev/full", "w") as full:
                result = self.box.run(args, stdout=full)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(),
                                 "loginitems: cannot write to standard output: No space left on device\n")


class Reading(CommandTestCase):
    def test_list_count_show(self):
        several = [EXAMPLE, {"Hide": True, "Path": "/opt/Tools.app/"}, {"Hide": False, "Path": "Relative.app", "Note": 1}]
        tools_lines = ("\tFull path to App: /opt/Tools.app/\n\tHide Info:        true\n"
                       "\tExecutable Name:  Tools.app\n")
        cases = [
            ([EXAMPLE], ["list"], "LoginItem Index 0:\n" + EXAMPLE_LINES),
            (several, ["list"], "LoginItem Index 0:\n" + EXAMPLE_LINES + "LoginItem Index 1:\n" + tools_lines
             + "LoginItem Index 2:\n\tFull path to App: Relative.app\n\tHide Info:        false\n"
               "\tExecutable Name:  Relative.app\n"),
            ([], ["list"], EMPTY_LINE),
            (None, ["list"], EMPTY_LINE),
            (several, ["count"], "The number of LoginItems is: 3\n"),
            (None, ["count"], "The number of LoginItems is: 0\n"),
            (several, ["show", "1"], tools_lines),
            (several, ["show", "0001"], tools_lines),
        ]
        for entries, args, stdout in cases:
            with self.subTest(args=args, entries=entries):
                if entries is None:
                    if os.path.exists(self.box.user_file):
                        os.remove(self.box.user_file)
                else:
                    self.box.write(entries)
                self.check(args, 0, stdout=stdout)

    def test_entries_turned_off_are_shown(self):
        off = {"Hide": True, "Path": "/opt/Tools.app", "Disabled": True}
        odd = {"Hide": False, "Path": "/opt/Odd.app", "Disabled": 1}
        each = {"Hide": False, "Path": "/opt/Each.app", "EachUser": True, "DeliveryID": "id-1", "Disabled": True}
        tools_lines = ("\tFull path to App: /opt/Tools.app\n\tHide Info:        true\n"
                       "\tExecutable Name:  Tools.app\n\tDisabled:         true\n")
        odd_lines = ("\tFull path to App: /opt/Odd.app\n\tHide Info:        false\n"
                     "\tExecutable Name:  Odd.app\n\tDisabled:         (not true or false)\n")
        each_lines = ("\tFull path to App: /opt/Each.app\n\tHide Info:        false\n\tExecutable Name:  Each.app\n"
                      "\tDisabled:         true\n\tEach User:        once, into each user's own list\n")
        cases = [
            ([EXAMPLE, off, odd], ["list"], "LoginItem Index 0:\n" + EXAMPLE_LINES + "LoginItem Index 1:\n" + tools_lines
             + "LoginItem Index 2:\n" + odd_lines),
            ([EXAMPLE, off], ["show", "1"], tools_lines),
            # Off says nothing of an entry that is on.
            ([EXAMPLE, off], ["show", "0"], EXAMPLE_LINES),
            # false is on: the report is the store's own, line for line.
            ([dict(EXAMPLE, Disabled=False)], ["list"], "LoginItem Index 0:\n" + EXAMPLE_LINES),
            ([each], ["list"], "LoginItem Index 0:\n" + each_lines),
        ]
        for entries, args, stdout in cases:
            with self.subTest(args=args, entries=entries):
                self.box.write(entries)
                self.check(args, 0, stdout=stdout)
        # The key under its own name, as every other key.
        self.box.write([EXAMPLE, off])
        listed = json.loads(self.check(["list", "--json"], 0).stdout)
        self.assertEqual([entry.get("Disabled") for entry in listed], [None, True])
        shown = json.loads(self.check(["show", "1", "--json"], 0).stdout)
        self.assertEqual(shown, {"index": 1, "path": "/opt/Tools.app", "name": "Tools.app", "hide": True,
                                 "Disabled": True})

    def test_all_users_reads_its_own_list(self):
        self.box.write([EXAMPLE], all_users=True)
        self.box.write([{"Hide": True, "Path": "/mine.app"}, EXAMPLE])
        for args in (["--all-users", "count"], ["count", "--all-users"]):
            with self.subTest(args=args):
                self.check(args, 0, stdout="The number of LoginItems is: 1\n")
        self.check(["count"], 0, stdout="The number of LoginItems is: 2\n")

    def test_help_and_version(self):
        for args in (["--help"], ["-h"], ["list", "--help"], ["frobnicate", "-h"]):
            with self.subTest(args=args):
                result = self.check(args, 0)
                out = result.stdout.decode()
                self.assertTrue(out.startswith("Usage: loginitems"), out)
                self.assertIn("relative PATH is made absolute", out)
                self.assertIn("stored in one form", out)
        self.check(["--version"], 0, stdout="loginitems (LoginNotice) %s\n" % VERSION)


class Json(CommandTestCase):
    def test_json_matches_the_plist(self):
        rich = {
            "Hide": True, "Path": "/Applications/Ünïcödé \"quoted\"\\ \t\x01.app/",
            "Count": 42, "Negative": -7, "Big": 2**62, "Real": 0.1, "Huge": 1e300, "Small": -2.5e-12,
            "Flag": False, "When": datetime.datetime(2024, 5, 1, 8, 30, 0),
            "Blob": b"\x00\x01\xfeabc", "Empty": b"", "Two": b"ab",
            "List": [1, "two", [], {}, {"deep": [True]}], "Nested": {"a": {"b": "c"}},
            "name": "clashes with the name field", "_name": "clashes once renamed",
        }
        cases = [
            ("one entry", [EXAMPLE]),
            ("several entries", [EXAMPLE, {"Hide": False, "Path": "/opt/Tools.app"}, EXAMPLE]),
            ("every kind of value", [rich]),  # binary: XML cannot hold \x01
            ("missing Path and Hide", [{"Hide": True}, {"Path": "/a/B.app"}, {}]),
            ("odd values", [{"Path": 5, "Hide": "yes"}, "not a dictionary", 12]),
            ("only slashes", [{"Hide": False, "Path": "///"}, {"Hide": False, "Path": ""}]),
            ("empty list", []),
        ]
        for name, entries in cases:
            with self.subTest(name):
                self.box.write(entries, fmt=plistlib.FMT_BINARY if entries == [rich] else plistlib.FMT_XML)
                result = self.check(["list", "--json"], 0)
                self.assertEqual(json.loads(result.stdout.decode()), expected_json(entries))

    def test_empty_and_missing_lists_give_an_empty_array(self):
        self.check(["list", "--json"], 0, stdout="[]\n")
        self.box.write([])
        self.check(["list", "--json"], 0, stdout="[]\n")

    def test_count_and_show_as_json(self):
        entries = [EXAMPLE, {"Hide": True}, {"Hide": False, "Path": "/o\x1bdd.app", "Extra": b"\x00\x01"},
                   "not a dictionary"]
        self.box.write(entries, fmt=plistlib.FMT_BINARY)
        self.check(["count", "--json"], 0, stdout='{\n  "count": 4\n}\n')
        listed = json.loads(self.check(["list", "--json"], 0).stdout.decode())
        for index in range(len(entries)):
            with self.subTest(index=index):
                # Entries the report cannot print (no Path) are shown too.
                result = self.check(["show", str(index), "--json"], 0)
                self.assertEqual(json.loads(result.stdout.decode()), expected_json(entries)[index])
                self.assertEqual(json.loads(result.stdout.decode()), listed[index])
                self.assertTrue(result.stdout.isascii())
        self.check(["show", "4", "--json"], 1, stdout="", stderr=r"no entry at index 4: .* has 4 entries")
        os.remove(self.box.user_file)
        self.check(["--json", "count"], 0, stdout='{\n  "count": 0\n}\n')
        self.check(["show", "--json", "0"], 1, stdout="", stderr=r"is empty$")

    def test_all_users_json(self):
        self.box.write([EXAMPLE], all_users=True)
        result = self.check(["--all-users", "list", "--json"], 0, all_users=True)
        self.assertEqual(json.loads(result.stdout.decode()), expected_json([EXAMPLE]))


class Editing(CommandTestCase):
    def test_add(self):
        kept = {"Hide": False, "Path": "/kept.app", "Extra": [1, 2]}
        missing = "it does not exist"
        cases = [
            # (args, cwd below work/, list before, list after, what stderr says of each path)
            (["add", "/Applications/Example.app"], None, None, [EXAMPLE], [missing]),
            (["add", "/New.app"], None, [kept], [kept, {"Hide": False, "Path": "/New.app"}], [missing]),
            (["add", "--hide", "/New.app"], None, [], [{"Hide": True, "Path": "/New.app"}], [missing]),
            (["add", "/New.app", "--hide"], None, [], [{"Hide": True, "Path": "/New.app"}], [missing]),
            (["add", "/odd//path/./x.app/"], None, [], [{"Hide": False, "Path": "/odd/path/x.app"}],
             [r"^loginitems: added /odd/path/x.app \(the normal form of /odd//path/\./x\.app/\)\n$", missing]),
            (["add", "Foo.app"], None, [], [{"Hide": False, "Path": "{work}/Foo.app"}], [missing]),
            (["add", "./sub//Bar.app/"], None, [], [{"Hide": False, "Path": "{work}/sub/Bar.app"}], [missing]),
            (["add", "../up/Baz.app"], "inner", [], [{"Hide": False, "Path": "{work}/inner/../up/Baz.app"}],
             [missing]),
            (["add", "."], None, [], [{"Hide": False, "Path": "{work}"}],
             ["it is a folder without Contents/Info.plist"]),
            (["add", "--", "-dash.app"], None, [], [{"Hide": False, "Path": "{work}/-dash.app"}], [missing]),
            (["add", "-"], None, [], [{"Hide": False, "Path": "{work}/-"}], [missing]),
            (["add", "/Applications/Ünïcödé.app"], None, [], [{"Hide": False, "Path": "/Applications/Ünïcödé.app"}],
             [missing]),
        ]
        for args, cwd, before, after, said in cases:
            with self.subTest(args=args):
                if before is None:
                    if os.path.exists(self.box.user_file):
                        os.remove(self.box.user_file)
                else:
                    self.box.write(before)
                folder = os.path.join(self.box.work, cwd) if cwd else self.box.work
                os.makedirs(folder, exist_ok=True)
                after = [dict(e, Path=e["Path"].replace("{work}", self.box.work)) for e in after]
                stored = after[-1]["Path"]
                # A line that is not a pattern is why the path stored cannot start.
                stderr = [line if line.startswith("^") else cannot_start(stored, line) for line in said]
                self.check(args, 0, stdout="", cwd=folder, after=after, stderr=stderr)

    def test_add_keeps_bidirectional_marks(self):
        # A real file may be named so; the places that show it escape it.
        path = "/Applications/gpj.\u202eexe.app"
        self.check(["add", path], 0, stdout="", after=[{"Hide": False, "Path": path}],
                   stderr=cannot_start('"/Applications/gpj.\\u202eexe.app"'))

    def test_remove(self):
        a = {"Hide": False, "Path": "/a.app", "Extra": {"x": 1}}
        b = {"Hide": True, "Path": "/b.app"}
        c = {"Hide": False, "Path": "/c.app"}
        odd = {"Hide": False, "Path": "/o\x1bdd.app"}
        cases = [
            # (args, before, after, what the line on standard error names)
            (["remove", "0"], [a, b, c], [b, c], "/a.app (index 0)"),
            (["remove", "1"], [a, b, c], [a, c], "/b.app (index 1)"),
            (["remove", "0002"], [a, b, c], [a, b], "/c.app (index 2)"),
            (["remove", "0"], [b], [], "/b.app (index 0)"),
            (["remove", "1"], [a, {"Hide": True}], [a], "the entry without a path (index 1)"),
            (["remove", "0"], [odd], [], '"/o\\x1bdd.app" (index 0)'),
        ]
        for args, before, after, named in cases:
            with self.subTest(args=args, before=before):
                self.box.write(before, fmt=plistlib.FMT_BINARY)
                self.check(args, 0, stdout="", after=after,
                           stderr=r"^loginitems: removed %s\n$" % re.escape(named))

    def test_remove_path_removes_every_match_in_one_pass(self):
        x = {"Hide": False, "Path": "/x.app"}
        y = {"Hide": True, "Path": "/y.app", "Extra": "kept"}
        x_slash = {"Hide": False, "Path": "/x.app/"}
        cases = [
            (["remove-path", "/x.app"], [x, x, y, x, x_slash, x], [y, x_slash], [(4, "/x.app")]),
            (["remove-path", "/x.app"], [x], [], [(1, "/x.app")]),
            (["remove-path", "/y.app"], [x, y, x], [x, x], [(1, "/y.app")]),
            (["remove-path", "rel.app"], [{"Hide": False, "Path": "{work}/rel.app"}, x], [x],
             [(1, "{work}/rel.app")]),
        ]
        for args, before, after, said in cases:
            with self.subTest(args=args, before=before):
                before = [dict(e, Path=e["Path"].replace("{work}", self.box.work)) for e in before]
                self.box.write(before)
                self.check(args, 0, stdout="", after=after,
                           stderr=[removed_with(n, p.replace("{work}", self.box.work)) for n, p in said])

    def test_all_users_edits_leave_the_users_list_alone(self):
        self.box.write([EXAMPLE])
        steps = [
            (["--all-users", "add", "/All.app"], [{"Hide": False, "Path": "/All.app"}], cannot_start("/All.app")),
            (["add", "--all-users", "--hide", "/Two.app"],
             [{"Hide": False, "Path": "/All.app"}, {"Hide": True, "Path": "/Two.app"}], cannot_start("/Two.app")),
            (["remove", "0", "--all-users"], [{"Hide": True, "Path": "/Two.app"}], r"removed /All.app \(index 0\)$"),
            (["--all-users", "disable", "/Two.app"], [{"Hide": True, "Path": "/Two.app", "Disabled": True}],
             r'turned off: set "Disabled" to true on 1 entry with the path /Two.app$'),
            (["enable", "--all-users", "/Two.app"], [{"Hide": True, "Path": "/Two.app"}],
             r'turned on: removed "Disabled" from 1 entry with the path /Two.app$'),
            (["--all-users", "remove-path", "/Two.app"], [], removed_with(1, "/Two.app")),
        ]
        for args, after, said in steps:
            with self.subTest(args=args):
                self.check(args, 0, stdout="", after=after, all_users=True, stderr=said)
                self.assertEqual(self.box.read(), [EXAMPLE])


class XmlRoundTrip(CommandTestCase):
    # Paths with what XML treats specially in text: line ends (a raw CR or
    # CR LF reads back as LF), markup characters, and characters XML 1.1
    # would normalise (NEL, LINE SEPARATOR).
    PATHS = ["/cr\rhere.app", "/crlf\r\nhere.app", "/ends with cr\r", "/\r\r\n\n.app", "/lf\nhere.app",
             "/tab\there.app", "/<&>\"']]>.app", "/nel\x85 ls\u2028.app", "/del\x7f.app",
             "/\u00fcn\u00efc\u00f6d\u00e9 \u2603 \U0001F600.app", "/ \t lead and trail \t "]

    def write_xml_with(self, entries):
        """An XML list as another tool may write it: a CR in text as a
        character reference, the one form XML keeps (plistlib writes it raw,
        which any XML reader reads back as LF; plistlib itself writes LF)."""
        marker = "\ue000"  # stands for CR until the file is written
        self.box.write([{k: v.replace("\r", marker) if isinstance(v, str) else v for k, v in e.items()}
                        for e in entries])
        with open(self.box.user_file, "rb") as f:
            text = f.read()
        with open(self.box.user_file, "wb") as f:
            f.write(text.replace(marker.encode(), b"&#13;"))

    def test_paths_read_back_by_an_xml_reader_are_the_paths_written(self):
        # add refuses control characters, so these come from a list another
        # tool wrote; the change that rewrites the list must keep them.
        added = {"Hide": False, "Path": "/added.app"}
        for path in self.PATHS:
            with self.subTest(path=path):
                self.write_xml_with([{"Hide": True, "Path": path}])
                self.check(["add", "/added.app"], 0, stdout="", after=None, stderr=cannot_start("/added.app"))
                with open(self.box.user_file, "rb") as f:
                    written = f.read()
                self.assertTrue(written.startswith(b"<?xml"), written[:20])
                self.assertNotIn(b"\r", written)
                self.assertEqual(self.box.read(), [{"Hide": True, "Path": path}, added])
                result = self.check(["list", "--json"], 0)
                self.assertEqual(json.loads(result.stdout.decode())[0]["path"], path)
                self.check(["remove-path", path], 0, stdout="", after=[added],
                           stderr=r"^loginitems: removed 1 entry with the path ")

    # XML 1.0 cannot carry these at all, not even as character references.
    NOT_IN_XML = ["/\ufffe.app", "/\uffff.app"]
    CONTROLS = ["/c\x01.app", "/vt\x0b.app", "/us\x1f.app"]

    def test_a_path_xml_cannot_carry_fails_on_an_xml_list_and_is_kept_in_a_binary_one(self):
        for path in self.NOT_IN_XML:
            with self.subTest(path=path, list="XML"):
                self.box.write([EXAMPLE])
                self.check(["add", path], 1, stdout="",
                           stderr=r"^loginitems: cannot add .*: saving your login-item list \(.*\) failed$")
            with self.subTest(path=path, list="none yet"):
                os.remove(self.box.user_file)
                self.check(["add", path], 1, stdout="", stderr=r"saving your login-item list \(.*\) failed$")
                self.assertFalse(os.path.exists(self.box.user_file))
            with self.subTest(path=path, list="binary"):
                self.box.write([EXAMPLE], fmt=plistlib.FMT_BINARY)
                self.check(["add", path], 0, stdout="", after=[EXAMPLE, {"Hide": False, "Path": path}],
                           stderr=r"cannot start now: it does not exist$")
        # Control characters reach a list only through other tools (add
        # refuses them); a binary list keeps them through a change.
        for path in self.CONTROLS:
            with self.subTest(path=path, list="binary, another change"):
                entry = {"Hide": False, "Path": path}
                self.box.write([entry], fmt=plistlib.FMT_BINARY)
                self.check(["add", "/added.app"], 0, stdout="",
                           after=[entry, {"Hide": False, "Path": "/added.app"}], stderr=cannot_start("/added.app"))


class NormalForms(CommandTestCase):
    """One item, many spellings: add stores the one form the launcher and
    the item's own clean-up agree on, and says so when it is not what was
    typed; remove-path finds the normal form and the form typed."""

    def setUp(self):
        super().setUp()
        w = self.box.work
        os.makedirs(os.path.join(w, "lib", "App.app", "Contents", "MacOS"))
        with open(os.path.join(w, "lib", "App.app", "Contents", "Info.plist"), "wb") as f:
            plistlib.dump({"CFBundleExecutable": "Main"}, f)
        main = os.path.join(w, "lib", "App.app", "Contents", "MacOS", "Main")
        with open(main, "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(main, 0o755)
        os.mkdir(os.path.join(w, "bin"))
        os.symlink("../lib/App.app/Contents/MacOS/Main", os.path.join(w, "bin", "app"))
        os.symlink("lib", os.path.join(w, "linked"))
        self.app = os.path.join(w, "lib", "App.app")

    def expand(self, text):
        return text.replace("{work}", self.box.work)

    def test_add_stores_the_normal_form(self):
        cases = [
            # (typed, how the notice names it, or None for no notice)
            ("lib/App.app", None),
            ("{work}/lib/App.app", None),
            ("{work}/lib/App.app/", "the real path of"),
            ("{work}/lib/../lib/App.app", "the real path of"),
            ("{work}/linked/App.app", "the real path of"),
            ("./linked//App.app/.", "the real path of"),
            ("{work}/bin/app", "the bundle of"),
            ("{work}/lib/App.app/Contents/MacOS/Main", "the bundle of"),
        ]
        for typed, how in cases:
            with self.subTest(typed=typed):
                if os.path.exists(self.box.user_file):
                    os.remove(self.box.user_file)
                typed = self.expand(typed)
                notice = None if how is None else r"^loginitems: added %s \(%s %s\)\n$" % (
                    re.escape(self.app), how, re.escape(typed))
                self.check(["add", typed], 0, stdout="", stderr=notice,
                           after=[{"Hide": False, "Path": self.app}])

    def test_remove_path_finds_the_normal_and_the_typed_form(self):
        other = {"Hide": False, "Path": "/other.app"}
        cases = [
            # (typed, paths listed before; every one of them goes, /other.app stays)
            ("{work}/linked/App.app", ["{app}", "{work}/linked/App.app"]),
            ("{work}/bin/app", ["{work}/bin/app", "{app}"]),
            ("{work}/lib/App.app/", ["{app}/"]),
            ("lib/App.app", ["{app}"]),
            ("/Applications/Gone.app/", ["/Applications/Gone.app", "/Applications/Gone.app/"]),
        ]
        for typed, listed in cases:
            with self.subTest(typed=typed):
                before = [{"Hide": False, "Path": self.expand(p).replace("{app}", self.app)} for p in listed]
                self.box.write(before[:1] + [other] + before[1:])
                self.check(["remove-path", self.expand(typed)], 0, stdout="", after=[other],
                           stderr=r"^loginitems: removed %d entr(y|ies) with the path " % len(listed))


class StartWarnings(CommandTestCase):
    """add stores what it is given, and says so when it cannot start as
    things stand; what can start is added without a word."""

    def setUp(self):
        super().setUp()
        w = self.box.work
        for name, program_mode in (("Good.app", 0o755), ("Idle.app", 0o644)):
            os.makedirs(os.path.join(w, name, "Contents", "MacOS"))
            with open(os.path.join(w, name, "Contents", "Info.plist"), "wb") as f:
                plistlib.dump({"CFBundleExecutable": "Main"}, f)
            main = os.path.join(w, name, "Contents", "MacOS", "Main")
            with open(main, "w") as f:
                f.write("#!/bin/sh\n")
            os.chmod(main, program_mode)
        for name, text, mode in (("notes.txt", "a text file\n", 0o644), ("tool.sh", "#!/bin/sh\n", 0o755),
                                 ("notes.desktop", "[Desktop Entry]\nType=Application\nName=N\nExec=true\n",
                                  0o644)):
            with open(os.path.join(w, name), "w") as f:
                f.write(text)
            os.chmod(os.path.join(w, name), mode)
        os.mkdir(os.path.join(w, "plain"))
        os.mkfifo(os.path.join(w, "pipe"))

    def test_paths_that_cannot_start_are_added_with_a_warning(self):
        folder = "it is a folder without Contents/Info.plist"
        cases = [
            # (typed, stored below work/ unless absolute, why it cannot start; None: it can)
            ("Good.app", "Good.app", None),
            ("tool.sh", "tool.sh", None),
            ("notes.desktop", "notes.desktop", None),  # a desktop entry need not be executable
            ("Gone.app", "Gone.app", "it does not exist"),
            ("notes.txt", "notes.txt", "it is not executable"),
            ("plain", "plain", folder),
            ("/", "/", folder),
            ("Idle.app", "Idle.app", "its executable {work}/Idle.app/Contents/MacOS/Main: it is not executable"),
            ("pipe", "pipe", "it is neither a file nor a folder"),
            # As a quoted or scripted argument reaches it: no shell made it the home folder.
            ("~/Good.app", "~/Good.app", "it was typed with a '~' that no shell expanded"),
            ("~", "~", "it was typed with a '~' that no shell expanded"),
        ]
        for typed, stored, why in cases:
            with self.subTest(typed=typed):
                if os.path.exists(self.box.user_file):
                    os.remove(self.box.user_file)
                stored = os.path.join(self.box.work, stored)
                said = None if why is None else cannot_start(stored, why.replace("{work}", self.box.work))
                self.check(["add", typed], 0, stdout="", stderr=said, after=[{"Hide": False, "Path": stored}])


class SeveralPaths(CommandTestCase):
    """add and remove-path take several paths, changed in one write: all
    are saved or none. A path listed already is not listed again."""

    def setUp(self):
        super().setUp()
        w = self.box.work
        self.paths = []
        for name in ("one", "two", "three"):
            path = os.path.join(w, name)
            with open(path, "w") as f:
                f.write("#!/bin/sh\n")
            os.chmod(path, 0o755)
            self.paths.append(path)
        os.symlink("one", os.path.join(w, "link"))

    def entries(self, *paths, hide=False):
        return [{"Hide": hide, "Path": p} for p in paths]

    def test_add_several(self):
        one, two, three = self.paths
        link = os.path.join(self.box.work, "link")
        cases = [
            # (args, list before, list after, stderr lines)
            (["add", one, two, three], None, self.entries(one, two, three), []),
            (["add", "--hide", "one", "two"], [], self.entries(one, two, hide=True), []),
            (["add", "one", "--hide", "/Gone.app"], [], self.entries(one, "/Gone.app", hide=True),
             [cannot_start("/Gone.app")]),
            # Listed already: by its normal form, or by the form typed (a
            # list written by another tool), and the hide flag stays.
            (["add", "--hide", one, two], self.entries(two), self.entries(two) + self.entries(one, hide=True),
             [listed_at(0, two)]),
            (["add", "link"], self.entries(three, link), self.entries(three, link), [listed_at(1, link)]),
            (["add", "link"], self.entries(three, one), self.entries(three, one),
             [listed_at(1, one)]),
            # Given twice in one command, in one spelling or two.
            (["add", one, two, one], [], self.entries(one, two), [listed_at(0, one)]),
            (["add", "two", "./two", two, "link"], self.entries(three), self.entries(three, two, one),
             [listed_at(1, two), listed_at(1, two),
              r"^loginitems: added %s \(the real path of link\)\n$" % re.escape(one)]),
        ]
        for args, before, after, said in cases:
            with self.subTest(args=args, before=before):
                if before is None:
                    if os.path.exists(self.box.user_file):
                        os.remove(self.box.user_file)
                else:
                    self.box.write(before)
                self.check(args, 0, stdout="", stderr=said, after=after)

    def test_one_bad_path_refuses_the_whole_command(self):
        one, two, _ = self.paths
        long = "/" + "p" * 1023
        shown_long = re.escape("/" + "p" * 95 + "..." + "p" * 96 + " (1024 bytes)")
        cases = [
            (["add", one, "/x\x1b[2J.app", two], r'cannot add "/x\\x1b\[2J.app": it holds a control character$'),
            (["add", one, long, two], r"cannot add %s: it is longer than 1023 bytes$" % shown_long),
            (["add", one, b"/\xff.app", two], r'cannot add "/\\xff.app": it is not valid UTF-8$'),
            (["remove-path", one, b"/\xff.app"], r'cannot remove "/\\xff.app": it is not valid UTF-8$'),
            (["remove-path", one, "/Unlisted.app", two],
             # Named by the first path without an entry.
             r"no entry in your login-item list \(.*\) has the path (/Unlisted.app|%s)$" % re.escape(one)),
        ]
        for listed in (True, False):
            for args, pattern in cases:
                with self.subTest(args=args, listed=listed):
                    if listed:
                        self.box.write(self.entries(one, two))
                        before = file_state(self.box.user_file)
                    elif os.path.exists(self.box.user_file):
                        os.remove(self.box.user_file)
                    self.check(args, 1, stdout="", stderr=pattern)
                    if listed:
                        self.assertEqual(file_state(self.box.user_file), before)
                    else:
                        self.assertFalse(os.path.exists(self.box.user_file))

    def test_remove_path_several(self):
        one, two, three = self.paths
        link = os.path.join(self.box.work, "link")
        cases = [
            (["remove-path", one, three], self.entries(one, two, three, one), self.entries(two),
             [removed_with(2, one), removed_with(1, three)]),
            # One path given twice is removed once.
            (["remove-path", two, "two"], self.entries(two, three), self.entries(three), [removed_with(1, two)]),
            (["remove-path", "link", three], self.entries(link, one, three), [],
             [removed_with(2, "%s or %s" % (one, link)), removed_with(1, three)]),
        ]
        for args, before, after, said in cases:
            with self.subTest(args=args, before=before):
                self.box.write(before)
                self.check(args, 0, stdout="", stderr=said, after=after)

    def test_hide_and_unhide_set_the_flag_of_every_entry_with_a_path(self):
        one, two, three = self.paths
        link = os.path.join(self.box.work, "link")
        extra = {"Hide": False, "Path": two, "EachUser": True, "DeliveryID": "id-2"}

        def said(flag, count, named):
            return r'^loginitems: set "Hide" to %s on %s with the path %s\n$' % (
                flag, "1 entry" if count == 1 else "%d entries" % count, re.escape(named))

        cases = [
            # Every entry with the path, other keys kept, other entries alone.
            (["hide", one], self.entries(one, three, one), self.entries(one, hide=True) + self.entries(three) +
             self.entries(one, hide=True), [said("true", 2, one)]),
            (["hide", two, three], [extra] + self.entries(three, one),
             [dict(extra, Hide=True)] + self.entries(three, hide=True) + self.entries(one),
             [said("true", 1, two), said("true", 1, three)]),
            (["unhide", one], self.entries(one, hide=True) + self.entries(two, hide=True),
             self.entries(one) + self.entries(two, hide=True), [said("false", 1, one)]),
            # Already as asked: still said, and the file keeps that value.
            (["unhide", three], self.entries(three), self.entries(three), [said("false", 1, three)]),
            # The normal form and the typed form, as remove-path finds them.
            (["hide", "link"], self.entries(link, one), self.entries(link, one, hide=True),
             [said("true", 2, "%s or %s" % (one, link))]),
        ]
        for args, before, after, lines in cases:
            with self.subTest(args=args, before=before):
                self.box.write(before)
                self.check(args, 0, stdout="", stderr=lines, after=after)

    def test_disable_and_enable_keep_the_entry_and_its_keys(self):
        one, two, three = self.paths
        link = os.path.join(self.box.work, "link")
        extra = {"Hide": True, "Path": two, "EachUser": True, "DeliveryID": "id-2", "Note": [1, "x"]}

        def off(entries, value=True):
            return [dict(e, Disabled=value) for e in entries]

        def said(on, count, named):
            done = 'turned on: removed "Disabled" from' if on else 'turned off: set "Disabled" to true on'
            return r"^loginitems: %s %s with the path %s\n$" % (
                re.escape(done), "1 entry" if count == 1 else "%d entries" % count, re.escape(named))

        cases = [
            # Every entry with the path, other keys kept, other entries alone.
            (["disable", one], self.entries(one, three, one),
             off(self.entries(one)) + self.entries(three) + off(self.entries(one)), [said(False, 2, one)]),
            # Several paths in one write; keys the command does not know stay.
            (["disable", two, three], [extra] + self.entries(three, one),
             off([extra]) + off(self.entries(three)) + self.entries(one), [said(False, 1, two), said(False, 1, three)]),
            # On again is the entry as it was: the key goes, Hide stays.
            (["enable", one, two], off(self.entries(one, hide=True)) + off([extra]) + off(self.entries(three)),
             self.entries(one, hide=True) + [extra] + off(self.entries(three)),
             [said(True, 1, one), said(True, 1, two)]),
            # Already as asked: still said; an entry that is on gains no key.
            (["enable", three], self.entries(three), self.entries(three), [said(True, 1, three)]),
            (["disable", three], off(self.entries(three)), off(self.entries(three)), [said(False, 1, three)]),
            # A value of another kind, or false, is replaced.
            (["enable", one], off(self.entries(one), "yes"), self.entries(one), [said(True, 1, one)]),
            (["disable", one], off(self.entries(one), False), off(self.entries(one)), [said(False, 1, one)]),
            # The normal form and the typed form, as remove-path finds them.
            (["disable", "link"], self.entries(link, one), off(self.entries(link, one)),
             [said(False, 2, "%s or %s" % (one, link))]),
        ]
        for args, before, after, lines in cases:
            with self.subTest(args=args, before=before):
                self.box.write(before)
                self.check(args, 0, stdout="", stderr=lines, after=after)

    def test_hide_or_disable_of_a_path_not_listed_changes_nothing(self):
        one, two, _ = self.paths
        self.box.write(self.entries(one))
        before = file_state(self.box.user_file)
        for args in (["hide", one, "/Unlisted.app"], ["unhide", "/Unlisted.app"], ["disable", one, "/Unlisted.app"],
                     ["enable", "/Unlisted.app"]):
            with self.subTest(args=args):
                self.check(args, 1, stdout="", stderr=r"^loginitems: no entry in your login-item list \(.*\) "
                                                      r"has the path /Unlisted.app\n$")
                self.assertEqual(file_state(self.box.user_file), before)

    def test_a_list_locked_by_another_process_is_left_alone(self):
        # The lock is waited for (10 s) before the command gives up.
        one, two, _ = self.paths
        self.box.write(self.entries(one))
        before = file_state(self.box.user_file)
        with open(self.box.user_file + ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            result = self.box.run(["add", two, "/Gone.app"])
        self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                         (1, b"", "loginitems: cannot add 2 paths: saving your login-item list (%s) failed: "
                                  "it is locked by another process (pid %d)\n" % (self.box.user_file, os.getpid())))
        self.assertEqual(file_state(self.box.user_file), before)


class AllUsersTrust(CommandTestCase):
    """Root's edits of the all-users list refuse a list or folder someone
    else can change: merging into it would make their entries root's."""

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("needs root to give files to another user")

    def snapshot(self):
        st = os.stat(self.box.all_file)
        with open(self.box.all_file, "rb") as f:
            return f.read(), st.st_uid, stat.S_IMODE(st.st_mode)

    def test_edits_of_a_list_others_can_change_are_refused(self):
        planted = [{"Hide": False, "Path": "/attacker"}, EXAMPLE]
        prefs = os.path.join(self.box.etc, "preferences")
        cases = [
            ("file of another user", lambda: os.chown(self.box.all_file, 65534, 65534),
             "%s is owned by uid 65534, not root" % self.box.all_file),
            ("file writable by all", lambda: os.chmod(self.box.all_file, 0o666),
             "%s is writable by others" % self.box.all_file),
            ("folder writable by all", lambda: os.chmod(prefs, 0o777), "%s is writable by others" % prefs),
            # XDG_CONFIG_DIRS sticky and open to all, like /tmp: someone
            # else made the folders and the list before root's first edit.
            ("planted in a sticky folder", lambda: (os.chmod(self.box.etc, 0o1777),
                                                    [os.chown(p, 65534, 65534) for p in
                                                     (prefs, os.path.dirname(self.box.all_file), self.box.all_file)]),
             "%s is owned by uid 65534, not root" % prefs),
        ]
        for name, change, reason in cases:
            for args in (["--all-users", "add", "/a.app"], ["--all-users", "remove", "0"],
                         ["--all-users", "remove-path", "/attacker"], ["--all-users", "hide", "/attacker"],
                         ["--all-users", "disable", "/attacker"]):
                with self.subTest(name=name, args=args):
                    shutil.rmtree(self.box.etc)
                    os.mkdir(self.box.etc)
                    self.box.write(planted, all_users=True)
                    change()
                    before = self.snapshot()
                    self.check(args, 1, stdout="", all_users=True,
                               stderr=r"^loginitems: cannot change the all-users login-item list \(%s\): %s\n$"
                               % (re.escape(self.box.all_file), re.escape(reason)))
                    self.assertEqual(self.snapshot(), before)

    def test_sticky_folder_of_root_is_used(self):
        os.chmod(self.box.etc, 0o1777)
        self.check(["--all-users", "add", "/a.app"], 0, stdout="", all_users=True,
                   after=[{"Hide": False, "Path": "/a.app"}], stderr=cannot_start("/a.app"))
        self.assertEqual(self.snapshot()[1:], (0, 0o644))


class DryRun(CommandTestCase):
    """--dry-run on a change: every check of the real run, the list it would
    leave printed as list --json prints it, and nothing written."""

    DELIVERY = {"Hide": False, "Path": "/opt/Notice.app", "EachUser": True,
                "DeliveryID": "4f0c7d0e-8a53-4f3c-9a55-1f0f4c7b0b1e"}
    OFF = {"Hide": False, "Path": "/opt/Off.app", "Disabled": True}
    # (args, the list before); the real run must succeed.
    CHANGES = [
        (["add", "/a.app"], [EXAMPLE]),
        (["add", "--hide", "/a.app", "/b.app"], [EXAMPLE]),
        (["add", "/Applications/Example.app"], [EXAMPLE]),
        (["add", "/a.app"], None),
        (["remove", "0"], [EXAMPLE, OFF]),
        (["remove-path", "/Applications/Example.app"], [EXAMPLE, OFF, EXAMPLE]),
        (["hide", "/Applications/Example.app"], [EXAMPLE, OFF]),
        (["unhide", "/opt/Off.app"], [EXAMPLE, dict(OFF, Hide=True)]),
        (["disable", "/Applications/Example.app"], [EXAMPLE]),
        (["enable", "/opt/Off.app"], [EXAMPLE, OFF]),
        (["--all-users", "add", "/a.app"], [EXAMPLE]),
        (["--all-users", "disable", "/Applications/Example.app"], [EXAMPLE]),
        (["--all-users", "withdraw", "/opt/Notice.app"], [EXAMPLE, DELIVERY]),
        (["--all-users", "redeliver", "/opt/Notice.app"], [DELIVERY]),
    ]

    def state(self, all_users):
        """The list's folder as it is: each file's name and bytes."""
        folder = os.path.dirname(self.box.all_file if all_users else self.box.user_file)
        if not os.path.isdir(folder):
            return None
        found = {}
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as f:
                found[name] = f.read()
        return found

    @staticmethod
    def settled(entries):
        """A list --json array with the values each run makes anew (a
        delivery's id, the time of a withdrawal) as their presence only."""
        return [{k: True if k in ("DeliveryID", "Withdrawn") else v for k, v in entry.items()} for entry in entries]

    def test_a_dry_run_prints_the_list_the_change_leaves_and_writes_nothing(self):
        for args, entries in self.CHANGES:
            with self.subTest(args=args):
                all_users = args[0] == "--all-users"
                shutil.rmtree(self.box.home)
                shutil.rmtree(self.box.etc)
                os.mkdir(self.box.home)
                os.mkdir(self.box.etc)
                if entries is not None:
                    self.box.write(entries, all_users=all_users)
                before = self.state(all_users)
                dry = self.box.run(args[:1] + ["--dry-run"] + args[1:])
                self.assertEqual(dry.returncode, 0, dry.stderr)
                self.assertEqual(self.state(all_users), before, "a dry run wrote to the list's folder")
                real = self.box.run(args)
                self.assertEqual((real.returncode, real.stdout), (0, b""), real.stderr)
                # The same messages: the dry run says what the change says.
                self.assertEqual(dry.stderr, real.stderr)
                shown = self.box.run((["--all-users"] if all_users else []) + ["list", "--json"])
                self.assertEqual(self.settled(json.loads(dry.stdout)), self.settled(json.loads(shown.stdout)))
                self.assertNotEqual(self.state(all_users), before, "the real run changed nothing")

    def test_a_dry_run_fails_where_the_real_run_fails(self):
        prefs = os.path.join(self.box.etc, "preferences")
        cases = [
            ("path not listed", ["hide", "/opt/Other.app"], None, None),
            ("index past the end", ["remove", "3"], None, None),
            ("no delivery", ["--all-users", "withdraw", "/Applications/Example.app"], None, None),
            ("bad date", ["--all-users", "add", "--each-user", "--until", "2026-13-01", "/usr/bin/true"],
             None, None),
            ("each user, missing path", ["--all-users", "add", "--each-user", "/opt/Missing.app"], None, None),
            ("damaged list", ["add", "/a.app"], None,
             lambda: open(self.box.user_file, "wb").write(b"<plist><dict><key>")),
        ]
        if os.geteuid() == 0:
            cases += [
                ("list others can write", ["--all-users", "add", "/a.app"], None,
                 lambda: os.chmod(prefs, 0o777)),
                ("list of another user", ["--all-users", "hide", "/Applications/Example.app"], None,
                 lambda: os.chown(self.box.all_file, 65534, 65534)),
            ]
            if shutil.which("setpriv") is not None:
                cases.append(("all-users list without root", ["--all-users", "add", "/a.app"], 65534,
                              lambda: [os.chmod(self.box.root, 0o755)] +
                              [os.chown(f, 65534, 65534) for f in (self.box.home, self.box.work)]))
        for name, args, user, spoil in cases:
            with self.subTest(name=name):
                for all_users in (False, True):
                    self.box.write([EXAMPLE], all_users=all_users)
                if spoil is not None:
                    spoil()
                before = self.state(False), self.state(True)
                dry = self.box.run(args[:1] + ["--dry-run"] + args[1:], user=user)
                self.assertEqual((self.state(False), self.state(True)), before)
                real = self.box.run(args, user=user)
                self.assertEqual(real.returncode, 1, real.stderr)
                self.assertEqual((dry.returncode, dry.stdout, dry.stderr), (1, b"", real.stderr))

    def test_a_dry_run_makes_no_folder_for_a_list_not_there_yet(self):
        for args in (["add", "--dry-run", "/a.app"], ["--all-users", "add", "--dry-run", "/a.app"]):
            with self.subTest(args=args):
                result = self.check(args, 0, stderr=cannot_start("/a.app"), after=None)
                self.assertEqual(json.loads(result.stdout), expected_json([{"Hide": False, "Path": "/a.app"}]))
        self.assertEqual(os.listdir(self.box.home), [])
        self.assertEqual(os.listdir(self.box.etc), [])


class ListFile(CommandTestCase):
    def test_file_prints_the_path_of_the_list_used(self):
        shared = os.path.join(self.box.root, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o777)
        cases = [
            (["file"], {}, self.box.user_file),
            (["--all-users", "file"], {}, self.box.all_file),
            # Not a full path: the command's own fallback.
            (["file"], {"XDG_CONFIG_HOME": "relative", "HOME": self.box.root},
             os.path.join(self.box.root, ".config", "preferences", "loginwindow.plist")),
            (["--all-users", "file"], {"XDG_CONFIG_DIRS": "relative:" + self.box.etc}, self.box.all_file),
        ]
        if os.geteuid() == 0:
            # A folder others can change is passed over for the next one.
            cases.append((["--all-users", "file"], {"XDG_CONFIG_DIRS": shared + ":" + self.box.etc},
                          self.box.all_file))
        for args, env, path in cases:
            with self.subTest(args=args, env=env):
                self.check(args, 0, stdout=path + "\n", env=env)


class UnderPkexec(CommandTestCase):
    """Run by pkexec (PKEXEC_UID set), as root for an administrator's
    session, the command makes only the all-users edits the Login Items
    window asks for, and refuses every other command line with one line
    and status 2, reading, changing and starting nothing."""

    TOOL = {"Hide": False, "Path": "/opt/Tool.app"}
    ALLOWED = [
        (["--all-users", "add", "--", "/opt/New.app"], [TOOL, {"Hide": False, "Path": "/opt/New.app"}]),
        (["--all-users", "add", "/opt/New.app"], [TOOL, {"Hide": False, "Path": "/opt/New.app"}]),
        # For each user only what exists and passes the all-users rule.
        (["--all-users", "add", "--each-user", "--", "/usr/bin/true"], None),
        (["--all-users", "remove-path", "--", "/opt/Tool.app"], []),
        (["--all-users", "hide", "--", "/opt/Tool.app"], [{"Hide": True, "Path": "/opt/Tool.app"}]),
        (["--all-users", "unhide", "--", "/opt/Tool.app"], [TOOL]),
        # The window's on/off switch on an all-users row.
        (["--all-users", "disable", "--", "/opt/Tool.app"], [dict(TOOL, Disabled=True)]),
        (["--all-users", "enable", "--", "/opt/Tool.app"], [TOOL]),
    ]
    REFUSED = [
        ["launch"], ["launch", "--dry-run"], ["--all-users", "launch"],
        ["list"], ["list", "--json"], ["count"], ["show", "0"],
        ["--all-users", "list"], ["--all-users", "list", "--json"], ["--all-users", "count"],
        ["--all-users", "show", "0"],
        # root's own list
        ["add", "/opt/New.app"], ["remove", "0"], ["remove-path", "/opt/Tool.app"], ["hide", "/opt/Tool.app"],
        ["unhide", "/opt/Tool.app"],
        # all-users edits the window does not make
        ["--all-users", "remove", "0"], ["--all-users", "add", "--hide", "/opt/New.app"],
        ["disable", "/opt/Tool.app"], ["enable", "/opt/Tool.app"],
        ["--all-users", "add", "--each-user", "--until", "2099-01-01", "--", "/usr/bin/true"],
        ["--all-users", "disable", "--until", "2099-01-01", "--", "/opt/Tool.app"],
        ["--all-users", "status"], ["--all-users", "status", "--json"],
        ["--all-users", "withdraw", "/opt/Tool.app"], ["--all-users", "redeliver", "/opt/Tool.app"],
        ["--help"], ["--version"], ["--all-users", "--help"],
    ]

    def setUp(self):
        super().setUp()
        # An item that says when it has run: a refused launch must start
        # nothing, from either list.
        self.marker = os.path.join(self.box.root, "started")
        self.item = os.path.join(self.box.work, "item")
        with open(self.item, "w") as f:
            f.write("#!/bin/sh\ntouch '%s'\n" % self.marker)
        os.chmod(self.item, 0o755)

    def run_pkexec(self, args):
        return self.box.run(args, env={"PKEXEC_UID": "1000"})

    def lists(self):
        return self.box.read(), self.box.read(all_users=True)

    def test_the_windows_edits_are_made(self):
        for args, after in self.ALLOWED:
            with self.subTest(args=args):
                self.box.write([self.TOOL], all_users=True)
                result = self.run_pkexec(args)
                self.assertEqual(result.returncode, 0, result.stderr)
                entries = self.box.read(all_users=True)
                if after is None:
                    self.assertEqual([(e["Path"], e.get("EachUser")) for e in entries],
                                     [("/opt/Tool.app", None), ("/usr/bin/true", True)])
                else:
                    self.assertEqual(entries, after)
                self.assertIsNone(self.box.read(), "root's own list is left alone")

    def test_anything_else_is_refused_with_one_line(self):
        for args in self.REFUSED:
            with self.subTest(args=args):
                if os.path.exists(self.marker):
                    os.unlink(self.marker)
                for all_users in (False, True):
                    self.box.write([{"Hide": False, "Path": "/opt/Tool.app"}, {"Hide": False, "Path": self.item}],
                                   all_users=all_users)
                before = self.lists()
                result = self.run_pkexec(args)
                err = result.stderr.decode()
                self.assertEqual((result.returncode, result.stdout, err.count("\n")), (2, b"", 1), err)
                self.assertTrue(err.startswith("loginitems: "), err)
                self.assertEqual(self.lists(), before)
                self.assertFalse(os.path.exists(self.marker), "an item was started")

    def test_without_pkexec_the_same_lines_run(self):
        self.box.write([{"Hide": False, "Path": self.item}])
        result = self.box.run(["launch"])
        self.assertEqual(result.returncode, 0, result.stderr)
        deadline = time.monotonic() + 30
        while not os.path.exists(self.marker) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(self.marker))
        self.check(["list"], 0, stdout=None)


class Completion(CommandTestCase):
    def complete(self, words):
        script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); '
                  '_loginitems; printf "%s\\n" "${COMPREPLY[@]}"')
        env = self.box.env()
        env["PATH"] = os.path.dirname(BINARY) + os.pathsep + env.get("PATH", "")
        result = subprocess.run(["bash", "-c", script, "bash", COMPLETION] + words, env=env,
                                cwd=self.box.work, stdout=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0)
        return sorted(line for line in result.stdout.decode().split("\n") if line)

    def test_completes_commands_options_indices_and_paths(self):
        if shutil.which("bash") is None:
            self.skipTest("no bash")
        self.box.write([EXAMPLE, {"Hide": True, "Path": "/opt/With Space.app"}])
        # Only the entries for each user are offered to status, withdraw
        # and redeliver.
        self.box.write([EXAMPLE, {"Hide": False, "Path": "/opt/Each User.app", "EachUser": True,
                                  "DeliveryID": "id-1"}], all_users=True)
        cases = [
            (["loginitems", ""], ["add", "count", "disable", "enable", "file", "hide", "launch", "list", "remove",
                                  "remove-path", "show", "unhide"]),
            (["loginitems", "re"], ["remove", "remove-path"]),
            (["loginitems", "list", "--j"], ["--json"]),
            (["loginitems", "count", "--j"], ["--json"]),
            (["loginitems", "show", "0", "--j"], ["--json"]),
            (["loginitems", "remove", "0", "--j"], []),
            (["loginitems", "add", "/x", "--h"], ["--help", "--hide"]),
            (["loginitems", "launch", "--d"], ["--dry-run"]),
            (["loginitems", "hide", "--d"], ["--dry-run"]),
            (["loginitems", "--all-users", "withdraw", "--d"], ["--dry-run"]),
            (["loginitems", "list", "--d"], []),
            (["loginitems", "--all-users", "add", "/x", "--e"], ["--each-user"]),
            (["loginitems", "add", "/x", "--e"], []),
            (["loginitems", "show", ""], ["0", "1"]),
            (["loginitems", "remove-path", ""], ["/Applications/Example.app", r"/opt/With\ Space.app"]),
            (["loginitems", "remove-path", "/Applications/Example.app", "/o"], [r"/opt/With\ Space.app"]),
            (["loginitems", "hide", "/A"], ["/Applications/Example.app"]),
            (["loginitems", "unhide", "/Applications/Example.app", "/o"], [r"/opt/With\ Space.app"]),
            (["loginitems", "--all-users", "show", ""], ["0", "1"]),
            (["loginitems", "--all-users", ""], ["add", "count", "disable", "enable", "file", "hide", "launch", "list",
                                                 "redeliver", "remove", "remove-path", "show", "status", "unhide",
                                                 "withdraw"]),
            (["loginitems", "--all-users", "add", "--each-user", "/x", "--u"], ["--until"]),
            (["loginitems", "--all-users", "add", "--each-user", "--until", ""], []),
            (["loginitems", "--all-users", "status", "--"], ["--all-users", "--help", "--json", "--user",
                                                             "--version"]),
            (["loginitems", "--all-users", "status", "--user", "roo"], ["root"]),
            (["loginitems", "--all-users", "status", "--user", "root", ""], ["/opt/Each\\ User.app"]),
            (["loginitems", "--all-users", "withdraw", ""], ["/opt/Each\\ User.app"]),
            (["loginitems", "--all-users", "redeliver", "/opt/E"], ["/opt/Each\\ User.app"]),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(self.complete(words), expected)


    def test_disable_offers_entries_on_and_enable_those_off(self):
        if shutil.which("bash") is None:
            self.skipTest("no bash")
        self.box.write([EXAMPLE, {"Hide": True, "Path": "/opt/With Space.app", "Disabled": True},
                        {"Hide": False, "Path": "/opt/Last.app"}])
        self.box.write([{"Hide": False, "Path": "/opt/Each User.app", "EachUser": True, "DeliveryID": "id-1",
                         "Disabled": True}, EXAMPLE], all_users=True)
        cases = [
            (["loginitems", "disable", ""], ["/Applications/Example.app", "/opt/Last.app"]),
            (["loginitems", "enable", ""], [r"/opt/With\ Space.app"]),
            (["loginitems", "enable", "/opt/With\\ Space.app", ""], [r"/opt/With\ Space.app"]),
            (["loginitems", "--all-users", "enable", ""], [r"/opt/Each\ User.app"]),
            (["loginitems", "--all-users", "disable", ""], ["/Applications/Example.app"]),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(self.complete(words), expected)


class ManPage(unittest.TestCase):
    def test_man_page_formats_without_warnings(self):
        if shutil.which("groff") is None:
            self.skipTest("no groff")
        result = subprocess.run(["groff", "-man", "-ww", "-z", MAN_PAGE], stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((result.returncode, result.stderr.decode()), (0, ""))


def main():
    global BINARY, VERSION, COMPLETION, MAN_PAGE
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--completion", required=True)
    parser.add_argument("--man-page", required=True)
    args, rest = parser.parse_known_args()
    BINARY, VERSION = os.path.abspath(args.binary), args.version
    COMPLETION, MAN_PAGE = os.path.abspath(args.completion), os.path.abspath(args.man_page)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
