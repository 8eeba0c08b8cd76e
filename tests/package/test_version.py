#!/usr/bin/env python3
"""The version has one source, the CMake project version: the top entry of
debian/changelog must carry it (its upstream part, without epoch or Debian
revision), read by dpkg's own changelog parser.

    test_version.py --version VERSION --changelog debian/changelog [unittest args]
"""
import argparse
import re
import shutil
import subprocess
import sys
import unittest

VERSION = CHANGELOG = None


def upstream_part(version):
    version = re.sub(r"^\d+:", "", version)
    return version.rsplit("-", 1)[0] if "-" in version else version


class ChangelogVersion(unittest.TestCase):
    def test_changelog_carries_the_project_version(self):
        if shutil.which("dpkg-parsechangelog") is None:
            self.skipTest("no dpkg-parsechangelog (dpkg-dev)")
        result = subprocess.run(["dpkg-parsechangelog", "-l", CHANGELOG, "-S", "Version"],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(upstream_part(result.stdout.strip()), VERSION,
                         "debian/changelog and the CMake project version differ; add a changelog "
                         "entry (dch -v) when changing the version")


def main():
    global VERSION, CHANGELOG
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--changelog", required=True)
    args, rest = parser.parse_known_args()
    VERSION, CHANGELOG = args.version, args.changelog
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
