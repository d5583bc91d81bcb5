#!/usr/bin/env bash
# Build the benchmarks in Release (warnings as errors) and run each of them once for a moment,
# through the table script and the baseline comparison, so that all three keep working. A smoke
# check only: nothing here is timed or compared against a target, and the table goes to the
# build tree, not bench/README.md. The 64 MiB sizes are left out: they take longer to run once
# than everything else together.
set -euo pipefail
cmake -S . -B build/ci-bench -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
python3 bench/run_table.py --build-dir build/ci-bench --repetitions 1 --min-time 0.001 \
  --markdown build/ci-bench/table.md -- '--benchmark_filter=-/67108864' >/dev/null
python3 bench/compare.py build/ci-bench/bench_results.json >/dev/null
