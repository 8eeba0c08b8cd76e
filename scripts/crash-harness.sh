#!/usr/bin/env bash
# Builds the crash harness (build-rel/, or $REL_BUILD_DIR) and kills that many
# writers with SIGKILL (default 1000), checking the list after every kill.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kills=${1:-1000}
build=${REL_BUILD_DIR:-$root/build-rel}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLOGINNOTICE_APP=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target crash_harness
"$build/tests/reliability/crash_harness" --kills "$kills"
