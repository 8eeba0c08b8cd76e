"""Each module's handling of its arguments, run as Ansible runs a module: a
process of its own given its arguments as JSON, over the real commands
and a list in temporary XDG folders.

test_arguments.py --collections DIR --loginitems BINARY [--maker BINARY --program LOGINNOTICE]
"""

import argparse
import json
import os
import plistlib
import pwd
import shutil
import subprocess
import sys
import tempfile
import unittest

ARGS = None
# The Python Debian's ansible-core is installed for, as on a managed host.
PYTHON = "/usr/bin/python3"

# (case, module, arguments, part of the message) for arguments a module
# must refuse before it runs any command.
REFUSED = [
    ("empty_path", "login_item", {"path": []}, "path is empty"),
    ("unknown_state", "login_item", {"path": ["/opt/A.app"], "state": "off"},
     "value of state must be one of: present, absent, disabled"),
    ("each_user_for_your_list", "login_item", {"path": ["/opt/A.app"], "each_user": True},
     "each_user goes with scope: all_users"),
    ("each_user_absent", "login_item", {"path": ["/opt/A.app"], "scope": "all_users", "each_user": True,
                                        "state": "absent"}, "each_user goes with state: present"),
    ("until_without_each_user", "login_item", {"path": ["/opt/A.app"], "scope": "all_users", "until": "2030-01-01"},
     "until goes with each_user: true"),
    ("withdraw_present", "login_item", {"path": ["/opt/A.app"], "scope": "all_users", "withdraw": True},
     "withdraw goes with state: absent"),
    ("withdraw_your_list", "login_item", {"path": ["/opt/A.app"], "state": "absent", "withdraw": True},
     "withdraw goes with scope: all_users"),
    ("hide_absent", "login_item", {"path": ["/opt/A.app"], "state": "absent", "hide": True},
     "hide goes with state: present or disabled"),
    ("user_all_users", "login_item", {"path": ["/opt/A.app"], "scope": "all_users", "user": "nobody"},
     "user goes with scope: user"),
    ("another_user", "login_item", {"path": ["/opt/A.app"], "user": "nobody"},
     "become_user: nobody"),
    ("missing_program", "login_item", {"path": ["/opt/A.app"], "executable": "/nonexistent/loginitems"},
     "executable /nonexistent/loginitems is not a program"),
    ("notice_not_a_bundle", "notice", {"dest": "NOTICE/Notice", "texts": {"en": {"message": "m", "explanation": "e"}}},
     "dest must be a bundle, a path ending in .app"),
    ("notice_no_texts", "notice", {"dest": "NOTICE/Notice.app", "texts": {}}, "texts is empty"),
    ("notice_no_explanation", "notice", {"dest": "NOTICE/Notice.app", "texts": {"en": {"message": "m"}}},
     "texts.en.explanation is missing or not text"),
    ("notice_unknown_key", "notice",
     {"dest": "NOTICE/Notice.app", "texts": {"de": {"message": "m", "explanation": "e", "title": "t"}}},
     "texts.de: unknown title"),
    ("notice_texts_not_pairs", "notice", {"dest": "NOTICE/Notice.app", "texts": {"en": "Maintenance"}},
     "texts.en must hold message and explanation"),
    ("status_unknown_option", "notice_status", {"state": "present"}, "Unsupported parameters"),
]


