#!/usr/bin/env python3
"""The Login Items window showing COUNT items (100 unless given) against a
bare GTK 3 window with a GtkListBox of as many rows: the time from start
until each maps its window with its first rows (mapwait), runs
interleaved, and the ratio of the medians. The items are window_items.py's
mix, which the planner decides for real.

    window_map.py BUILD [RUNS [COUNT]]     (needs DISPLAY)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

import window_items

build = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 21
count = int(sys.argv[3]) if len(sys.argv) > 3 else 100
mapwait = os.path.join(build, "bench", "mapwait")
window = os.path.join(build, "loginitemswindow", "loginitems-window")
bare = os.path.join(build, "bench", "bare_listbox")


def median_ms(command, env):
    out = subprocess.run([mapwait, "1"] + command, env=env, capture_output=True, text=True, check=True).stdout
    return float(out.split()[-1])


root = tempfile.mkdtemp(prefix="loginitems-window-bench-")
try:
    env = dict(os.environ, NO_AT_BRIDGE="1", **window_items.write_folders(root, count))
    times = {"window": [], "bare": []}
    for run in range(runs):
        # Interleaved, so that a slower moment of the machine hits both.
        for name, command in (("window", [window]), ("bare", [bare, str(count)])):
            times[name].append(median_ms(command, env))
    window_ms, bare_ms = (statistics.median(times[name][2:]) for name in ("window", "bare"))
    print()
    print(f"| window mapped after start, {count} items | median (ms) |")
    print("|---|---:|")
    print(f"| Login Items window | {window_ms:.1f} |")
    print(f"| bare GtkListBox window, {count} rows | {bare_ms:.1f} |")
    print(f"| ratio | {window_ms / bare_ms:.2f}× |")
finally:
    shutil.rmtree(root)
