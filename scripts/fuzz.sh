#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for
# the given number of seconds (default 60), side by side, starting from the
# seed corpus in fuzz/corpus/. Prints executions and
# crashes per target; exits non-zero when any target found a crash, a hang
# or a broken invariant. Crash inputs are kept in build-fuzz/artifacts/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$root/build-fuzz
(cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j"$(nproc)")

mkdir -p "$build/artifacts"
declare -A seeds=([domain_file_fuzzer]=domain [strings_file_fuzzer]=strings [desktop_entry_fuzzer]=desktop
                 [nib_text_fuzzer]=nib)
pids=()
for target in "${!seeds[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  # The grown corpus goes first, so the seeds in the repository stay as they are.
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" "$corpus" "$root/fuzz/corpus/${seeds[$target]}" \
    >"$build/$target.log" 2>&1 &
  pids+=("$!:$target")
done
status=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*} target=${entry#*:}
  if wait "$pid"; then result=ok; else result=FAILED; status=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$target.log" | grep -o '[0-9]*$' || echo "?")
  crashes=$(find "$build/artifacts" -name "$target-*" | wc -l)
  echo "$target: ${seconds}s, $runs executions, $crashes crash inputs, $result"
  [[ $result == ok ]] || tail -n 40 "$build/$target.log"
done
exit $status
