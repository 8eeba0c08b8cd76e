#!/usr/bin/env bash
# Builds the Release benchmarks and prints the table of figures against the
# peers (plistutil, python3's plistlib, a bare GTK 3 dialog, zenity). Starts
# Xvfb for the window figures when there is no display; the notice against
# the bare dialog runs in servers of its own (X11 and sway).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" "$root/scripts/bench-packages.txt"
(cd "$root" && cmake --preset bench && cmake --build --preset bench -j"$(nproc)") >/dev/null
BUILD_DIR=$root/build-bench
data=${BENCH_DATA:-$BUILD_DIR/bench-data}
mkdir -p "$data"
# Starting login items against dex -a; LOGINITEMS_BASELINE names an earlier
# build's loginitems to compare count and list with.
python3 "$root/bench/launch.py" "$BUILD_DIR" "$data" ${LOGINITEMS_BASELINE:+--baseline "$LOGINITEMS_BASELINE"}
# 1,000 paths added in one command against one.
python3 "$root/bench/add_many.py" "$BUILD_DIR" "$data"
"$BUILD_DIR/bench/spawn_cost"
# status over 1,000 users (made with useradd, removed after) against the loop
# of dry runs the walkthrough used to give; making users needs root.
if [[ $EUID -eq 0 ]]; then
  python3 "$root/bench/status_users.py" "$BUILD_DIR"
fi
# The notice's window on screen against a bare GTK 3 dialog, under X11 (Xvfb
# and openbox) and under a headless sway, each in a server of its own;
# NOTICE_BASELINE names an earlier build's LoginNotice program to run alongside.
for server in x11 sway; do
  python3 "$root/bench/mapratio.py" "$BUILD_DIR" "$server" ${NOTICE_BASELINE:+--before "$NOTICE_BASELINE"}
done
if [[ -z "${DISPLAY:-}" ]]; then
  xvfb-run -a -s "-screen 0 1280x800x24" python3 "$root/bench/run.py" "$BUILD_DIR" "$data"
  # The Login Items window with 100 and 1,000 items against a bare
  # GtkListBox window, and its longest stall while 1,000 items change.
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- python3 "$root/bench/window_map.py" "$BUILD_DIR"
  xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- python3 "$root/bench/window_map.py" "$BUILD_DIR" 11 1000
  exec xvfb-run -a -s "-screen 0 1280x800x24" python3 "$root/bench/window_stall.py" "$BUILD_DIR"
fi
python3 "$root/bench/run.py" "$BUILD_DIR" "$data"
dbus-run-session -- python3 "$root/bench/window_map.py" "$BUILD_DIR"
dbus-run-session -- python3 "$root/bench/window_map.py" "$BUILD_DIR" 11 1000
python3 "$root/bench/window_stall.py" "$BUILD_DIR"
