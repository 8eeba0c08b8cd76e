#!/usr/bin/env bash
# Builds the crash harness (build-rel/) and kills that many writers with
# SIGKILL (default 1000), checking the list after every kill.
set -euo pipefail
kills=${1:-1000}
cd "$(dirname "$0")/.."
(cmake --preset rel >/dev/null && cmake --build --preset rel -j"$(nproc)")
build-rel/tests/reliability/crash_harness --kills "$kills"
