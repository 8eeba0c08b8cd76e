"""The playbooks of docs/many-machines.md run against three real hosts.

The hosts (fleet.py) are localhost and two sshd servers on 127.0.0.2 and
127.0.0.3, each in a mount namespace of its own with its own machine id,
all-users list, users and installed build. The playbooks are taken from
the page itself, so what it shows is what runs (the notice's new texts are
the page's playbook with its texts edited, as the page says to do); the
logins, and an item of a user's list turned off, are in playbooks/.

test_fleet.py --build BUILD --collection TARBALL --docs docs/many-machines.md
"""

import argparse
import datetime
import hashlib
import os
import plistlib
import re
import shutil
import signal
import sys
import unittest

import fleet

NOTICE = "/usr/local/share/loginnotice/Maintenance.app"
REPORT_TASK = "Where the delivery stands for each user of each host"
# The page's texts, and the ones an administrator edits them into.
NEW_TEXTS = {
    "en": (("Maintenance on Friday", "Maintenance on Saturday"),
           ("This computer is off from 18:00 to 22:00. Please save your work before then.",
            "This computer is off from 08:00 to 12:00. Please save your work before then.")),
    "de": (("Wartung am Freitag", "Wartung am Samstag"),
           ("Dieser Rechner ist von 18 bis 22 Uhr aus. Bitte sichern Sie vorher Ihre Arbeit.",
            "Dieser Rechner ist von 8 bis 12 Uhr aus. Bitte sichern Sie vorher Ihre Arbeit.")),
}
ARGS = None


