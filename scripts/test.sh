#!/usr/bin/env bash
# Installs what is missing, builds the strict test build (build-test/) and
# runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt
(cmake --preset test >/dev/null && cmake --build --preset test -j"$(nproc)")
ctest --preset test -j"$(nproc)"
