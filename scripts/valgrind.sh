#!/usr/bin/env bash
# Runs the tests of the stand-in's values and preferences service and of the
# store under valgrind memcheck: no memory error and no leak (definite,
# indirect or possible) may be reported. Builds them without zombie mode,
# which keeps released objects on purpose (build-valgrind/).
# Extra arguments go to each test program, e.g.
# --gtest_filter=WriteTest.*. By default the cases that only build and
# refuse files at the size limits, and the 32,767-entry lists, are left out:
# under memcheck they take minutes and check nothing about memory that the
# sanitizer run, which runs them whole, does not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-valgrind
(cd "$root" && cmake --preset valgrind >/dev/null && cmake --build --preset valgrind -j"$(nproc)")
for program in platform/CoreFoundation/corefoundation_tests loginitems/store_tests; do
  valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
    --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
    --track-origins=yes --suppressions="$root/scripts/valgrind.supp" \
    "$build/tests/$program" "${@:---gtest_filter=-*/PastTheFileSize:*/XmlOf4100000Values:*LongList*:HostileTest.TooManyValuesAreRefused}"
done
