"""The collection as a package: its version is the packages', it builds, its
documentation reads, and it passes the sanity checks that run offline.

test_collection.py --collection DIR --version VERSION --changelog debian/changelog
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

ARGS = None
MODULES = ["login_item", "notice", "notice_status"]

# The ansible-test sanity checks that need nothing from the network. The
# others (validate-modules, pylint, pep8, yamllint, import, ansible-doc,
# runtime-metadata) install their tools with pip into a virtual
# environment first; test_documentation reads the documentation itself.
OFFLINE_SANITY = [
    "action-plugin-docs", "changelog", "compile", "empty-init", "future-import-boilerplate", "ignores",
    "line-endings", "metaclass-boilerplate", "no-assert", "no-basestring", "no-dict-iteritems",
    "no-dict-iterkeys", "no-dict-itervalues", "no-get-exception", "no-illegal-filenames", "no-main-display",
    "no-smart-quotes", "no-unicode-literals", "replace-urlopen", "shebang", "symlinks",
    "use-argspec-type-path", "use-compat-six",
]


def galaxy_version(collection):
    with open(os.path.join(collection, "galaxy.yml")) as f:
        return re.search(r"^version: *(\S+)$", f.read(), re.M).group(1)


class CollectionTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.scratch)

    def copy(self):
        """The collection in a folder ansible_collections/NS/NAME of its own,
        where ansible-test may write its output."""
        copy = os.path.join(self.scratch, "ansible_collections", "loginnotice", "desktop")
        shutil.copytree(ARGS.collection, copy, ignore=shutil.ignore_patterns("tests/output", "*.tar.gz"))
        return copy

    def test_version_is_the_packages(self):
        with open(ARGS.changelog) as f:
            packaged = re.match(r"\S+ \(([^)-]+)", f.readline()).group(1)
        self.assertEqual(galaxy_version(ARGS.collection), ARGS.version)
        self.assertEqual(packaged, ARGS.version)

    def test_builds_with_every_module(self):
        run = subprocess.run(["ansible-galaxy", "collection", "build", "--output-path", self.scratch, ARGS.collection],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(run.returncode, 0, run.stdout)
        tarball = os.path.join(self.scratch, "loginnotice-desktop-%s.tar.gz" % ARGS.version)
        with tarfile.open(tarball) as t:
            names = set(t.getnames())
        for module in MODULES:
            self.assertIn("plugins/modules/%s.py" % module, names)
        self.assertIn("plugins/module_utils/loginitems.py", names)
        self.assertFalse([n for n in names if n.startswith("tests/output")], "no test output is packed")

    def test_documentation(self):
        environment = dict(os.environ, ANSIBLE_COLLECTIONS_PATH=os.path.dirname(os.path.dirname(os.path.dirname(
            os.path.abspath(ARGS.collection)))))
        for module, options in (("login_item", ["path", "state", "scope", "user", "hide", "each_user", "until",
                                                "withdraw"]),
                                ("notice", ["dest", "texts", "identifier", "name"]),
                                ("notice_status", ["path", "user"])):
            with self.subTest(module):
                run = subprocess.run(["ansible-doc", "loginnotice.desktop." + module], env=environment,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stderr.strip(), "")
                for option in options:
                    self.assertRegex(run.stdout, r"(?m)^[-=] %s$" % option)
                self.assertIn("EXAMPLES:", run.stdout)
                self.assertIn("RETURN VALUES:", run.stdout)

    def test_validate_modules(self):
        """ansible-test's validate-modules, run as ansible-test runs it, with
        the Python that has Debian's voluptuous instead of a pip-made one."""
        copy = self.copy()
        found = subprocess.run(["/usr/bin/python3", "-c", "import ansible_test; print(ansible_test.__path__[0])"],
                               stdout=subprocess.PIPE, text=True, check=True)
        validate = os.path.join(found.stdout.strip(), "_util", "controller", "sanity", "validate-modules")
        run = subprocess.run(
            ["/usr/bin/python3", os.path.join(validate, "validate.py"), "--format", "json", "--arg-spec",
             "--collection", "ansible_collections/loginnotice/desktop", "--collection-version", ARGS.version] +
            ["plugins/modules/%s.py" % module for module in MODULES],
            cwd=copy, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300,
            env=dict(os.environ, PYTHONPATH=validate,
                     ANSIBLE_COLLECTIONS_PATH=os.path.dirname(os.path.dirname(os.path.dirname(copy)))))
        self.assertIn(run.returncode, (0, 3), run.stderr)
        self.assertEqual(run.stderr, "")
        ignored = set()
        with open(os.path.join(copy, "tests", "sanity", "ignore-2.14.txt")) as f:
            for line in f:
                path, check = line.split("#")[0].split()
                ignored.add((path, check.split(":", 1)[1]))
        errors = ["%s: %s (%s)" % (path, e["msg"], e["code"])
                  for path, found in json.loads(run.stdout).items()
                  for e in found["errors"] if (path, e["code"]) not in ignored]
        self.assertEqual(errors, [])

    def test_sanity_offline(self):
        copy = self.copy()
        # The Python Debian's ansible-core is installed for.
        python = subprocess.run(["/usr/bin/python3", "-c", "import sys; print('%d.%d' % sys.version_info[:2])"],
                                stdout=subprocess.PIPE, text=True, check=True).stdout.strip()
        words = ["ansible-test", "sanity", "--python", python, "--color", "no"]
        for test in OFFLINE_SANITY:
            words += ["--test", test]
        run = subprocess.run(words, cwd=copy, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             timeout=600)
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertNotIn("ERROR", run.stdout)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--collection", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--changelog", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
