#!/usr/bin/env bash
# Installs what is missing, builds the strict test build (build-test/) and
# runs every test.
#   --build-only  stops after the build: CI runs the suite inside the
#                 package build instead (scripts/package-test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
run_tests=1
case "${1-}" in
  "") ;;
  --build-only) run_tests=0 ;;
  *) echo "usage: scripts/test.sh [--build-only]" >&2; exit 2 ;;
esac
bash scripts/install-deps.sh scripts/packages.txt
(cmake --preset test >/dev/null && cmake --build --preset test -j"$(nproc)")
if [[ $run_tests -eq 1 ]]; then
  ctest --preset test -j"$(nproc)"
fi