def playbook_from_page(page, name):
    """The YAML block of the page that starts with the comment `# NAME:`."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    for block in re.findall(r"```yaml\n(.*?)```", text, re.S):
        if block.startswith("# %s:" % name):
            return block
    raise AssertionError("%s has no playbook %s" % (page, name))


def tree_digest(root):
    """A digest of every file, link and mode under root (or of its absence)."""
    digest = hashlib.sha256()
    if not os.path.lexists(root):
        return "absent"
    for folder, folders, files in sorted(os.walk(root)):
        folders.sort()
        for name in sorted(folders + files):
            full = os.path.join(folder, name)
            st = os.lstat(full)
            digest.update(("%s %o\n" % (os.path.relpath(full, root), st.st_mode)).encode())
            if os.path.islink(full):
                digest.update(os.readlink(full).encode())
            elif os.path.isfile(full):
                with open(full, "rb") as f:
                    digest.update(f.read())
    return digest.hexdigest()


def file_digest(path):
    if not os.path.exists(path):
        return "absent"
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def task_results(report, name):
    """{host: result} of the task NAME in a JSON report."""
    for play in report["plays"]:
        for task in play["tasks"]:
            if task["task"]["name"] == name:
                return task["hosts"]
    raise AssertionError("no task %r in the report" % name)


def changed_hosts(report):
    return {host: stats["changed"] for host, stats in report["stats"].items()}


def failures(report):
    """Each failed task's message, for the assertion's text."""
    found = []
    for play in report["plays"]:
        for task in play["tasks"]:
            for host, result in task["hosts"].items():
                if result.get("failed") or result.get("unreachable"):
                    found.append("%s on %s: %s" % (task["task"]["name"], host, result.get("msg")))
    return "\n".join(found)


class FleetTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fleet = fleet.Fleet(ARGS.build, ARGS.collection)
        try:
            cls.fleet.start()
            cls.playbooks = os.path.join(cls.fleet.root, "playbooks")
            os.mkdir(cls.playbooks)
            for name in ("fleet-notice.yml", "own-list.yml", "withdraw-notice.yml"):
                with open(os.path.join(cls.playbooks, name), "w", encoding="utf-8") as f:
                    f.write(playbook_from_page(ARGS.docs, name))
            # The page's playbook with its texts edited, as the page says
            # to replace the notice.
            edited = playbook_from_page(ARGS.docs, "fleet-notice.yml")
            for pairs in NEW_TEXTS.values():
                for old, new in pairs:
                    if old not in edited:
                        raise AssertionError("fleet-notice.yml no longer says %r" % old)
                    edited = edited.replace(old, new)
            with open(os.path.join(cls.playbooks, "new-texts.yml"), "w", encoding="utf-8") as f:
                f.write(edited)
            here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "playbooks")
            for name in ("logins.yml", "confirm.py", "logins-after-withdrawal.yml", "disable-own-item.yml"):
                shutil.copy(os.path.join(here, name), cls.playbooks)
        except BaseException:
            cls.fleet.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.fleet.stop()

    def run_playbook(self, name, *options, expect_success=True):
        rc, report = self.fleet.playbook(os.path.join(self.playbooks, name), *options)
        if expect_success:
            self.assertEqual(rc, 0, "%s failed:\n%s" % (name, failures(report)))
        return report

    def summary(self, report):
        results = task_results(report, "One line over all hosts")
        self.assertEqual(len(results), 1, "the summary is printed once")
        return next(iter(results.values()))["msg"]

    def state_of_files(self):
        """What the playbooks may change on each host, as digests."""
        state = {}
        for host in fleet.HOSTS:
            state[host, "notice"] = tree_digest(os.path.join(self.fleet.host(host), "usr-local", NOTICE[len("/usr/local/"):]))
            state[host, "all users"] = file_digest(self.fleet.all_users_list(host))
            for user, _ in fleet.USERS:
                state[host, user] = file_digest(self.fleet.user_list(host, user))
        return state

    def notice_texts(self, host):
        """{language: the notice's Localizable.strings} on host."""
        resources = os.path.join(self.fleet.host(host), "usr-local", NOTICE[len("/usr/local/"):],
                                 "Contents", "Resources")
        texts = {}
        for language in NEW_TEXTS:
            with open(os.path.join(resources, language + ".lproj", "Localizable.strings"), encoding="utf-8") as f:
                texts[language] = f.read()
        return texts

    def assert_no_change(self, report, before):
        self.assertEqual(changed_hosts(report), {h: 0 for h in fleet.HOSTS})
        self.assertEqual(self.state_of_files(), before)

    def states_from_files(self, host):
        """Each user's state of the notice's delivery, from the files alone."""
        with open(self.fleet.all_users_list(host), "rb") as f:
            entries = plistlib.load(f)["AutoLaunchedApplicationDictionary"]
        ids = [e["DeliveryID"] for e in entries if e.get("Path") == NOTICE and e.get("EachUser")]
        self.assertEqual(len(ids), 1, "one delivery of the notice on %s" % host)
        states = {}
        for user, _ in fleet.USERS:
            states[user] = "not delivered"
            path = self.fleet.user_list(host, user)
            if not os.path.exists(path):
                continue
            with open(path, "rb") as f:
                domain = plistlib.load(f)
            for record in domain.get("DeliveredLoginItems", []):
                if isinstance(record, dict) and record.get("DeliveryID") == ids[0]:
                    states[user] = ("confirmed" if "Confirmed" in record else
                                    "withdrawn" if "Withdrawn" in record else "delivered")
        return states

    def report_from_status(self, report, expected):
        """Checks the status facts and the summary of a report against the
        users' files, which must say expected on every host."""
        totals = {"confirmed": 0, "delivered": 0, "not delivered": 0, "withdrawn": 0}
        statuses = task_results(report, REPORT_TASK)
        deliveries = {}
        for host in fleet.HOSTS:
            from_files = self.states_from_files(host)
            self.assertEqual(from_files, expected, host)
            for state in from_files.values():
                totals[state] += 1
            delivery, = statuses[host]["deliveries"]
            self.assertEqual({u["name"]: u["state"] for u in delivery["users"]}, from_files, host)
            deliveries[host] = delivery
        self.assertEqual(self.summary(report),
                         "Maintenance.app on 3 hosts: %(confirmed)d confirmed, %(delivered)d delivered, "
                         "%(not delivered)d not delivered, %(withdrawn)d withdrawn" % totals)
        return deliveries

    def own_entries(self, host, user):
        with open(self.fleet.user_list(host, user), "rb") as f:
            return plistlib.load(f).get("AutoLaunchedApplicationDictionary", [])

    def test_fleet(self):
        until = (datetime.date.today() + datetime.timedelta(days=30)).isoformat()
        later = (datetime.date.today() + datetime.timedelta(days=31)).isoformat()
        hosts = set(fleet.HOSTS)

        with self.subTest("the first run makes the notice and delivers it on every host"):
            report = self.run_playbook("fleet-notice.yml", "-e", "notice_until=" + until)
            self.assertEqual(set(h for h, n in changed_hosts(report).items() if n == 2), hosts)
            self.assertEqual(self.summary(report),
                             "Maintenance.app on 3 hosts: 0 confirmed, 0 delivered, 9 not delivered, 0 withdrawn")
            machine_ids = set()
            for host in fleet.HOSTS:
                with open(self.fleet.all_users_list(host), "rb") as f:
                    entries = plistlib.load(f)["AutoLaunchedApplicationDictionary"]
                self.assertEqual([(e["Path"], e["EachUser"]) for e in entries], [(NOTICE, True)], host)
                self.assertIn("Until", entries[0])
                machine_ids.add(os.path.basename(self.fleet.all_users_list(host)))
            self.assertEqual(len(machine_ids), 3, "each host has its own all-users list")

        with self.subTest("a second run changes nothing"):
            before = self.state_of_files()
            report = self.run_playbook("fleet-notice.yml", "-e", "notice_until=" + until)
            self.assert_no_change(report, before)

        with self.subTest("check mode says what would change and changes nothing"):
            before = self.state_of_files()
            report = self.run_playbook("fleet-notice.yml", "--check", "--diff", "-e", "notice_until=" + later)
            self.assertEqual(changed_hosts(report), {h: 1 for h in hosts})
            for host, result in task_results(report, "Deliver it once to each user until the day it is over").items():
                self.assertTrue(result["changed"], host)
                diff = result["diff"][0] if isinstance(result["diff"], list) else result["diff"]
                self.assertIn("Until:            %s 00:00" % later, diff["after"], host)
                self.assertNotIn(later, diff["before"], host)
            self.assertEqual(self.state_of_files(), before)

        with self.subTest("a user's own list is changed as that user, with become_user"):
            for run, expected in ((1, 1), (2, 0)):
                report = self.run_playbook("own-list.yml", "-e", "login_user=lnt1")
                self.assertEqual(changed_hosts(report), {h: expected for h in hosts}, "run %d" % run)
            for host in fleet.HOSTS:
                path = self.fleet.user_list(host, "lnt1")
                self.assertEqual(os.stat(path).st_uid, 42001, "%s: the file stays the user's" % host)
                with open(path, "rb") as f:
                    entries = plistlib.load(f)["AutoLaunchedApplicationDictionary"]
                self.assertEqual([(e["Path"], e["Hide"]) for e in entries], [("/usr/bin/nm-applet", True)])

        after_logins = {"lnt1": "not delivered", "lnt2": "delivered", "lnt3": "confirmed"}
        with self.subTest("the report after logins agrees with the users' files"):
            self.run_playbook("logins.yml")
            report = self.run_playbook("fleet-notice.yml", "-e", "notice_until=" + until)
            delivery_ids = {host: d["id"] for host, d in self.report_from_status(report, after_logins).items()}

        with self.subTest("new texts replace the notice on every host, once, and a check changes nothing"):
            before = self.state_of_files()
            report = self.run_playbook("new-texts.yml", "--check", "--diff", "-e", "notice_until=" + until)
            self.assertEqual(changed_hosts(report), {h: 1 for h in hosts})
            for host, result in task_results(report, "Make the notice in English and German").items():
                self.assertTrue(result["replaced"], host)
                for pairs in NEW_TEXTS.values():
                    for old, new in pairs:
                        self.assertIn(new, result["diff"]["after"], host)
                        self.assertIn(old, result["diff"]["before"], host)
            self.assertEqual(self.state_of_files(), before)

            report = self.run_playbook("new-texts.yml", "-e", "notice_until=" + until)
            self.assertEqual(changed_hosts(report), {h: 1 for h in hosts})
            for host in fleet.HOSTS:
                texts = self.notice_texts(host)
                for language, ((old_message, message), (old_explanation, explanation)) in NEW_TEXTS.items():
                    self.assertIn('"message" = "%s";' % message, texts[language], host)
                    self.assertIn('"explanation" = "%s";' % explanation, texts[language], host)
                    self.assertNotIn(old_message, texts[language], host)
            # The same delivery, in place: who confirmed it has it confirmed.
            deliveries = self.report_from_status(report, after_logins)
            self.assertEqual({host: d["id"] for host, d in deliveries.items()}, delivery_ids)

            before = self.state_of_files()
            self.assert_no_change(self.run_playbook("new-texts.yml", "-e", "notice_until=" + until), before)

        with self.subTest("state: disabled turns off an item of a user's own list, as that user, once"):
            before = self.state_of_files()
            report = self.run_playbook("disable-own-item.yml", "--check", "--diff", "-e", "login_user=lnt1")
            self.assertEqual(changed_hosts(report), {h: 1 for h in hosts})
            self.assertEqual(self.state_of_files(), before)
            for run, expected in ((1, 1), (2, 0)):
                report = self.run_playbook("disable-own-item.yml", "-e", "login_user=lnt1")
                self.assertEqual(changed_hosts(report), {h: expected for h in hosts}, "run %d" % run)
            for host in fleet.HOSTS:
                self.assertEqual(os.stat(self.fleet.user_list(host, "lnt1")).st_uid, 42001, host)
                self.assertEqual([(e["Path"], e["Hide"], e.get("Disabled")) for e in self.own_entries(host, "lnt1")],
                                 [("/usr/bin/nm-applet", True, True)], host)

        with self.subTest("the withdrawal on every host: a check changes nothing, a second run neither"):
            before = self.state_of_files()
            report = self.run_playbook("withdraw-notice.yml", "--check", "--diff")
            self.assertEqual(changed_hosts(report), {h: 1 for h in hosts})
            for host, result in task_results(report, "Stop its delivery to each user").items():
                self.assertIn("Withdrawn:", result["diff"]["after"], host)
                self.assertNotIn("Withdrawn:", result["diff"]["before"], host)
            self.assertEqual(self.state_of_files(), before)

            report = self.run_playbook("withdraw-notice.yml")
            self.assertEqual(changed_hosts(report), {h: 1 for h in hosts})
            for host in fleet.HOSTS:
                with open(self.fleet.all_users_list(host), "rb") as f:
                    entries = plistlib.load(f)["AutoLaunchedApplicationDictionary"]
                self.assertEqual([(e["Path"], "Withdrawn" in e) for e in entries], [(NOTICE, True)], host)

            before = self.state_of_files()
            self.assert_no_change(self.run_playbook("withdraw-notice.yml"), before)

        with self.subTest("a login after the withdrawal takes the notice back; the report says so"):
            self.run_playbook("logins-after-withdrawal.yml")
            for host in fleet.HOSTS:
                for user in ("lnt1", "lnt2"):
                    self.assertNotIn(NOTICE, [e["Path"] for e in self.own_entries(host, user)], (host, user))
            before = self.state_of_files()
            report = self.run_playbook("fleet-notice.yml", "--start-at-task", REPORT_TASK)
            self.assert_no_change(report, before)
            deliveries = self.report_from_status(
                report, {"lnt1": "not delivered", "lnt2": "withdrawn", "lnt3": "confirmed"})
            for host, delivery in deliveries.items():
                self.assertEqual(delivery["state"], "withdrawn", host)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--collection", required=True)
    parser.add_argument("--docs", required=True)
    ARGS, rest = parser.parse_known_args()
    if os.geteuid() != 0:
        print("needs root: hosts in namespaces of their own, sshd, users")
        sys.exit(77)
    # The hosts install the build under /usr/local, where its programs must
    # look for each other (a package build's look under /usr).
    with open(os.path.join(ARGS.build, "CMakeCache.txt")) as f:
        prefix = re.search(r"^CMAKE_INSTALL_PREFIX:PATH=(.*)$", f.read(), re.M).group(1)
    if prefix != "/usr/local":
        print("the build is for %s, the hosts install it under /usr/local" % prefix)
        sys.exit(77)
    # ctest's timeout ends the test with SIGTERM: the hosts still go.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit("ended by signal %d" % number))
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
