#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehavior-
# Sanitizer (build-asan/) and runs it. Any report fails the run: the
# sanitizers abort on the first error, and LeakSanitizer fails a test that
# leaks.
set -euo pipefail
cd "$(dirname "$0")/.."
(cmake --preset asan >/dev/null && cmake --build --preset asan -j"$(nproc)")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --preset asan -j"$(nproc)"
