#!/usr/bin/env bash
# The main job, for now a short demonstration through the store.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
XDG_CONFIG_HOME=$demo/home XDG_CONFIG_DIRS=$demo/etc "$root/build/loginitems-demo"
