#!/usr/bin/env bash
# Build the benchmarks in Release and run each of them once for a moment, through the table
# script, so that both keep working. A smoke check only: nothing here is timed or compared.
set -euo pipefail
python3 bench/run_table.py --build-dir build/ci-bench --repetitions 1 --min-time 0.001
