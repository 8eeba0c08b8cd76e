#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehavior-
# Sanitizer (build-asan/, or $ASAN_BUILD_DIR) and runs it. Any report fails
# the run: the sanitizers abort on the first error, and LeakSanitizer fails
# a test that leaks.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ASAN_BUILD_DIR:-$root/build-asan}
# Zombie mode keeps released objects on purpose; the sanitizers need them freed.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLOGINNOTICE_WERROR=ON \
  -DLOGINNOTICE_SANITIZE=ON -DLOGINNOTICE_CF_ZOMBIES=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest --output-on-failure -j"$(nproc)"
