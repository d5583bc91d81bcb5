#!/usr/bin/env bash
# Times `quorvane otp decode` on a 32 MiB envelope against the library call alone
# (open_floor: one read, one otpDecode, one write), five runs each after a warm-up, and prints
# the median wall time of each. It builds both in Release in build/bench-command first.
#   bash bench/command/time_open.sh     # half a minute
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/bench-command
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_BENCHMARKS=ON \
  -DQUORVANE_BUILD_TOOLS=ON -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target quorvane_tool quorvane_open_floor >/dev/null
tool=$build/tools/quorvane/quorvane
floor=$build/bench/quorvane_open_floor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((12 << 20)) /dev/zero | tr '\0' 'q' | "$tool" otp encode >"$work/envelope"
echo "envelope: $(stat -c %s "$work/envelope") bytes"

# median_seconds COMMAND... runs the command six times on the envelope, the first a warm-up.
median_seconds() {
  local runs=() start
  for i in 0 1 2 3 4 5; do
    start=$(date +%s%N)
    "$@" <"$work/envelope" >/dev/null
    ((i > 0)) && runs+=($(($(date +%s%N) - start)))
  done
  printf '%s\n' "${runs[@]}" | sort -n | sed -n 3p | awk '{printf "%.3f s\n", $1 / 1e9}'
}
echo "quorvane otp decode: $(median_seconds "$tool" otp decode)"
echo "library call alone:  $(median_seconds "$floor")"