class ModuleRun(unittest.TestCase):
    """A module run over temporary XDG folders, yours and every user's."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        os.chmod(self.scratch, 0o755)
        self.addCleanup(shutil.rmtree, self.scratch)
        self.home = os.path.join(self.scratch, "home")
        self.dirs = os.path.join(self.scratch, "etc")
        self.notices = os.path.join(self.scratch, "notices")
        for folder in (self.home, self.dirs, self.notices):
            os.mkdir(folder, 0o755)
        self.own_list = os.path.join(self.home, "preferences", "loginwindow.plist")

    def run_module(self, module, arguments, check_mode=False, diff=False, env=None):
        """The module's JSON result; env: variables to set for it."""
        arguments = dict(arguments)
        if module in ("login_item", "notice_status"):
            arguments.setdefault("executable", ARGS.loginitems)
        elif ARGS.maker:
            arguments.setdefault("executable", ARGS.maker)
        if "dest" in arguments:
            arguments["dest"] = arguments["dest"].replace("NOTICE", self.notices)
        arguments["_ansible_check_mode"] = check_mode
        arguments["_ansible_diff"] = diff
        file = os.path.join(self.scratch, "arguments.json")
        with open(file, "w") as f:
            json.dump({"ANSIBLE_MODULE_ARGS": arguments}, f)
        environment = dict(os.environ, PYTHONPATH=ARGS.collections, XDG_CONFIG_HOME=self.home,
                           XDG_CONFIG_DIRS=self.dirs)
        environment.update(env or {})
        run = subprocess.run([PYTHON, "-m", "ansible_collections.loginnotice.desktop.plugins.modules." + module,
                              file], env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             timeout=60)
        try:
            return json.loads(run.stdout)
        except ValueError:
            self.fail("%s gave no JSON (status %d):\n%s\n%s" % (module, run.returncode, run.stdout, run.stderr))

    def files(self):
        """Everything under the temporary folders: nothing may appear."""
        found = []
        for root in (self.home, self.dirs, self.notices):
            for folder, folders, files in os.walk(root):
                found += [os.path.join(folder, name) for name in folders + files]
        return found


class RefusedArguments(ModuleRun):
    def test_refused_before_anything_runs(self):
        if ARGS.maker is None:
            cases = [c for c in REFUSED if c[1] != "notice"]
        else:
            cases = REFUSED
        for case, module, arguments, message in cases:
            with self.subTest(case):
                result = self.run_module(module, arguments)
                self.assertTrue(result.get("failed"), result)
                self.assertIn(message, result["msg"])
                self.assertEqual(self.files(), [])

    def test_the_user_who_runs_it_is_accepted(self):
        me = pwd.getpwuid(os.geteuid()).pw_name
        result = self.run_module("login_item", {"path": ["/opt/A.app"], "user": me})
        self.assertFalse(result.get("failed"), result)
        self.assertEqual([e["path"] for e in result["entries"]], ["/opt/A.app"])


