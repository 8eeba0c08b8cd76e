#!/usr/bin/env python3
"""Runs every benchmark against its peers and prints the table of figures.

    run.py BUILD_DIR DATA_DIR

BUILD_DIR holds a Release build with LOGINNOTICE_BENCH=ON; DATA_DIR receives
the generated lists and the raw results. The X-based figures need DISPLAY."""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

build, data = sys.argv[1], sys.argv[2]
here = os.path.dirname(os.path.abspath(__file__))
SIZES = [10, 1000, 16384, 32767]
SHOWN = [10, 1000, 32767]
FORMATS = ["xml", "bin"]
MATCH = "/usr/lib/loginnotice/LoginNotice.app"


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True, **kw).stdout


def fixture(n, fmt):
    return os.path.join(data, f"list-{n}.{fmt}.plist")


def hyperfine(name, cmd, prepare=None, env=None):
    out = os.path.join(data, f"hf-{name}.json")
    args = ["hyperfine", "--warmup", "2", "--min-runs", "5", "--style", "none", "--export-json", out]
    if prepare:
        args += ["--prepare", prepare]
    subprocess.run(args + [cmd], check=True, capture_output=True, env=env)
    return json.load(open(out))["results"][0]["mean"] * 1000


def peak_kb(cmd, env=None):
    out = subprocess.run(["/usr/bin/time", "-f", "%M", "sh", "-c", cmd + " >/dev/null"], check=True,
                         capture_output=True, text=True, env=env)
    return int(out.stderr.strip().splitlines()[-1])


for n in SIZES:
    for fmt in FORMATS:
        if not os.path.exists(fixture(n, fmt)):
            run([sys.executable, os.path.join(here, "make_list.py"), str(n), fmt, fixture(n, fmt), MATCH])

# In-process figures from Google Benchmark.
gb = json.loads(run([os.path.join(build, "bench", "store_bench"), "--benchmark_format=json",
                     "--benchmark_min_time=0.5"], env=dict(os.environ, BENCH_DATA=data)))
store = {}
for b in gb["benchmarks"]:
    name, args = b["name"].split("/")[0], b["name"].split("/")
    n = int(args[1].split(":")[1])
    fmt = "bin" if args[2].endswith("1") else "xml"
    store[(name, n, fmt)] = b["real_time"]

home = tempfile.mkdtemp(prefix="loginnotice-bench-")
env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_CONFIG_DIRS=home + "/etc")
target = os.path.join(home, "preferences", "loginwindow.plist")
os.makedirs(os.path.dirname(target))
tool = os.path.join(build, "tools", "loginitems")

rows = []
growth = {}
for fmt in FORMATS:
    for n in SIZES:
        f = fixture(n, fmt)
        plistlib_ms = float(run([sys.executable, os.path.join(here, "plistlib_load.py"), f, "7"]))
        out = os.path.join(data, "roundtrip.plist")
        plistutil_cmd = f"plistutil -i {f} -o {out}"  # converts to the other format: one parse, one write
        plistutil_ms = hyperfine(f"plistutil-{n}-{fmt}", plistutil_cmd)
        plistutil_kb = peak_kb(plistutil_cmd)
        shutil.copyfile(f, target)
        list_ms = hyperfine(f"list-{n}-{fmt}", f"{tool} list >/dev/null", env=env)
        list_kb = peak_kb(f"{tool} list", env=env)
        walk_ms = store[("BM_WalkPaths", n, fmt)]
        remove_ms = store[("BM_RemoveTwoMatches", n, fmt)]
        growth[(n, fmt)] = (walk_ms, list_ms, remove_ms)
        rows.append((n, fmt, walk_ms, plistlib_ms, list_ms, plistutil_ms, list_kb, plistutil_kb, remove_ms))
shutil.rmtree(home)

print("| entries | format | walk (ms) | plistlib load (ms) | walk ÷ plistlib | `loginitems list` (ms) "
      "| plistutil round trip (ms) | list ÷ plistutil | list peak (KB) | plistutil peak (KB) "
      "| remove 2 of n (ms) | remove ÷ plistutil |")
print("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
for n, fmt, walk, pl, lst, pu, lkb, pkb, rm in rows:
    if n not in SHOWN:
        continue
    print(f"| {n} | {fmt} | {walk:.2f} | {pl:.2f} | {walk / pl:.2f}× | {lst:.1f} | {pu:.1f} | {lst / pu:.2f}× "
          f"| {lkb} | {pkb} | {rm:.1f} | {rm / pu:.2f}× |")

print()
print("| growth, 16,384 → 32,767 entries | format | walk | `loginitems list` | remove 2 of n |")
print("|---|---|---:|---:|---:|")
for fmt in FORMATS:
    a, b = growth[(16384, fmt)], growth[(32767, fmt)]
    print(f"| ×{32767 / 16384:.2f} entries | {fmt} | ×{b[0] / a[0]:.2f} | ×{b[1] / a[1]:.2f} | ×{b[2] / a[2]:.2f} |")

if os.environ.get("DISPLAY"):
    mapwait = os.path.join(build, "bench", "mapwait")
    app = os.path.join(build, "LoginNotice.app", "Contents", "MacOS", "LoginNotice")
    empty = tempfile.mkdtemp(prefix="loginnotice-bench-")
    aenv = dict(os.environ, XDG_CONFIG_HOME=empty, XDG_CONFIG_DIRS=empty + "/etc")
    figures = {}
    for name, cmd in [("LoginNotice", [app]), ("bare GTK 3 dialog", [os.path.join(build, "bench", "bare_dialog")]),
                      ("zenity --warning", ["zenity", "--warning", "--text=This notice appears once."])]:
        # A desktop session has a session bus, which the application registers
        # on; without one GDBus first tries to launch one.
        out = run(["dbus-run-session", "--", mapwait, "15"] + cmd, env=aenv)
        # The session's services may print to the same output; keep the figures.
        times = [float(x) for x in out.split() if x.replace(".", "", 1).isdigit()]
        figures[name] = statistics.median(times[2:])  # the first runs warm the caches
    shutil.rmtree(empty)
    print()
    print("| window mapped after start | median (ms) | LoginNotice ÷ this |")
    print("|---|---:|---:|")
    for name, ms in figures.items():
        print(f"| {name} | {ms:.1f} | {figures['LoginNotice'] / ms:.2f}× |")
    print()
    print(f"A bare GTK 3 dialog ÷ zenity: {figures['bare GTK 3 dialog'] / figures['zenity --warning']:.2f}×")
