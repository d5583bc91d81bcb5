#!/usr/bin/env python3
"""Set a benchmark run against the stored baseline: each row's time then and now and the change.

    python3 bench/run_table.py && python3 bench/compare.py    # this commit against the baseline
    python3 bench/compare.py --update                          # the run becomes the baseline

The run is build/bench/bench_results.json (run_table.py's), or RESULTS. The baseline,
bench/baseline.json, holds one figure per row (nanoseconds per call, the thread rows' per call
over all threads), the commit and the machine it was measured on: a change measured on another
machine says little. A change within the run-to-run noise of a shared machine (up to about 30%
for the short calls, docs/performance.md) is no change; rerun a row alone before trusting one.
"""

import argparse
import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import run_table  # noqa: E402

BASELINE = run_table.ROOT / "bench" / "baseline.json"


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("results", type=Path, nargs="?",
                        default=run_table.ROOT / "build" / "bench" / "bench_results.json")
    parser.add_argument("--baseline", type=Path, default=BASELINE)
    parser.add_argument("--update", action="store_true", help="store the run as the baseline")
    args = parser.parse_args()

    results, context = run_table.load(args.results)
    now, measured = run_table.rows(results), context.get("commit", "unknown")
    if args.update:
        stored = {"commit": measured, "machine": run_table.machine(), "rows": now}
        args.baseline.write_text(json.dumps(stored, indent=1, sort_keys=True) + "\n")
        print(f"{args.baseline}: {len(now)} rows of {stored['commit']}")
        return
    stored = json.loads(args.baseline.read_text())
    if stored.get("machine") != run_table.machine():
        print(f"note: the baseline was measured on another machine: {stored.get('machine')}")
    print(f"baseline: {stored.get('commit')}; run: {measured}")
    then = stored["rows"]
    width = max(len(name) for name in then.keys() | now.keys())
    for name in sorted(then.keys() | now.keys()):
        if name not in now or name not in then:
            side = "baseline only" if name in then else "new"
            print(f"{name:<{width}}  {side}")
            continue
        change = (now[name] / then[name] - 1) * 100
        print(f"{name:<{width}}  {run_table.time_text(then[name]):>10} -> "
              f"{run_table.time_text(now[name]):>10}  {change:+6.1f}%")


if __name__ == "__main__":
    main()