class CommandResults(ModuleRun):
    """What the module makes of the command: changed, check mode, diff, failures."""

    def test_present_twice_changes_once(self):
        first = self.run_module("login_item", {"path": ["/opt/A.app", "/opt/B.app"], "hide": True})
        second = self.run_module("login_item", {"path": ["/opt/B.app", "/opt/A.app"], "hide": True})
        self.assertEqual((first["changed"], second["changed"]), (True, False))
        self.assertEqual([(e["path"], e["hide"]) for e in second["entries"]],
                         [("/opt/A.app", True), ("/opt/B.app", True)])

    def test_disabled_and_present_turn_an_entry_off_and_on_once(self):
        steps = [("listed", "present", True, None), ("off", "disabled", True, True),
                 ("off_again", "disabled", False, True), ("on", "present", True, None),
                 ("on_again", "present", False, None)]
        for step, state, changed, disabled in steps:
            with self.subTest(step):
                result = self.run_module("login_item", {"path": ["/opt/A.app"], "state": state}, diff=True)
                self.assertFalse(result.get("failed"), result)
                self.assertEqual(result["changed"], changed)
                self.assertEqual([(e["path"], e.get("Disabled")) for e in result["entries"]],
                                 [("/opt/A.app", disabled)])

    def test_hide_changes_a_listed_entry(self):
        self.run_module("login_item", {"path": ["/opt/A.app"]})
        result = self.run_module("login_item", {"path": ["/opt/A.app"], "hide": True}, diff=True)
        self.assertTrue(result["changed"])
        self.assertIn("Hide Info:        false", result["diff"]["before"])
        self.assertIn("Hide Info:        true", result["diff"]["after"])

    def test_a_path_in_another_form_matches_its_entry(self):
        # The command stores /opt/./A.app/ as /opt/A.app; removing it by
        # the form given removes that entry.
        self.run_module("login_item", {"path": ["/opt/./A.app/"]})
        result = self.run_module("login_item", {"path": ["/opt/./A.app/"], "state": "absent"})
        self.assertEqual((result["changed"], result["entries"]), (True, []))
        self.assertEqual(result["paths"], {"/opt/./A.app/": "/opt/A.app"})

    def test_absent_when_not_listed_changes_nothing(self):
        result = self.run_module("login_item", {"path": ["/opt/A.app"], "state": "absent"})
        self.assertFalse(result.get("failed"), result)
        self.assertFalse(result["changed"])
        self.assertFalse(os.path.exists(self.own_list))

    def test_check_mode_says_what_would_change_and_changes_nothing(self):
        self.run_module("login_item", {"path": ["/opt/A.app"]})
        with open(self.own_list, "rb") as f:
            before = f.read()
        result = self.run_module("login_item", {"path": ["/opt/B.app"]}, check_mode=True, diff=True)
        self.assertTrue(result["changed"])
        self.assertEqual([e["path"] for e in result["entries"]], ["/opt/A.app", "/opt/B.app"])
        self.assertNotIn("/opt/B.app", result["diff"]["before"])
        self.assertIn("Full path to App: /opt/B.app", result["diff"]["after"])
        with open(self.own_list, "rb") as f:
            self.assertEqual(f.read(), before)

    def test_a_damaged_list_fails_with_the_commands_message(self):
        os.makedirs(os.path.dirname(self.own_list))
        with open(self.own_list, "wb") as f:
            f.write(b"<?xml version='1.0'?><plist><array><dict>")
        for check_mode in (False, True):
            with self.subTest(check_mode=check_mode):
                result = self.run_module("login_item", {"path": ["/opt/A.app"]}, check_mode=check_mode)
                self.assertTrue(result.get("failed"), result)
                self.assertIn("loginitems: cannot read your login-item list", result["msg"])
                self.assertIn("it is damaged", result["msg"])
        with open(self.own_list, "rb") as f:
            self.assertEqual(f.read(), b"<?xml version='1.0'?><plist><array><dict>")

    def test_each_user_of_a_missing_path_fails_with_the_commands_message(self):
        if os.geteuid() != 0:
            self.skipTest("the all-users list is changed by root")
        result = self.run_module("login_item", {"path": ["/nonexistent/Notice.app"], "scope": "all_users",
                                                "each_user": True})
        self.assertTrue(result.get("failed"), result)
        self.assertEqual(result["msg"], "loginitems: cannot add /nonexistent/Notice.app for each user: "
                                        "it does not exist")
        self.assertEqual(self.files(), [])

    def test_the_commands_warnings_are_the_tasks(self):
        for check_mode in (False, True):
            with self.subTest(check_mode=check_mode):
                result = self.run_module("login_item", {"path": ["/opt/B.app"]}, check_mode=check_mode)
                self.assertFalse(result.get("failed"), result)
                self.assertEqual(result.get("warnings"), ["/opt/B.app cannot start now: it does not exist"])
        # Listed already, nothing to warn of but what the command says again.
        result = self.run_module("login_item", {"path": ["/usr/bin/true"]})
        self.assertNotIn("warnings", result)

    def test_an_untrusted_all_users_list_fails_as_the_command_fails(self):
        if os.geteuid() != 0:
            self.skipTest("the all-users list is changed by root")
        self.run_module("login_item", {"path": ["/opt/A.app"], "scope": "all_users"})
        prefs = os.path.join(self.dirs, "preferences")
        listed = self.run_module("login_item", {"path": ["/opt/A.app"], "scope": "all_users"})
        self.assertFalse(listed["changed"])
        files = [f for f in self.files() if f.endswith(".plist")]
        self.assertEqual(len(files), 1, files)
        os.chmod(prefs, 0o777)
        with open(files[0], "rb") as f:
            before = f.read()
        message = ("loginitems: cannot change the all-users login-item list (%s): %s is writable by others"
                   % (files[0], prefs))
        for case, arguments in (("add", {"path": ["/opt/B.app"]}),
                                ("disable", {"path": ["/opt/A.app"], "state": "disabled"}),
                                ("remove", {"path": ["/opt/A.app"], "state": "absent"})):
            for check_mode in (False, True):
                with self.subTest(case, check_mode=check_mode):
                    result = self.run_module("login_item", dict(arguments, scope="all_users"), check_mode=check_mode)
                    self.assertTrue(result.get("failed"), result)
                    self.assertEqual(result["msg"], message)
                    with open(files[0], "rb") as f:
                        self.assertEqual(f.read(), before)

    def test_check_mode_works_on_the_list_the_command_uses(self):
        # Each case: the environment, the scope, and the list file the
        # command keeps under it; the list holds /opt/A.app, and a check
        # run adding /opt/B.app must predict both.
        shared = os.path.join(self.scratch, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o777)
        fallback_home = os.path.join(self.scratch, "fallback")
        os.mkdir(fallback_home)
        cases = [("relative_config_home", {"XDG_CONFIG_HOME": "config", "HOME": fallback_home}, "user")]
        if os.geteuid() == 0:
            cases += [
                # An XDG_CONFIG_DIRS entry others can change is passed over.
                ("untrusted_first_dir", {"XDG_CONFIG_DIRS": shared + ":" + self.dirs}, "all_users"),
                ("relative_first_dir", {"XDG_CONFIG_DIRS": "etc:" + self.dirs}, "all_users"),
            ]
        for case, env, scope in cases:
            with self.subTest(case):
                made = self.run_module("login_item", {"path": ["/opt/A.app"], "scope": scope}, env=env)
                self.assertTrue(made["changed"], made)
                state = self.files()
                result = self.run_module("login_item", {"path": ["/opt/B.app"], "scope": scope},
                                         check_mode=True, env=env)
                self.assertFalse(result.get("failed"), result)
                self.assertEqual([e["path"] for e in result["entries"]], ["/opt/A.app", "/opt/B.app"])
                self.assertEqual(self.files(), state)
                self.assertEqual(os.listdir(shared), [])
                self.run_module("login_item", {"path": ["/opt/A.app"], "scope": scope, "state": "absent"}, env=env)


