#!/usr/bin/env bash
# Installs, on Debian 12 as root, what is missing of: debian/control's
# Build-Depends (apt-get build-dep), without the test suite's, marked
# <!nocheck>, when the first argument is --nocheck; and the packages in the
# lists given (one a line with why it is needed, e.g. packages.txt). When
# nothing is missing it asks no mirror.
#   install-deps.sh [--nocheck] [LIST...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
profile=()
if [[ ${1:-} == --nocheck ]]; then
  profile=(-P nocheck)
  shift
fi
# dpkg-dev reads the Build-Depends (dpkg-checkbuilddeps) and apt-get build-dep needs it.
wanted=(dpkg-dev)
for list in "$@"; do
  while read -r pkg _; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    wanted+=("$pkg")
  done <"$list"
done
missing=()
for pkg in "${wanted[@]}"; do
  [[ "$(dpkg-query -W -f '${db:Status-Abbrev}' "$pkg" 2>/dev/null)" == ii* ]] || missing+=("$pkg")
done
builddeps() { dpkg-checkbuilddeps "${profile[@]}" "$root/debian/control" >/dev/null 2>&1; }
if ((${#missing[@]} == 0)) && builddeps; then
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
if ! builddeps; then
  echo "installing the build dependencies in debian/control${profile:+ (build profile ${profile[1]})}"
  apt-get build-dep -y -qq --no-install-recommends "${profile[@]}" "$root" >/dev/null
fi
