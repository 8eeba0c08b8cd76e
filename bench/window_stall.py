#!/usr/bin/env python3
"""The Login Items window's longest main-loop stall with its list of COUNT
items (1,000 unless given), measured by stall_probe (a GTK module loaded
into the window that notes the longest gap between two runs of a 1 ms
timeout): from the window's map until its rows are all there (the rows
after the first screen's are made once it is up), then while the list
changes, a removal made in the window (the Delete key on the first row)
and a change made by another process (`loginitems add`), RUNS of each.

    window_stall.py BUILD [RUNS [COUNT]]     (needs DISPLAY and xdotool)
"""
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import window_items

build = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
count = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
window = os.path.join(build, "loginitemswindow", "loginitems-window")
tool = os.path.join(build, "tools", "loginitems")
probe = os.path.abspath(os.path.join(build, "bench", "libstall_probe.so"))
SETTLE = 3.0  # seconds for a change to be read and shown


def xdotool(*args):
    return subprocess.run(["xdotool"] + list(args), capture_output=True, text=True, check=True).stdout


def measured(process, out, change):
    """The longest stall while change runs and the window shows it."""
    process.send_signal(signal.SIGUSR1)
    time.sleep(0.2)
    change()
    time.sleep(SETTLE)
    with open(out) as f:
        before = len(f.readlines())
    process.send_signal(signal.SIGUSR2)
    while True:
        with open(out) as f:
            lines = f.readlines()
        if len(lines) > before:
            return float(lines[-1])
        time.sleep(0.05)


root = tempfile.mkdtemp(prefix="loginitems-window-stall-")
try:
    env = dict(os.environ, NO_AT_BRIDGE="1", GTK_MODULES=probe, **window_items.write_folders(root, count))
    out = os.path.join(root, "stalls")
    env["STALL_PROBE_OUT"] = out
    stalls = {"from the map until every row is there": [], "removal in the window": [],
              "added by another process": []}
    for run in range(runs):
        # A window of its own for each run: the fill happens once a start.
        open(out, "w").close()
        process = subprocess.Popen([window], env=env)
        try:
            wid = xdotool("search", "--sync", "--onlyvisible", "--pid", str(process.pid)).split()[0]
            # The probe measures from the map: the fill after it is in this
            # figure, read once the fill has surely ended.
            time.sleep(2 * SETTLE)
            process.send_signal(signal.SIGUSR2)
            while True:
                with open(out) as f:
                    lines = f.readlines()
                if lines:
                    break
                time.sleep(0.05)
            stalls["from the map until every row is there"].append(float(lines[0]))

            def remove():
                xdotool("windowfocus", "--sync", wid)
                xdotool("key", "--clearmodifiers", "alt+y")
                time.sleep(0.3)
                xdotool("key", "--clearmodifiers", "Delete")
            stalls["removal in the window"].append(measured(process, out, remove))
            script = os.path.join(root, "work", f"added{run}")
            with open(script, "w") as f:
                f.write("#!/bin/sh\nexit 0\n")
            os.chmod(script, 0o755)
            stalls["added by another process"].append(measured(process, out, lambda: subprocess.run(
                [tool, "add", script], env=env, check=True, capture_output=True)))
        finally:
            process.terminate()
            process.wait()
    print()
    print(f"| longest main-loop stall, {count} items, {runs} runs | median (ms) | worst (ms) |")
    print("|---|---:|---:|")
    for name, values in stalls.items():
        print(f"| {name} | {statistics.median(values):.1f} | {max(values):.1f} |")
    print()
    print("each run (ms):", {name: values for name, values in stalls.items()})
finally:
    shutil.rmtree(root)
