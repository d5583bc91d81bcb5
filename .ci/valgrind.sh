#!/usr/bin/env bash
# Every test program of the dev build under valgrind's memcheck: any invalid access, use of
# uninitialised memory or leak fails. Not a CI step (about six minutes, most of it the bad-input
# table's MiB texts); run it by hand: bash .ci/valgrind.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
# Valgrind runs one thread at a time, so the load test needs far fewer iterations here.
export QUORVANE_STRESS_ITERATIONS="${QUORVANE_STRESS_ITERATIONS:-100}"
status=0
for program in $(find build/dev/tests -type f -executable -name 'quorvane_*test*' | sort); do
  echo "== ${program}"
  valgrind --tool=memcheck --error-exitcode=1 --leak-check=full -q \
    "$program" >"${program}.valgrind.log" 2>&1 || { status=1; tail -n 40 "${program}.valgrind.log"; }
  tail -n 1 "${program}.valgrind.log"
done
exit "$status"
