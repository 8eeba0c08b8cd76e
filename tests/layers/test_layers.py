#!/usr/bin/env python3
"""The layers stay layers: no source file includes one of a higher layer or
of another program, and no two files include each other.

The build already keeps most wrong includes from compiling (each layer's
library sees only the folders below it), but a relative include such as
"../../lists/StoredList.h" gets past that, and a loop of includes compiles
fine. This reads every #include of the product code and resolves it the
way the compiler would.

  test_layers.py --root REPO            checks the tree
  test_layers.py --self-test            checks that the check catches faults
"""
import argparse
import os
import re
import shutil
import sys
import tempfile
import unittest

# Lowest first. Folders on one rank may not include each other.
LAYERS = [
    ["platform/CoreFoundation"],
    ["platform/Carbon"],
    ["loginitems"],
    ["lists"],
    ["launchplan"],
    ["app", "tools", "loginwindow", "maker", "loginitemswindow"],
]
# Where a layer's public headers are found by <...> includes.
PUBLIC_INCLUDES = {
    "platform/CoreFoundation": "platform/CoreFoundation/include",
    "platform/Carbon": "platform/Carbon/include",
}
SOURCE = re.compile(r"\.(c|cc|h)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def folder_of(path):
    """The layer folder holding path (relative to the root), or None."""
    for rank in LAYERS:
        for folder in rank:
            if path == folder or path.startswith(folder + "/"):
                return folder
    return None


def rank_of(folder):
    return next(i for i, rank in enumerate(LAYERS) if folder in rank)


def sources(root):
    for rank in LAYERS:
        for folder in rank:
            for base, _, names in os.walk(os.path.join(root, folder)):
                for name in sorted(names):
                    if SOURCE.search(name):
                        yield os.path.relpath(os.path.join(base, name), root)


def resolve(root, including, quote, name):
    """The file (relative to root) an include names, or None for one from
    outside the tree (the system's, GTK's, generated code)."""
    candidates = []
    if quote == '"':
        candidates.append(os.path.join(os.path.dirname(including), name))
    # Any layer's own folder or public headers might be on the include path;
    # which one the build gives is what is checked, so look in all of them.
    for rank in LAYERS:
        for folder in rank:
            candidates.append(os.path.join(folder, name))
            if folder in PUBLIC_INCLUDES:
                candidates.append(os.path.join(PUBLIC_INCLUDES[folder], name))
    for candidate in candidates:
        normal = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(root, normal)):
            return normal
    return None


def problems(root):
    found = []
    edges = {}
    for path in sources(root):
        own = folder_of(path)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for quote, name in INCLUDE.findall(text):
            target = resolve(root, path, quote, name)
            if target is None:
                continue
            other = folder_of(target)
            if other is None:
                found.append("%s includes %s, outside the layers" % (path, name))
                continue
            edges.setdefault(path, set()).add(target)
            if other == own:
                continue
            if rank_of(other) > rank_of(own):
                found.append("%s (%s) includes %s of the higher layer %s" % (path, own, name, other))
            elif rank_of(other) == rank_of(own):
                found.append("%s (%s) includes %s of another program, %s" % (path, own, name, other))
    # A header and its source count as one unit: X.cc including X.h is no loop.
    unit = lambda p: os.path.splitext(p)[0]
    units = {}
    for source, targets in edges.items():
        units.setdefault(unit(source), set()).update(unit(t) for t in targets if unit(t) != unit(source))
    for a, targets in sorted(units.items()):
        for b in sorted(targets):
            if a < b and a in units.get(b, set()):
                found.append("%s and %s include each other" % (a, b))
    return found


class SelfTest(unittest.TestCase):
    """The check on small trees, each with one fault or none."""

    def tree(self, files):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        return root

    BASE = {
        "platform/CoreFoundation/include/CoreFoundation/CoreFoundation.h": "",
        "loginitems/LoginItems.h": "#include <CoreFoundation/CoreFoundation.h>\n",
        "lists/StoredList.h": '#include "LoginItems.h"\n',
        "tools/Commands.cc": '#include "StoredList.h"\n#include <vector>\n',
        "loginwindow/Launch.h": "",
    }

    def test_cases(self):
        cases = [
            ("layered as it should be", {}, []),
            ("upward by name", {"loginitems/LoginItems.cc": '#include "StoredList.h"\n'},
             ["loginitems/LoginItems.cc (loginitems) includes StoredList.h of the higher layer lists",
              "lists/StoredList and loginitems/LoginItems include each other"]),
            ("upward by a relative path", {"lists/X.cc": '#include "../tools/Commands.cc"\n'},
             ["lists/X.cc (lists) includes ../tools/Commands.cc of the higher layer tools"]),
            ("one program into another", {"tools/Y.cc": '#include "Launch.h"\n'},
             ["tools/Y.cc (tools) includes Launch.h of another program, loginwindow"]),
            ("a loop", {"loginwindow/A.h": '#include "B.h"\n', "loginwindow/B.h": "",
                        "loginwindow/B.cc": '#include "B.h"\n#include "A.h"\n'},
             ["loginwindow/A and loginwindow/B include each other"]),
            ("a header beside its source", {"lists/Z.h": "", "lists/Z.cc": '#include "Z.h"\n'}, []),
        ]
        for name, extra, expected in cases:
            with self.subTest(name):
                self.assertEqual(problems(self.tree(dict(self.BASE, **extra))), expected)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root")
    parser.add_argument("--self-test", action="store_true")
    args, rest = parser.parse_known_args()
    if args.self_test:
        unittest.main(argv=[sys.argv[0]] + rest)
        return
    found = problems(args.root)
    for problem in found:
        print(problem)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
