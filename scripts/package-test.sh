#!/usr/bin/env bash
# The Debian packages end to end, as root on Debian 12: builds them from a
# clean copy of the tree as the README says (dpkg-buildpackage -us -uc -b,
# which runs the test suite in the build), checks them with
# lintian (errors and warnings fail), then installs, runs, reinstalls and
# purges them (tests/package/test_packages.py).
# It refuses to run where either package, an all-users login-item list or
# an autostart entry of its name is on the machine already: the purge would
# remove them.
#   DEB_BUILD_OPTIONS  "parallel=<cores>" unless set: the suite runs inside
#                      the build. "nocheck" skips it.
#   PACKAGE_OUT        a folder to keep the built packages in (optional)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export DEBIAN_FRONTEND=noninteractive

for pkg in loginitems loginnotice; do
  if [[ "$(dpkg-query -W -f '${db:Status-Abbrev}' "$pkg" 2>/dev/null)" =~ ^.[^n] ]]; then
    echo "package-test: $pkg is on this machine already and the test would purge it; purge it first (apt-get purge $pkg)" >&2
    exit 1
  fi
done
if compgen -G '/etc/xdg/preferences/ByHost/loginwindow.*.plist' >/dev/null; then
  echo "package-test: an all-users login-item list is in /etc/xdg/preferences/ByHost and the test's purge would remove it" >&2
  exit 1
fi

entry=/etc/xdg/autostart/loginitems-launch.desktop
if [[ -e "$entry" ]] && ! dpkg-query -S "$entry" >/dev/null 2>&1; then
  echo "package-test: $entry is there, from no package (an install from source?); the package would take it over and the purge remove it" >&2
  exit 1
fi

bash "$root/scripts/install-deps.sh" "$root/scripts/packages.txt"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# A clean checkout: the files git tracks or would add, no build folders.
mkdir "$work/src"
(cd "$root" && git ls-files -z --cached --others --exclude-standard) |
  while IFS= read -r -d '' file; do
    [[ -e "$root/$file" || -L "$root/$file" ]] && printf '%s\0' "$file"
  done | tar -C "$root" --null -T - -cf - | tar -C "$work/src" -xf -

echo "== build dependencies: apt-get build-dep"
apt-get build-dep -y -qq -o DPkg::Lock::Timeout=600 "$work/src" >/dev/null

export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS-parallel=$(nproc)}
echo "== dpkg-buildpackage -us -uc -b (DEB_BUILD_OPTIONS=$DEB_BUILD_OPTIONS)"
if ! (cd "$work/src" && dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1; then
  tail -n 60 "$work/build.log"
  exit 1
fi
debs=("$work"/loginitems_*.deb "$work"/loginnotice_*.deb)
ls -l "${debs[@]}" | awk '{print "built:", $5, $NF}'
if [[ -n "${PACKAGE_OUT:-}" ]]; then
  mkdir -p "$PACKAGE_OUT" && cp "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$PACKAGE_OUT"/
fi

# Run as nobody: lintian warns when run as root. Every tag is shown; errors
# and warnings fail.
echo "== lintian $(lintian --print-version)"
changes=("$work"/*.changes)
lint=(lintian --fail-on error,warning --display-info --pedantic --display-experimental "${changes[0]}")
if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null; then
  lint=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$work" "${lint[@]}")
fi
"${lint[@]}" | tee "$work/lintian.log"
[[ -s "$work/lintian.log" ]] || echo "lintian: no tags on $(basename "${changes[0]}") and the packages it lists"

echo "== installed: tests/package/test_packages.py"
PYTHONPATH="$root/tests" python3 "$root/tests/package/test_packages.py" "${debs[@]}"
