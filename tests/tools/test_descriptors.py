#!/usr/bin/env python3
"""loginitems and LoginNotice started with standard input, output or error
closed: each closed one is opened on /dev/null before anything else, so the
files the program opens, and the items a launch starts, never take their
place."""

import argparse
import json
import os
import subprocess
import sys
import unittest

from support.command import EXAMPLE
from support.sandbox import LaunchBox, Sandbox

BINARY = None
BUNDLE = None

# Records where its descriptors 0, 1 and 2 lead (None for a closed one).
FD_RECORDER = """#!%(python)s
import json, os
where = {}
for fd in (0, 1, 2):
    try:
        where[fd] = os.readlink("/proc/self/fd/%%d" %% fd)
    except OSError:
        where[fd] = None
marker = os.path.join(os.environ["LAUNCH_MARKERS"], %(tag)r)
with open(marker + ".tmp", "w") as f:
    json.dump(where, f)
os.rename(marker + ".tmp", marker)
"""


def closing(fds):
    def close():
        for fd in fds:
            os.close(fd)
    return close


def where(pid, fd):
    try:
        return os.readlink("/proc/%d/fd/%d" % (pid, fd))
    except OSError:
        return None


class Launch(unittest.TestCase):
    def setUp(self):
        self.box = LaunchBox(BINARY)
        self.addCleanup(self.box.close)

    def test_items_never_inherit_a_closed_descriptor(self):
        log = os.path.join(self.box.root, "session.log")
        for closed in [(1, 2), (0, 1, 2), (2,), (1,)]:
            with self.subTest(closed=closed):
                tag = "closed-" + "-".join(map(str, closed))
                item = os.path.join(self.box.items, tag)
                with open(item, "w") as f:
                    f.write(FD_RECORDER % {"python": sys.executable, "tag": tag})
                os.chmod(item, 0o755)
                self.box.write([{"Hide": False, "Path": item}])
                with open(log, "wb") as out:
                    result = subprocess.run([BINARY, "launch"], env=self.box.env(),
                                            cwd=self.box.work, stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                            preexec_fn=closing(closed), timeout=60)
                self.assertEqual(result.returncode, 0)
                seen = {int(fd): target for fd, target in self.box.record(tag).items()}
                self.assertEqual(seen[0], "/dev/null")  # the launcher's own choice
                for fd in (1, 2):
                    self.assertEqual(seen[fd], "/dev/null" if fd in closed else log, fd)


class Commands(unittest.TestCase):
    def setUp(self):
        self.box = Sandbox(BINARY)
        self.addCleanup(self.box.close)

    def test_commands_run_whole_with_closed_descriptors(self):
        err_path = os.path.join(self.box.root, "err")
        cases = [
            # (args, closed, status, stderr)
            (["add", "/x.app"], (0, 1, 2), 0, None),
            (["remove", "0"], (0, 1, 2), 0, None),
            (["list"], (1,), 0, ""),
            (["list", "--json"], (0, 1), 0, ""),
            (["show", "7"], (0, 1), 1, "no entry at index 7"),
        ]
        for args, closed, status, error in cases:
            with self.subTest(args=args, closed=closed):
                self.box.write([EXAMPLE])
                with open(err_path, "wb") as err:
                    result = subprocess.run([BINARY] + args, env=self.box.env(),
                                            cwd=self.box.work, stderr=None if 2 in closed else err,
                                            preexec_fn=closing(closed), timeout=60)
                self.assertEqual(result.returncode, status)
                if error is not None:
                    with open(err_path) as err:
                        text = err.read()
                    if error:
                        self.assertIn(error, text)
                    else:
                        self.assertEqual(text, "")
                # Nothing the command wrote went into the list or its lock.
                expected = {"add": [EXAMPLE, {"Hide": False, "Path": "/x.app"}], "remove": []}.get(args[0],
                                                                                             [EXAMPLE])
                self.assertEqual(self.box.read(), expected)
                lock = self.box.user_file + ".lock"
                if os.path.exists(lock):
                    self.assertEqual(os.path.getsize(lock), 0)


class Application(unittest.TestCase):
    def test_the_notice_runs_with_null_standard_descriptors(self):
        if BUNDLE is None:
            self.skipTest("the application is not built")
        from support.xsession import XSession
        box = Sandbox(BINARY)
        self.addCleanup(box.close)
        box.write([EXAMPLE])
        with XSession(window_manager=False) as x:
            env = dict(x.env, XDG_CONFIG_HOME=box.home, XDG_CONFIG_DIRS=box.etc)
            app = subprocess.Popen([os.path.join(BUNDLE, "Contents", "MacOS", "LoginNotice")], env=env,
                                   preexec_fn=closing((0, 1, 2)))
            try:
                x.wait_for_window_of(app)
                self.assertEqual([where(app.pid, fd) for fd in (0, 1, 2)], ["/dev/null"] * 3)
            finally:
                app.terminate()
                app.wait(timeout=60)
        self.assertEqual(box.read(), [EXAMPLE])


def main():
    global BINARY, BUNDLE
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--bundle")
    args, rest = parser.parse_known_args()
    BINARY = os.path.abspath(args.binary)
    BUNDLE = os.path.abspath(args.bundle) if args.bundle else None
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
