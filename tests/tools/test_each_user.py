#!/usr/bin/env python3
"""The command's side of the all-users list's entries for each user: what
`--all-users add --each-user` stores, how list and list --json show it,
where the option is refused, and the word an ordinary all-users add of a
one-time notice gets."""

import argparse
import datetime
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
            if info.get("LoginNoticeOneTime") is True:
                # A notice with its texts, which passes the maker's check.
                strings = os.path.join(path, "Contents", "Resources", "en.lproj")
                os.makedirs(strings)
                with open(os.path.join(strings, "Localizable.strings"), "w") as f:
                    f.write('"message" = "Maintenance";\n"explanation" = "On Friday.";\n')
        return path


def added(path, until=None):
    return r"^loginitems: added %s for each user%s\n$" % (re.escape(path), ", until " + until if until else "")


class AddForEachUser(CommandTestCase):
    def test_stores_a_marked_entry_with_a_new_id_each_time(self):
        self.box.write([{"Hide": False, "Path": "/opt/Tool.app"}], all_users=True)
        notice = self.bundle("Notice.app", {"CFBundleExecutable": "Main"})
        other = self.bundle("Other.app", {"CFBundleExecutable": "Main"})
        self.check(["--all-users", "add", "--each-user", notice], 0, stdout="", stderr=added(notice),
                   after=None, all_users=True)
        # Removed and added again, it is another entry: users who had the
        # first get this one too.
        self.check(["--all-users", "remove-path", notice], 0, after=None, all_users=True,
                   stderr=r"^loginitems: removed 1 entry with the path %s\n$" % re.escape(notice))
        self.check(["--all-users", "add", "--hide", "--each-user", notice], 0, stderr=added(notice),
                   after=None, all_users=True)
        # A relative PATH is taken from the current folder, and what is
        # stored is said in full.
        self.check(["--all-users", "add", "--each-user", "Other.app"], 0, after=None, all_users=True,
                   stderr=added(other))
        entries = self.box.read(all_users=True)
        self.assertEqual(entries[0], {"Hide": False, "Path": "/opt/Tool.app"})
        self.assertEqual([(e["Path"], e["Hide"], e["EachUser"]) for e in entries[1:]],
                         [(notice, True, True), (other, False, True)])
        ids = [e["DeliveryID"] for e in entries[1:]]
        for delivery_id in ids:
            self.assertRegex(delivery_id, UUID)
        self.assertNotEqual(ids[0], ids[1])
        self.assertIsNone(self.box.read(), "the user's own list is left alone")

    def test_several_paths_in_one_add_get_an_id_each(self):
        paths = [self.bundle(name, {"CFBundleExecutable": "Main"}) for name in ("A.app", "B.app", "C.app")]
        self.check(["--all-users", "add", "--each-user"] + paths, 0, stdout="", after=None, all_users=True,
                   stderr=[added(p)[:-3] for p in paths])
        entries = self.box.read(all_users=True)
        self.assertEqual([(e["Path"], e["EachUser"]) for e in entries], [(p, True) for p in paths])
        self.assertEqual(len({e["DeliveryID"] for e in entries}), len(paths))

    def test_an_end_date_is_stored_and_can_be_moved(self):
        notice = self.bundle("Notice.app", {"CFBundleExecutable": "Main"})
        self.check(["--all-users", "add", "--each-user", "--until", "2060-12-24T18:00", notice], 0, after=None,
                   all_users=True, stderr=added(notice, "2060-12-24 18:00"))
        entry, = self.box.read(all_users=True)
        # Local time: the stored date is that moment in this machine's zone.
        self.assertEqual(entry["Until"].replace(tzinfo=None),
                         datetime.datetime(2060, 12, 24, 18, 0).astimezone(datetime.timezone.utc)
                         .replace(tzinfo=None))
        self.check(["--all-users", "add", "--each-user", "--until=2060-12-31", notice], 0, after=None,
                   all_users=True, stderr=r"^loginitems: already listed at index 0: %s; it is delivered until "
                                          r"2060-12-31 00:00 now\n$" % re.escape(notice))
        moved, = self.box.read(all_users=True)
        self.assertEqual(moved["DeliveryID"], entry["DeliveryID"], "the same delivery, ending later")
        # A date that has passed ends it now, and says so.
        self.check(["--all-users", "add", "--each-user", "--until", "2020-01-01", notice], 0, after=None,
                   all_users=True, stderr=[r"^loginitems: already listed at index 0",
                                           r"^loginitems: warning: 2020-01-01 00:00 has passed: nobody gets "])
        for text in ["2026-02-30", "2026-13-01", "24.12.2026", "2026-12-24 18:00", "2026-12-24T25:00",
                     "2026-12-24T18:00+01:00", "-2026-12-24", "tomorrow", "2070-01-01"]:
            with self.subTest(until=text):
                self.check(["--all-users", "add", "--each-user", "--until", text, notice], 1, stdout="",
                           stderr=r"^loginitems: cannot add: '%s' is not a date such as 2026-12-24 or "
                                  r"2026-12-24T18:00 \(local time\)( before 2069)?\n$" % re.escape(text))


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
        ended = dict(marked, Path="/opt/Old.app", DeliveryID="id-2", Until=datetime.datetime(2020, 1, 1, 12),
                     Withdrawn=datetime.datetime(2019, 12, 1, 12))
        self.box.write([plain, marked, ended], all_users=True)
        self.check(["--all-users", "list"], 0, all_users=True, stdout=(
            "LoginItem Index 0:\n"
            "\tFull path to App: /opt/Tool.app\n"
            "\tHide Info:        false\n"
            "\tExecutable Name:  Tool.app\n"
            "LoginItem Index 1:\n"
            "\tFull path to App: /opt/Notice.app\n"
            "\tHide Info:        true\n"
            "\tExecutable Name:  Notice.app\n"
            "\tEach User:        once, into each user's own list\n"
            "LoginItem Index 2:\n"
            "\tFull path to App: /opt/Old.app\n"
            "\tHide Info:        true\n"
            "\tExecutable Name:  Old.app\n"
            "\tEach User:        once, into each user's own list\n"
            "\tWithdrawn:        2019-12-01 12:00\n"
            "\tUntil:            2020-01-01 12:00 (expired)\n"), env={"TZ": "UTC"})
        result = self.check(["--all-users", "list", "--json"], 0, all_users=True)
        self.assertEqual(json.loads(result.stdout), [
            {"index": 0, "path": "/opt/Tool.app", "name": "Tool.app", "hide": False},
            {"index": 1, "path": "/opt/Notice.app", "name": "Notice.app", "hide": True, "EachUser": True,
             "DeliveryID": "id-1"},
            {"index": 2, "path": "/opt/Old.app", "name": "Old.app", "hide": True, "EachUser": True,
             "DeliveryID": "id-2", "Until": "2020-01-01T12:00:00Z", "Withdrawn": "2019-12-01T12:00:00Z"},
        ])


