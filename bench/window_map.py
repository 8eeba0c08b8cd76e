#!/usr/bin/env python3
"""The Login Items window showing 100 items against a bare GTK 3 window with
a GtkListBox of 100 rows: the time from start until each maps its window
(mapwait), runs interleaved, and the ratio of the medians. The 100 items are
a mix the planner decides for real: bundles with a name and an icon,
desktop entries (one in four with a TryExec not installed), scripts, a
file that is not executable and missing paths, in temporary XDG folders.

    window_map.py BUILD [RUNS]     (needs DISPLAY)
"""
import os
import plistlib
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import zlib

build = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 21
mapwait = os.path.join(build, "bench", "mapwait")
window = os.path.join(build, "loginitemswindow", "loginitems-window")
bare = os.path.join(build, "bench", "bare_listbox")


def png(size=32):
    """A plain square PNG, as a bundle's icon."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + b"\x30\x60\xc0\xff" * size for _ in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def items(root):
    out = []
    for i in range(100):
        kind = i % 5
        if kind == 0:
            bundle = os.path.join(root, f"App{i:03d}.app")
            os.makedirs(os.path.join(bundle, "Contents", "MacOS"))
            os.makedirs(os.path.join(bundle, "Contents", "Resources"))
            with open(os.path.join(bundle, "Contents", "Info.plist"), "wb") as f:
                plistlib.dump({"CFBundleExecutable": "app", "CFBundleName": f"Application {i}",
                               "CFBundleIconFile": "icon.png", "CFBundleIdentifier": f"org.example.app{i}"}, f)
            with open(os.path.join(bundle, "Contents", "Resources", "icon.png"), "wb") as f:
                f.write(png())
            program = os.path.join(bundle, "Contents", "MacOS", "app")
            with open(program, "w") as f:
                f.write("#!/bin/sh\nexit 0\n")
            os.chmod(program, 0o755)
            out.append(bundle)
        elif kind == 1:
            entry = os.path.join(root, f"entry{i:03d}.desktop")
            tryexec = "TryExec=/nonexistent/tool\n" if i % 4 == 1 else ""
            with open(entry, "w") as f:
                f.write(f"[Desktop Entry]\nType=Application\nName=Entry {i}\nIcon=utilities-terminal\n"
                        f"Exec=/bin/true\n{tryexec}")
            out.append(entry)
        elif kind == 2:
            script = os.path.join(root, f"script{i:03d}")
            with open(script, "w") as f:
                f.write("#!/bin/sh\nexit 0\n")
            os.chmod(script, 0o755 if i % 10 != 2 else 0o644)
            out.append(script)
        elif kind == 3:
            out.append(os.path.join(root, f"missing{i:03d}.app"))
        else:
            out.append("/usr/bin/env")  # listed again and again: an earlier listing starts it
    return out


def median_ms(command, env):
    out = subprocess.run([mapwait, "1"] + command, env=env, capture_output=True, text=True, check=True).stdout
    return float(out.split()[-1])


root = tempfile.mkdtemp(prefix="loginitems-window-bench-")
try:
    home, etc, work = (os.path.join(root, name) for name in ("home", "etc", "work"))
    for folder in (home, etc, work):
        os.makedirs(folder)
    os.makedirs(os.path.join(home, "preferences"))
    with open(os.path.join(home, "preferences", "loginwindow.plist"), "wb") as f:
        plistlib.dump({"AutoLaunchedApplicationDictionary": [{"Hide": i % 3 == 0, "Path": p}
                                                              for i, p in enumerate(items(work))]}, f)
    env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_CONFIG_DIRS=etc, LOGINITEMS_WINDOW_ALLOW_ROOT="1",
               NO_AT_BRIDGE="1")
    times = {"window": [], "bare": []}
    for run in range(runs):
        # Interleaved, so that a slower moment of the machine hits both.
        for name, command in (("window", [window]), ("bare", [bare])):
            times[name].append(median_ms(command, env))
    window_ms, bare_ms = (statistics.median(times[name][2:]) for name in ("window", "bare"))
    print()
    print("| window mapped after start, 100 items | median (ms) |")
    print("|---|---:|")
    print(f"| Login Items window | {window_ms:.1f} |")
    print(f"| bare GtkListBox window, 100 rows | {bare_ms:.1f} |")
    print(f"| ratio | {window_ms / bare_ms:.2f}× |")
finally:
    shutil.rmtree(root)
