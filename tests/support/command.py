"""The loginitems command run once per check: its exit status, its exact
output, one error line, and the list it leaves; and what list --json must
print for a stored list."""
import base64
import datetime
import unittest

from support.sandbox import Sandbox

EXAMPLE = {"Hide": False, "Path": "/Applications/Example.app"}
EXAMPLE_LINES = ("\tFull path to App: /Applications/Example.app\n"
                 "\tHide Info:        false\n"
                 "\tExecutable Name:  Example.app\n")
UNCHANGED = object()  # the list must be left exactly as it was


class CommandTestCase(unittest.TestCase):
    """Each case in a fresh Sandbox over the command that binary() names."""

    def binary(self):
        """The loginitems command's path, which a test module gives."""
        raise NotImplementedError

    def setUp(self):
        self.box = Sandbox(self.binary())
        self.addCleanup(self.box.close)

    def check(self, args, status, stdout=None, stderr=None, after=UNCHANGED,
              all_users=False, cwd=None, env=None):
        """Runs the command and checks the status, the exact output, one
        stderr line matching the pattern (or none; a list of patterns: one
        line for each, in order), and the list left (after=None: a file
        plistlib cannot read, left unchecked). env: variables to set."""
        before = self.box.read(all_users) if after is not None else None
        result = self.box.run(args, cwd=cwd, env=env)
        out, err = result.stdout.decode(), result.stderr.decode()
        self.assertEqual(result.returncode, status, err)
        if stdout is not None:
            self.assertEqual(out, stdout)
        patterns = [] if stderr is None else [stderr] if isinstance(stderr, str) else stderr
        # Lines end at "\n" only: a message may hold other line breaks.
        lines = [line + "\n" for line in err.split("\n")[:-1]]
        self.assertEqual(err.count("\n"), len(patterns), err)
        self.assertTrue(err == "" or err.endswith("\n"), err)
        for line, pattern in zip(lines, patterns):
            self.assertTrue(line.startswith("loginitems: "), err)
            self.assertRegex(line, pattern)
        if after is not None:
            self.assertEqual(self.box.read(all_users), before if after is UNCHANGED else after)
        return result


def expected_json_value(value):
    if isinstance(value, bool) or value is None:
        return value
    if isinstance(value, (int, float, str)):
        return value
    if isinstance(value, bytes):
        return base64.b64encode(value).decode()
    if isinstance(value, datetime.datetime):
        return value.strftime("%Y-%m-%dT%H:%M:%SZ")
    if isinstance(value, list):
        return [expected_json_value(v) for v in value]
    if isinstance(value, dict):
        return {k: expected_json_value(v) for k, v in value.items()}
    raise TypeError(value)


def last_component(path):
    pieces = [p for p in path.split("/") if p]
    return pieces[-1] if pieces else path


def expected_json(entries):
    objects = []
    for index, entry in enumerate(entries or []):
        if not isinstance(entry, dict):
            objects.append({"index": index, "path": None, "name": None, "hide": None})
            continue
        path = entry.get("Path")
        obj = {"index": index, "path": expected_json_value(path),
               "name": last_component(path) if isinstance(path, str) else None,
               "hide": expected_json_value(entry.get("Hide"))}
        for key, value in entry.items():
            if key in ("Path", "Hide"):
                continue
            while key in obj:
                key = "_" + key
            obj[key] = expected_json_value(value)
        objects.append(obj)
    return objects
