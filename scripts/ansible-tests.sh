#!/usr/bin/env bash
# Installs what is missing, builds the test build (build-test/) and runs the
# Ansible collection's tests only: the package, the modules' arguments, and
# the playbooks against three hosts on this machine (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh scripts/packages.txt
(cmake --preset test >/dev/null && cmake --build --preset test -j"$(nproc)")
ctest --preset test -R '^ansible_' --output-on-failure
