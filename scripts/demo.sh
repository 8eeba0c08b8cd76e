#!/usr/bin/env bash
# The main job: builds LoginNotice.app, puts it twice into a temporary demo
# login-item list among other entries, runs it for real, and shows the list
# before and after. On a desktop the alert appears for you to confirm (in a
# Wayland session natively on Wayland, where it asks for attention through
# the compositor); without a display it runs on a private X display (Xvfb),
# saves a screenshot of the alert and confirms it with a key press.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd -P)
# Only what the demo runs: no test suite to build, none of its packages.
bash "$root/scripts/install-deps.sh" --nocheck "$root/scripts/demo-packages.txt"
(cd "$root" && cmake --preset default >/dev/null && cmake --build --preset demo -j"$(nproc)")
build=$root/build
# The bundle finds itself by its real path; list it under the same one.
bundle=$(realpath "$build/LoginNotice.app")
executable=$bundle/Contents/MacOS/LoginNotice
tool=$build/tools/loginitems

# A demo list of our own, so the real login items are never touched.
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
export XDG_CONFIG_HOME=$demo/home XDG_CONFIG_DIRS=$demo/etc
for path in /Applications/Mail.app "$bundle" /opt/Notes.app "$bundle"; do
  "$tool" add "$path" >/dev/null
done

echo "== The demo login-item list before:"
"$tool" list
echo

status=0
if [[ -n "${WAYLAND_DISPLAY:-}" ]]; then
  echo "== Starting LoginNotice on Wayland ($WAYLAND_DISPLAY): confirm its alert with Return, Enter or OK."
  GDK_BACKEND=wayland "$executable" || status=$?
elif [[ -n "${DISPLAY:-}" ]]; then
  echo "== Starting LoginNotice on X11 ($DISPLAY): confirm its alert with Return, Enter or OK."
  "$executable" || status=$?
else
  echo "== No display here: running LoginNotice on a private X display."
  python3 "$root/scripts/run-alert-headless.py" "$executable" "$build/alert.png" || status=$?
fi
echo "== LoginNotice exited with status $status."
echo

echo "== The demo login-item list after (its own entries are gone):"
"$tool" list
exit "$status"