class Notices(ModuleRun):
    """A notice made, left alone when its texts are the same, replaced when they change."""

    TEXTS = {"en": {"message": "Maintenance on Friday", "explanation": "Off from 18:00."},
             "de": {"message": "Wartung am Freitag", "explanation": "Ab 18 Uhr aus."}}

    def setUp(self):
        super().setUp()
        if ARGS.maker is None or ARGS.program is None:
            self.skipTest("no notice maker in this build")
        os.environ["LOGINNOTICE_PROGRAM"] = ARGS.program
        self.addCleanup(os.environ.pop, "LOGINNOTICE_PROGRAM")
        self.dest = os.path.join(self.notices, "Maintenance.app")

    def strings(self, language):
        with open(os.path.join(self.dest, "Contents", "Resources", language + ".lproj", "Localizable.strings"),
                  encoding="utf-8") as f:
            return f.read()

    def test_made_kept_and_replaced(self):
        changed_texts = dict(self.TEXTS, de={"message": "Wartung am Samstag", "explanation": "Ab 18 Uhr aus."})
        for step, texts, check_mode, changed, german in (
                ("made", self.TEXTS, False, True, "Wartung am Freitag"),
                ("same_texts", self.TEXTS, False, False, "Wartung am Freitag"),
                ("check_mode", changed_texts, True, True, "Wartung am Freitag"),
                ("replaced", changed_texts, False, True, "Wartung am Samstag"),
                ("same_again", changed_texts, False, False, "Wartung am Samstag")):
            with self.subTest(step):
                result = self.run_module("notice", {"dest": self.dest, "texts": texts}, check_mode=check_mode,
                                         diff=True)
                self.assertFalse(result.get("failed"), result)
                self.assertEqual(result["changed"], changed)
                self.assertIn('"message" = "%s";' % german, self.strings("de"))
                if changed:
                    self.assertIn('"message" = "%s";' % texts["de"]["message"], result["diff"]["after"])
        self.assertEqual(sorted(os.listdir(self.notices)), ["Maintenance.app"], "nothing left beside it")

    def test_the_makers_refusal_is_the_message(self):
        result = self.run_module("notice", {"dest": self.dest, "texts": {"en": {"message": "m" * 1025,
                                                                                "explanation": "e"}}})
        self.assertTrue(result.get("failed"), result)
        self.assertTrue(result["msg"].startswith("loginnotice-new: "), result["msg"])
        self.assertIn("1025", result["msg"])
        self.assertEqual(self.files(), [])

    def test_identifier_and_name_are_the_bundles_and_kept_when_replaced(self):
        texts = {"en": {"message": "Maintenance", "explanation": "Off at six."}}
        later = {"en": {"message": "Maintenance moved", "explanation": "Off at seven."}}
        steps = [
            # (step, arguments, check mode, changed, replaced, identifier, name)
            ("made", {"texts": texts, "identifier": "org.example.maintenance", "name": "Maintenance Friday"},
             False, True, False, "org.example.maintenance", "Maintenance Friday"),
            ("same", {"texts": texts, "identifier": "org.example.maintenance", "name": "Maintenance Friday"},
             False, False, False, "org.example.maintenance", "Maintenance Friday"),
            ("same_names_left_out", {"texts": texts}, False, False, False,
             "org.example.maintenance", "Maintenance Friday"),
            ("check_replace", {"texts": later}, True, True, True, "org.example.maintenance", "Maintenance Friday"),
            ("replaced_keeps_them", {"texts": later}, False, True, True,
             "org.example.maintenance", "Maintenance Friday"),
            ("new_name", {"texts": later, "name": "Maintenance Saturday"}, False, True, True,
             "org.example.maintenance", "Maintenance Saturday"),
            ("new_identifier", {"texts": later, "identifier": "org.example.other"}, False, True, True,
             "org.example.other", "Maintenance Saturday"),
        ]
        for step, arguments, check_mode, changed, replaced, identifier, name in steps:
            with self.subTest(step):
                result = self.run_module("notice", dict(arguments, dest=self.dest), check_mode=check_mode)
                self.assertFalse(result.get("failed"), result)
                self.assertEqual((result["changed"], result["replaced"]), (changed, replaced))
                with open(os.path.join(self.dest, "Contents", "Info.plist"), "rb") as f:
                    info = plistlib.load(f)
                self.assertEqual((info["CFBundleIdentifier"], info["CFBundleName"]), (identifier, name))
        result = self.run_module("notice", {"dest": self.dest, "texts": later, "identifier": "not an identifier"})
        self.assertTrue(result.get("failed"), result)
        self.assertIn("loginnotice-new: 'not an identifier' is not a bundle identifier", result["msg"])

    def test_a_folder_others_can_change_fails_in_check_mode_too(self):
        shared = os.path.join(self.notices, "shared")
        os.mkdir(shared)
        os.chmod(shared, 0o777)
        dest = os.path.join(shared, "Maintenance.app")
        for check_mode in (True, False):
            with self.subTest(check_mode=check_mode):
                result = self.run_module("notice", {"dest": dest, "texts": self.TEXTS}, check_mode=check_mode)
                self.assertTrue(result.get("failed"), result)
                self.assertTrue(result["msg"].startswith("loginnotice-new: not making a notice in %s: %s is "
                                                         "writable by others" % (shared, shared)), result["msg"])
                self.assertEqual(os.listdir(shared), [])

    def test_check_mode_fails_where_the_maker_would(self):
        # A path that is there and not a notice is never replaced.
        os.mkdir(self.dest)
        result = self.run_module("notice", {"dest": self.dest, "texts": self.TEXTS}, check_mode=True)
        self.assertTrue(result.get("failed"), result)
        self.assertEqual(result["msg"], "loginnotice-new: %s is not a one-time notice; only a notice is replaced"
                         % self.dest)
        self.assertEqual(os.listdir(self.dest), [])


