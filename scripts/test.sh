#!/usr/bin/env bash
# Installs what is missing, builds the strict test build and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
export BUILD_DIR=${BUILD_DIR:-$root/build-test}
bash "$root/scripts/build.sh" -DLOGINNOTICE_WERROR=ON -DLOGINNOTICE_CF_ZOMBIES=ON
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)"
