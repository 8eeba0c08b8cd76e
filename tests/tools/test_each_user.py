#!/usr/bin/env python3
"""The command's side of the all-users list's entries for each user: what
`--all-users add --each-user` stores, how list and list --json show it,
where the option is refused, and the word an ordinary all-users add of a
one-time notice gets."""

import argparse
import json
import os
import plistlib
import re
import sys
import unittest

from support.command import CommandTestCase as BaseCase

BINARY = None
BUNDLE = None  # the built LoginNotice.app, when the application is built

UUID = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")


class CommandTestCase(BaseCase):
    def binary(self):
        return BINARY

    def bundle(self, name, info):
        """A bundle in the sandbox's work folder with info as its Info.plist
        (None: a folder without one)."""
        path = os.path.join(self.box.work, name)
        os.makedirs(os.path.join(path, "Contents"))
        if info is not None:
            with open(os.path.join(path, "Contents", "Info.plist"), "wb") as f:
                plistlib.dump(info, f)
            if isinstance(info.get("CFBundleExecutable"), str):
                # A bundle that can start, so that add has nothing else to say.
                macos = os.path.join(path, "Contents", "MacOS")
                os.makedirs(macos)
                program = os.path.join(macos, info["CFBundleExecutable"])
                with open(program, "w") as f:
                    f.write("#!/bin/sh\n")
                os.chmod(program, 0o755)
        return path


class AddForEachUser(CommandTestCase):
    def test_stores_a_marked_entry_with_a_new_id_each_time(self):
        self.box.write([{"Hide": False, "Path": "/opt/Tool.app"}], all_users=True)
        missing = r"^loginitems: warning: /opt/Notice.app cannot start now: it does not exist\n$"
        self.check(["--all-users", "add", "--each-user", "/opt/Notice.app"], 0, stdout="", stderr=missing,
                   after=None, all_users=True)
        # Removed and added again, it is another entry: users who had the
        # first get this one too.
        self.check(["--all-users", "remove-path", "/opt/Notice.app"], 0, after=None, all_users=True,
                   stderr=r"^loginitems: removed 1 entry with the path /opt/Notice.app\n$")
        self.check(["--all-users", "add", "--hide", "--each-user", "/opt/Notice.app"], 0, stderr=missing,
                   after=None, all_users=True)
        self.check(["--all-users", "add", "--each-user", "/opt/Other.app"], 0, after=None, all_users=True,
                   stderr=r"^loginitems: warning: /opt/Other.app cannot start now")
        entries = self.box.read(all_users=True)
        self.assertEqual(entries[0], {"Hide": False, "Path": "/opt/Tool.app"})
        self.assertEqual([(e["Path"], e["Hide"], e["EachUser"]) for e in entries[1:]],
                         [("/opt/Notice.app", True, True), ("/opt/Other.app", False, True)])
        ids = [e["DeliveryID"] for e in entries[1:]]
        for delivery_id in ids:
            self.assertRegex(delivery_id, UUID)
        self.assertNotEqual(ids[0], ids[1])
        self.assertIsNone(self.box.read(), "the user's own list is left alone")

    def test_several_paths_in_one_add_get_an_id_each(self):
        paths = ["/opt/A.app", "/opt/B.app", "/opt/C.app"]
        self.check(["--all-users", "add", "--each-user"] + paths, 0, stdout="", after=None, all_users=True,
                   stderr=[r"^loginitems: warning: %s cannot start now" % p for p in paths])
        entries = self.box.read(all_users=True)
        self.assertEqual([(e["Path"], e["EachUser"]) for e in entries], [(p, True) for p in paths])
        self.assertEqual(len({e["DeliveryID"] for e in entries}), len(paths))

    def test_refused_but_with_the_all_users_add(self):
        self.box.write([{"Hide": False, "Path": "/opt/Tool.app"}])
        for args in (["add", "--each-user", "/opt/Notice.app"],
                     ["--all-users", "list", "--each-user"],
                     ["--all-users", "remove-path", "--each-user", "/opt/Tool.app"],
                     ["launch", "--each-user"]):
            with self.subTest(args=args):
                self.check(args, 2, stdout="", stderr=r"^loginitems: --each-user goes only with "
                                                      r"'--all-users add' \(see 'loginitems --help'\)\n$")

    def test_list_marks_it_and_json_gives_its_keys(self):
        plain = {"Hide": False, "Path": "/opt/Tool.app"}
        marked = {"Hide": True, "Path": "/opt/Notice.app", "EachUser": True, "DeliveryID": "id-1"}
        self.box.write([plain, marked], all_users=True)
        self.check(["--all-users", "list"], 0, all_users=True, stdout=(
            "LoginItem Index 0:\n"
            "\tFull path to App: /opt/Tool.app\n"
            "\tHide Info:        false\n"
            "\tExecutable Name:  Tool.app\n"
            "LoginItem Index 1:\n"
            "\tFull path to App: /opt/Notice.app\n"
            "\tHide Info:        true\n"
            "\tExecutable Name:  Notice.app\n"
            "\tEach User:        once, into each user's own list\n"))
        result = self.check(["--all-users", "list", "--json"], 0, all_users=True)
        self.assertEqual(json.loads(result.stdout), [
            {"index": 0, "path": "/opt/Tool.app", "name": "Tool.app", "hide": False},
            {"index": 1, "path": "/opt/Notice.app", "name": "Notice.app", "hide": True, "EachUser": True,
             "DeliveryID": "id-1"},
        ])


class NoticeForEveryLogin(CommandTestCase):
    def test_an_all_users_add_of_a_one_time_notice_says_what_it_does(self):
        warning = (r"^loginitems: warning: %s is a one-time notice, but from the all-users list every login "
                   r"of every user shows it; to show it once to each user, add it with --all-users add "
                   r"--each-user\n$")
        executable = {"CFBundleExecutable": "Main"}
        cases = [
            # (bundle's Info.plist, list, option, warned)
            (dict(executable, LoginNoticeOneTime=True), True, [], True),
            (dict(executable, LoginNoticeOneTime=True), True, ["--each-user"], False),
            (dict(executable, LoginNoticeOneTime=True), False, [], False),
            (dict(executable, LoginNoticeOneTime=False), True, [], False),
            (dict(executable, LoginNoticeOneTime="true"), True, [], False),
            (executable, True, [], False),
            (None, True, [], False),
        ]
        no_bundle = r"^loginitems: warning: %s cannot start now: it is a folder without Contents/Info.plist\n$"
        for number, (info, all_users, option, warned) in enumerate(cases):
            with self.subTest(info=info, all_users=all_users, option=option):
                path = self.bundle("Notice%d.app" % number, info)
                args = (["--all-users"] if all_users else []) + ["add"] + option + [path]
                before = self.box.read(all_users) or []
                expected = ([warning % re.escape(path)] if warned else []) + (
                    [no_bundle % re.escape(path)] if info is None else [])
                self.check(args, 0, stdout="", stderr=expected, after=None, all_users=all_users)
                self.assertEqual([e["Path"] for e in self.box.read(all_users)], [e["Path"] for e in before] + [path])

    def test_the_built_notice_is_a_one_time_notice(self):
        if BUNDLE is None:
            self.skipTest("the application is not built")
        self.check(["--all-users", "add", BUNDLE], 0, stdout="",
                   stderr=r"^loginitems: warning: %s is a one-time notice" % re.escape(BUNDLE), after=None,
                   all_users=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--bundle")
    args, rest = parser.parse_known_args()
    global BINARY, BUNDLE
    BINARY = os.path.abspath(args.binary)
    BUNDLE = os.path.realpath(args.bundle) if args.bundle else None
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
