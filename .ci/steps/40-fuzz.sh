#!/usr/bin/env bash
# Every fuzz target for a bounded time under ASan+UBSan, from the committed seed corpus. Any
# crash, sanitizer report, failed property, leak or timeout fails the step; the input that
# caused it is left in build/fuzz/findings/.
set -euo pipefail
seconds="${QUORVANE_FUZZ_SECONDS:-20}"
cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

findings=build/fuzz/findings
mkdir -p "$findings"
# The targets are the programs fuzz/CMakeLists.txt builds: one for each fuzz/<target>.cpp.
for source in fuzz/*.cpp; do
  target="$(basename "$source" .cpp)"
  echo "-- fuzz_${target}: ${seconds} s"
  work="$(mktemp -d)"
  log="${findings}/${target}.log"
  # New inputs go to the scratch directory, so the committed corpus stays as it is.
  status=0
  build/fuzz/fuzz/fuzz_${target} -max_total_time="${seconds}" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="${findings}/${target}-" \
    "$work" "fuzz/corpus/${target}" >"$log" 2>&1 || status=$?
  rm -rf "$work"
  grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
  if [[ "$status" -ne 0 ]]; then
    tail -n 40 "$log"
    echo "fuzz_${target} found a failing input (exit ${status}); see ${findings}/"
    exit 1
  fi
done