class RefusedDeliveries(CommandTestCase):
    """What --each-user refuses, with nothing added: a delivery that could
    never work would sit in every user's own list for good."""

    def test_refused_with_exit_1_and_nothing_added(self):
        good = self.bundle("Good.app", {"CFBundleExecutable": "Main"})
        theirs = self.bundle("Theirs.app", {"CFBundleExecutable": "Main"})
        for folder, _, files in os.walk(theirs):
            os.chown(folder, 65534, 65534)
            for name in files:
                os.chown(os.path.join(folder, name), 65534, 65534)
        shared = self.bundle("Shared.app", {"CFBundleExecutable": "Main"})
        os.chmod(os.path.join(shared, "Contents", "MacOS", "Main"), 0o757)
        unchecked = self.bundle("Unchecked.app", {"CFBundleExecutable": "Main", "LoginNoticeOneTime": True})
        strings = os.path.join(unchecked, "Contents", "Resources", "en.lproj")
        with open(os.path.join(strings, "Localizable.strings"), "w") as f:
            f.write('"message" = "Maintenance";\n')  # no "explanation"
        cases = [
            ("a typo", os.path.join(self.box.work, "Goood.app"),
             r"cannot add %s for each user: it does not exist\n" % re.escape(os.path.join(self.box.work, "Goood.app"))),
            ("a typo, relative", "Goood.app",
             r"cannot add %s for each user: it does not exist \(typed as Goood.app\)\n"
             % re.escape(os.path.join(self.box.work, "Goood.app"))),
            ("another user's bundle", theirs, r"cannot add %s for each user: %s is owned by uid 65534, not root"
             % (re.escape(theirs), re.escape(theirs))),
            ("a program others can change", shared, r"cannot add %s for each user: .*Main is writable by others"
             % re.escape(shared)),
            ("a notice failing its check", unchecked,
             r"cannot add %s for each user: the notice fails its check \(.*explanation" % re.escape(unchecked)),
        ]
        self.box.write([{"Hide": False, "Path": "/opt/Tool.app"}], all_users=True)
        for name, path, error in cases:
            with self.subTest(name):
                # With a good PATH beside it: one refused PATH refuses all.
                self.check(["--all-users", "add", "--each-user", good, path], 1, stdout="",
                           stderr=r"^loginitems: " + error, all_users=True)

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
                    [no_bundle % re.escape(path)] if info is None else []) + (
                    [added(path)] if option else [])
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