class Deliveries(ModuleRun):
    """A delivery for each user through its life, in a temporary all-users list."""

    # (step, arguments, changed, what the entry holds after it, or the
    # message the step fails with)
    STEPS = [
        ("deliver", {"each_user": True, "until": "2030-01-01"}, True, {"EachUser": True, "Until": True}),
        ("deliver_again", {"each_user": True, "until": "2030-01-01"}, False, {"EachUser": True}),
        ("move_the_end", {"each_user": True, "until": "2030-02-01"}, True, {"EachUser": True}),
        ("withdraw", {"state": "absent", "withdraw": True}, True, {"Withdrawn": True}),
        ("withdraw_again", {"state": "absent", "withdraw": True}, False, {"Withdrawn": True}),
        ("present_once_withdrawn", {"each_user": True}, None,
         "the delivery of /usr/bin/true was withdrawn; to deliver it again run loginitems --all-users redeliver"),
        ("remove", {"state": "absent"}, True, None),
        ("remove_again", {"state": "absent"}, False, None),
        ("withdraw_when_not_listed", {"state": "absent", "withdraw": True}, False, None),
    ]

    def test_a_delivery_through_its_life(self):
        if os.geteuid() != 0:
            self.skipTest("the all-users list is changed by root")
        # A path root owns, in folders only root can change, as the
        # all-users list requires of what it hands to every user.
        for step, arguments, changed, expected in self.STEPS:
            with self.subTest(step):
                result = self.run_module("login_item", dict(arguments, path=["/usr/bin/true"], scope="all_users"))
                if isinstance(expected, str):
                    self.assertTrue(result.get("failed"), result)
                    self.assertIn(expected, result["msg"])
                    continue
                self.assertFalse(result.get("failed"), result)
                self.assertEqual(result["changed"], changed)
                if expected is None:
                    self.assertEqual(result["entries"], [])
                    continue
                entry, = result["entries"]
                for key in expected:
                    self.assertIn(key, entry)
        self.assertFalse(os.path.exists(os.path.join(self.home, "preferences")), "your own list is not touched")

    def test_check_mode_on_the_all_users_list(self):
        if os.geteuid() != 0:
            self.skipTest("the all-users list is changed by root")
        self.run_module("login_item", {"path": ["/usr/bin/true"], "scope": "all_users", "each_user": True})
        before = self.files()
        result = self.run_module("login_item", {"path": ["/usr/bin/true"], "scope": "all_users", "state": "absent",
                                                "withdraw": True}, check_mode=True, diff=True)
        self.assertTrue(result["changed"])
        self.assertIn("Withdrawn", result["entries"][0])
        self.assertNotIn("Withdrawn", result["diff"]["before"])
        self.assertIn("Withdrawn", result["diff"]["after"])
        self.assertEqual(self.files(), before)
        self.assertNotIn("Withdrawn", self.run_module("login_item", {"path": ["/usr/bin/true"], "scope": "all_users",
                                                                     "each_user": True})["entries"][0])

    def test_status_for_one_user_and_its_failures(self):
        if os.geteuid() != 0:
            self.skipTest("the status reads every user's files as root")
        self.run_module("login_item", {"path": ["/usr/bin/true"], "scope": "all_users", "each_user": True})
        me = pwd.getpwuid(os.geteuid()).pw_name
        result = self.run_module("notice_status", {"user": me})
        self.assertFalse(result.get("failed"), result)
        delivery, = result["deliveries"]
        self.assertEqual(delivery["path"], "/usr/bin/true")
        self.assertEqual([u["name"] for u in delivery["users"]], [me])
        self.assertEqual(result["ansible_facts"]["loginnotice_status"]["deliveries"], result["deliveries"])
        cases = [
            ("unknown_path", {"path": ["/opt/Other.app"]},
             "loginitems: no entry for each user in the all-users login-item list (%s) has the path /opt/Other.app"),
            ("unknown_user", {"user": "no-such-user-here"}, "no-such-user-here"),
        ]
        listed = [f for f in self.files() if f.endswith(".plist")]
        for case, arguments, message in cases:
            with self.subTest(case):
                result = self.run_module("notice_status", arguments)
                self.assertTrue(result.get("failed"), result)
                self.assertIn(message.replace("%s", listed[0]) if "%s" in message else message, result["msg"])
                self.assertTrue(result["msg"].startswith("loginitems: "), result["msg"])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--collections", required=True)
    parser.add_argument("--loginitems", required=True)
    parser.add_argument("--maker")
    parser.add_argument("--program", help="the notice program a made notice links to")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
