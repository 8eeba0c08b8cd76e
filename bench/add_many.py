#!/usr/bin/env python3
"""`loginitems add` of 1,000 paths in one command, into an empty list of
your own, against the add of one path: into an empty list, and as the
1,000th entry (the same list written). The many are checked, listed once and
written in one change. The paths are executable files that exist, as a
configuration tool would list them.

    add_many.py BUILD_DIR DATA_DIR

Prints a Markdown table: mean and standard deviation in ms, the median in
ms, and the ratio of the medians (the mean of a few runs slowed by other
work on the machine moves more than the median). Then the two adds into an
empty list once more, run alternately (ALTERNATE rounds, 60 unless set),
so that a change in the machine's load falls on both alike."""
import json
import os
import statistics
import plistlib
import shutil
import subprocess
import sys
import tempfile
import time

build, data = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
loginitems = os.path.join(build, "tools", "loginitems")
os.makedirs(data, exist_ok=True)
COUNT = 1000

root = tempfile.mkdtemp(prefix="add-bench-")
home, system, items = (os.path.join(root, name) for name in ("home", "etc", "items"))
for folder in (home, system, items):
    os.makedirs(folder, mode=0o700)
paths = []
for i in range(COUNT):
    path = os.path.join(items, "item%04d" % i)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n")
    os.chmod(path, 0o755)
    paths.append(path)
listed = os.path.join(home, "preferences", "loginwindow.plist")
env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_CONFIG_DIRS=system)

out = os.path.join(data, "hf-add-many.json")
os.makedirs(os.path.dirname(listed))
subprocess.run([loginitems, "add"] + paths[:COUNT - 1], check=True, env=env)
shutil.copyfile(listed, os.path.join(root, "before-last.plist"))
commands = [("one path, into an empty list", "rm -f %s" % listed, "%s add %s" % (loginitems, paths[0])),
            ("one path, as the 1,000th entry", "cp %s/before-last.plist %s" % (root, listed),
             "%s add %s" % (loginitems, paths[-1])),
            ("%d paths in one command, into an empty list" % COUNT, "rm -f %s" % listed,
             "%s add %s" % (loginitems, " ".join(paths)))]
args = ["hyperfine", "--warmup", "3", "--min-runs", "30", "--style", "none", "-N", "--export-json", out]
for _, prepare, command in commands:
    args += ["--prepare", prepare]
subprocess.run(args + [command for _, _, command in commands], check=True, capture_output=True, env=env)
results = [(r["mean"] * 1000, r["stddev"] * 1000, r["median"] * 1000) for r in json.load(open(out))["results"]]

rounds = int(os.environ.get("ALTERNATE", "60"))
alternate = {"one": [], "many": []}
for round in range(rounds + 3):
    for name, argv in (("one", [loginitems, "add", paths[0]]), ("many", [loginitems, "add"] + paths)):
        if os.path.exists(listed):
            os.remove(listed)
        start = time.perf_counter()
        subprocess.run(argv, check=True, env=env)
        if round >= 3:  # the first rounds warm up
            alternate[name].append((time.perf_counter() - start) * 1000)

# What the last run left: every path, once, in order.
with open(listed, "rb") as f:
    assert [e["Path"] for e in plistlib.load(f)["AutoLaunchedApplicationDictionary"]] == paths
shutil.rmtree(root, True)

many, many_sd, many_median = results[-1]
print("| `loginitems add` | ms (median) | against | ms (median) | ratio of medians |")
print("|---|---:|---|---:|---:|")
for (name, _, _), (ms, sd, median) in zip(commands[:-1], results[:-1]):
    print("| %s | %.2f ± %.2f (%.2f) | %s | %.2f ± %.2f (%.2f) | **%.2f×** |" % (
        commands[-1][0], many, many_sd, many_median, name, ms, sd, median, many_median / median))
one, many = statistics.median(alternate["one"]), statistics.median(alternate["many"])
print()
print("Alternately, %d rounds: one path into an empty list %.2f ms, %d paths %.2f ms (medians): **%.2f×**"
      % (rounds, one, COUNT, many, many / one))
