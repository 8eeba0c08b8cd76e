#!/usr/bin/env python3
"""The README and the pages in docs/: every relative link leads to a file
that exists (and to a heading that exists, when it names one), every page
is in docs/README.md's index, and the README stays a short front door that
starts with the two commands CI and people run first."""

import argparse
import os
import re
import sys
import tempfile
import unittest

ROOT = None

FIRST_TWO_LINES = [
    "bash scripts/demo.sh    # installs what it needs, builds the programs, and runs the main job",
    "bash scripts/test.sh    # installs what the tests need, builds everything, and runs every test",
]
README_MAX_LINES = 160

FENCE = re.compile(r"^ {0,3}(```|~~~).*?^ {0,3}\1[^\n]*$", re.M | re.S)
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1", re.S)
# [text](target) and ![alt](target), with an optional "title".
INLINE_LINK = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE_LINK = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+\"[^\"]*\")?\s*$", re.M)
HEADING = re.compile(r"^ {0,3}#{1,6}\s+(.*?)\s*#*\s*$", re.M)
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def without_code(text):
    """The text with fenced blocks and code spans blanked, so that shell
    lines such as `[[ $x == "$cur"* ]]` are not taken for links."""
    text = FENCE.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    return CODE_SPAN.sub("code", text)


def anchors(path):
    """The anchors a Markdown viewer gives the headings of the file: lower
    case, punctuation dropped, spaces as hyphens, repeats numbered."""
    with open(path, encoding="utf-8") as f:
        text = FENCE.sub("", f.read())
    seen = {}
    result = set()
    for heading in HEADING.findall(text):
        slug = re.sub(r"[^\w\- ]", "", heading.lower()).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        result.add(slug if n == 0 else "%s-%d" % (slug, n))
    return result


def broken_links(path):
    """Each relative link of the Markdown file at path that leads nowhere,
    as 'file: target (why)'."""
    with open(path, encoding="utf-8") as f:
        text = without_code(f.read())
    targets = INLINE_LINK.findall(text) + REFERENCE_LINK.findall(text)
    problems = []
    for target in targets:
        if SCHEME.match(target) or target.startswith("//"):
            continue  # a web address: not ours to check offline
        file_part, _, fragment = target.partition("#")
        if file_part.startswith("/"):
            problems.append("%s: %s (absolute, not relative)" % (path, target))
            continue
        dest = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
        if not os.path.exists(dest):
            problems.append("%s: %s (no such file)" % (path, target))
        elif fragment and dest.endswith(".md") and fragment not in anchors(dest):
            problems.append("%s: %s (no such heading)" % (path, target))
    return problems


def markdown_files(root):
    docs = os.path.join(root, "docs")
    return [os.path.join(root, "README.md")] + sorted(
        os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))


class RepositoryDocs(unittest.TestCase):
    def test_every_relative_link_leads_to_a_file_and_heading(self):
        problems = []
        for path in markdown_files(ROOT):
            problems += broken_links(path)
        self.assertEqual(problems, [])

    def test_every_page_is_in_the_index(self):
        index = os.path.join(ROOT, "docs", "README.md")
        with open(index, encoding="utf-8") as f:
            linked = {t.partition("#")[0] for t in INLINE_LINK.findall(without_code(f.read()))}
        pages = {os.path.basename(p) for p in markdown_files(ROOT)[1:]} - {"README.md"}
        self.assertEqual(sorted(pages - linked), [])

    def test_pages_the_packages_ship_link_only_to_what_they_ship(self):
        # Each package's pages, laid out as installed: flat in its
        # /usr/share/doc/<package>/.
        problems = []
        debian = os.path.join(ROOT, "debian")
        for name in sorted(os.listdir(debian)):
            if not name.endswith(".docs"):
                continue
            with open(os.path.join(debian, name), encoding="utf-8") as f:
                shipped = [line.strip() for line in f if line.strip() and not line.startswith("#")]
            with tempfile.TemporaryDirectory() as installed:
                for page in shipped:
                    os.symlink(os.path.join(ROOT, page), os.path.join(installed, os.path.basename(page)))
                for page in shipped:
                    if page.endswith(".md"):
                        problems += broken_links(os.path.join(installed, os.path.basename(page)))
        self.assertEqual(problems, [])

    def test_readme_is_short(self):
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertLessEqual(len(lines), README_MAX_LINES)

    def test_readme_starts_with_the_two_commands(self):
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
            lines = f.read().splitlines()
        fences = [i for i, line in enumerate(lines[:10]) if line.startswith("```")]
        self.assertTrue(fences, "no code block in the README's first 10 lines")
        first = fences[0] + 1
        self.assertEqual(lines[first:first + 2], FIRST_TWO_LINES)


class Checker(unittest.TestCase):
    """The checker itself finds what it is there to find."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        os.mkdir(os.path.join(self.dir.name, "docs"))
        self.write("docs/page.md", "# A page\n\n## Second part\n\n## Second part\n")
        self.write("docs/alert.png", "")

    def write(self, name, text):
        with open(os.path.join(self.dir.name, name), "w", encoding="utf-8") as f:
            f.write(text)

    def problems(self, readme):
        self.write("README.md", readme)
        return broken_links(os.path.join(self.dir.name, "README.md"))

    def test_good_links_pass(self):
        cases = [
            "[p](docs/page.md)",
            "[p](docs/page.md#a-page)",
            "[p](docs/page.md#second-part-1)",
            "![alt](docs/alert.png)",
            "![alt](docs/alert.png \"the alert\")",
            "[p]: docs/page.md",
            "[web](https://example.org/missing.md)",
            "`[[ $x == \"$cur\"* ]](missing)` in code",
            "```\n[p](missing.md)\n```",
            "# Title\n\n[here](#title)",
        ]
        for case in cases:
            with self.subTest(case=case):
                self.assertEqual(self.problems(case), [])

    def test_broken_links_are_found(self):
        cases = [
            ("[p](docs/gone.md)", "no such file"),
            ("![alt](alert.png)", "no such file"),
            ("[p](docs/page.md#third-part)", "no such heading"),
            ("[p](docs/page.md#second-part-2)", "no such heading"),
            ("[p]: docs/gone.md", "no such file"),
            ("[p](/docs/page.md)", "absolute"),
            ("[p](#nowhere)", "no such heading"),
        ]
        for case, why in cases:
            with self.subTest(case=case):
                problems = self.problems(case)
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(why, problems[0])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    args, rest = parser.parse_known_args()
    ROOT = os.path.abspath(args.root)
    unittest.main(argv=[sys.argv[0]] + rest)
