#!/usr/bin/env python3
"""Starting login items against dex, the XDG autostart runner, side by side
in one hyperfine run: 10 desktop entries (Exec=/bin/true) listed in the
login-item list for loginwindow, and the same 10 in the autostart folder
for `dex -a`. Then `loginitems count` and `list` of 10 entries, against an
earlier build's command when one is given.

    launch.py BUILD_DIR DATA_DIR [--baseline OLD_LOGINITEMS]

Prints a Markdown table (mean and standard deviation in ms, and the ratio)."""
import argparse
import json
import os
import plistlib
import shutil
import subprocess
import tempfile

parser = argparse.ArgumentParser()
parser.add_argument("build")
parser.add_argument("data")
parser.add_argument("--baseline", help="an earlier build's loginitems, for count and list")
args = parser.parse_args()
build = os.path.abspath(args.build)
loginitems = os.path.join(build, "tools", "loginitems")
loginwindow = os.path.join(build, "libexec", "loginitems", "loginwindow")
os.makedirs(args.data, exist_ok=True)

root = tempfile.mkdtemp(prefix="launch-bench-")
home, system = os.path.join(root, "home"), os.path.join(root, "etc")
autostart = os.path.join(home, "autostart")
for folder in (autostart, os.path.join(home, "preferences"), system):
    os.makedirs(folder, mode=0o700)
entries = []
for i in range(10):
    path = os.path.join(autostart, "item%d.desktop" % i)
    with open(path, "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Item %d\nExec=/bin/true\n" % i)
    entries.append({"Path": path, "Hide": False})
with open(os.path.join(home, "preferences", "loginwindow.plist"), "wb") as f:
    plistlib.dump({"AutoLaunchedApplicationDictionary": entries}, f)
# Only these entries: no system autostart folder for dex, no all-users list
# for us, and no display (Hide is not asked for here).
env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_CONFIG_DIRS=system, HOME=root, XDG_CURRENT_DESKTOP="Bench")
env.pop("DISPLAY", None)


def compare(name, commands):
    """Runs the commands in one hyperfine run; their means and deviations."""
    out = os.path.join(args.data, "hf-%s.json" % name)
    subprocess.run(["hyperfine", "--warmup", "3", "--min-runs", "30", "--style", "none", "-N",
                    "--export-json", out] + commands, check=True, capture_output=True, env=env)
    return [(r["mean"] * 1000, r["stddev"] * 1000) for r in json.load(open(out))["results"]]


rows = []
starters = [("`loginwindow`", loginwindow), ("`loginitems launch`", "%s launch" % loginitems)]
if args.baseline:
    starters.append(("`loginitems launch` before", "%s launch" % args.baseline))
results = compare("launch-10", [command for _, command in starters] + ["dex -a"])
dex, dex_sd = results[-1]
for (name, _), (ms, sd) in zip(starters, results):
    rows.append(("start 10 desktop entries: " + name, ms, sd, "dex -a", dex, dex_sd))
if args.baseline:
    for command in ("count", "list"):
        (new, new_sd), (old, old_sd) = compare(command + "-10", ["%s %s" % (loginitems, command),
                                                                 "%s %s" % (args.baseline, command)])
        rows.append(("`loginitems %s`, 10 entries" % command, new, new_sd, "before", old, old_sd))

print("| what | ms | against | ms | ratio |")
print("|---|---:|---|---:|---:|")
for what, ms, sd, peer, peer_ms, peer_sd in rows:
    print("| %s | %.2f ± %.2f | %s | %.2f ± %.2f | **%.2f×** |" % (what, ms, sd, peer, peer_ms, peer_sd, ms / peer_ms))
shutil.rmtree(root, True)
