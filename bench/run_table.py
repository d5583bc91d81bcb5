#!/usr/bin/env python3
"""Build the benchmarks in Release, run them, and print the table of each operation against its
floor: time, floor, ratio, target and whether the target is met, then the per-byte costs, the
peak heap of one call, the thread scaling and the pad sources.

    python3 bench/run_table.py                 # the full run, a few minutes
    python3 bench/run_table.py --markdown out.md

Each operation is timed call by call alternately with each of its floors, so that a slow
moment of a shared machine falls on both alike; the ratio is that of their means within a
repetition. Times, floors and ratios are medians over repetitions, which are interleaved at
random. Unmet targets are reported, never an error.
"""

import argparse
import json
import os
import platform
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

OPERATIONS = [
    "generateRandomAESKeyString", "generateSalt", "computeClientHash", "computeLoginBearerToken",
    "otpEncode", "otpDecode", "encodeSeed", "encodeSeedKeyed", "decodeSeed", "decodeSeedKeyed",
]
SHOWN_AS = {"encodeSeedKeyed": "encodeSeed (keyed)", "decodeSeedKeyed": "decodeSeed (keyed)"}
MIB = 1 << 20


def ratio_target(op, size):
    if op == "computeClientHash":
        return 1.5
    if op == "otpEncode" and size == 32:
        return 1.2
    if op in ("otpEncode", "otpDecode", "encodeSeed", "encodeSeedKeyed", "decodeSeed",
              "decodeSeedKeyed") and size == MIB:
        return 1.3
    return None


LINEAR_OPS = ["otpDecode", "decodeSeed", "decodeSeedKeyed", "encodeSeed", "encodeSeedKeyed",
              "otpEncode"]
LINEAR_TARGETED = {"otpDecode", "decodeSeed", "decodeSeedKeyed", "encodeSeed", "encodeSeedKeyed"}
HEAP_TARGETED = {"otpEncode", "otpDecode"}


def size_text(n):
    if n >= MIB and n % MIB == 0:
        return f"{n // MIB} MiB"
    if n >= 1024 and n % 1024 == 0:
        return f"{n // 1024} KiB"
    return f"{n} B"


def time_text(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} µs"
    return f"{ns:.0f} ns"


def bytes_text(n):
    if n >= MIB:
        return f"{n / MIB:.2f} MiB"
    if n >= 1024:
        return f"{n / 1024:.1f} KiB"
    return f"{n:.0f} B"


def verdict(ok):
    return "—" if ok is None else ("yes" if ok else "**no**")


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" for _ in header) + "|"]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(lines)


def build(build_dir):
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                    "-DQUORVANE_BUILD_BENCHMARKS=ON", "-DQUORVANE_BUILD_TESTS=OFF",
                    "-DQUORVANE_BUILD_EXAMPLES=OFF", "-DQUORVANE_INSTALL=OFF",
                    "-DQUORVANE_BUILD_TOOLS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    jobs = str(min(4, os.cpu_count() or 1))
    subprocess.run(["cmake", "--build", str(build_dir), "--target", "quorvane_bench", "-j", jobs],
                   check=True, stdout=subprocess.DEVNULL)


def run(build_dir, out, repetitions, min_time, extra):
    binary = build_dir / "bench" / "quorvane_bench"
    cmd = [str(binary), f"--benchmark_out={out}", "--benchmark_out_format=json",
           f"--benchmark_repetitions={repetitions}", f"--benchmark_min_time={min_time}",
           "--benchmark_enable_random_interleaving=true", "--benchmark_format=console",
           "--benchmark_report_aggregates_only=true"] + extra
    print(f"running {binary.name}: {repetitions} interleaved repetitions...", file=sys.stderr)
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def load(path):
    """Median entries by run name, with one repetition taken as its own median."""
    data = json.loads(Path(path).read_text())
    medians, singles = {}, {}
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[name] = b
        else:
            singles.setdefault(name, b)
    singles.update(medians)
    return singles, data.get("context", {})


def ns(entry):
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[entry.get("time_unit", "ns")]
    return entry["real_time"] * scale


def collect(results):
    ops, floors, fills, threads = {}, {}, {}, {}
    for name, entry in results.items():
        if m := re.fullmatch(r"op:(\w+)/(\d+)(?:/manual_time)?", name):
            ops[(m[1], int(m[2]))] = entry
            floors[(m[1], int(m[2]))] = {key[len("floor:"):]: value for key, value in entry.items()
                                         if key.startswith("floor:")}
        elif m := re.fullmatch(r"fill:([\w-]+)/(\d+)", name):
            fills.setdefault(int(m[2]), {})[m[1]] = ns(entry)
        elif m := re.fullmatch(r"threads:(\w+)/(\d+)/real_time/threads:(\d+)", name):
            threads.setdefault(m[1], {})[int(m[3])] = entry.get("items_per_second", 0.0)
    return ops, floors, fills, threads


def machine():
    model = platform.processor() or platform.machine()
    try:
        for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
            if line.startswith("Model name:"):
                model = line.split(":", 1)[1].strip()
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} logical CPUs, {platform.system()} {platform.release()}"


def report(results, context):
    ops, floors, fills, threads = collect(results)
    out = [f"Machine: {machine()}. Quorvane in Release; the Google Benchmark library "
           f"reports a {context.get('library_build_type', '?')} build (Debian's package), which "
           f"affects operations and floors alike.", ""]

    rows, unmet = [], []
    for op in OPERATIONS:
        for (name, size) in sorted(k for k in ops if k[0] == op):
            t = ns(ops[(name, size)])
            variants = floors.get((name, size), {})
            if not variants:
                continue
            best = min(variants, key=variants.get)
            f = ops[(name, size)].get("floor_ns", variants[best])
            r = ops[(name, size)].get("ratio", t / f)
            target = ratio_target(op, size)
            ok = None if target is None else r <= target
            if ok is False:
                unmet.append(f"{SHOWN_AS.get(op, op)} {size_text(size)}: ratio {r:.2f} > {target}")
            rows.append([SHOWN_AS.get(op, op), size_text(size), time_text(t),
                         f"{time_text(f)} ({best})", f"{r:.2f}",
                         "—" if target is None else f"≤ {target}", verdict(ok)])
    out += ["### Operations against their floors", "",
            "Size: the text (envelopes) or the password (seeds, with a 20-character e-mail); "
            "the client hash hashes a 20-character e-mail, a 12-character password and a "
            "64-character salt. Floor: the fastest of the raw-primitive variants (named), timed "
            "alternately with the operation, call by call.", "",
            table(["operation", "size", "time", "floor (fastest variant)", "ratio", "target",
                   "met?"], rows), ""]

    rows = []
    for op in LINEAR_OPS:
        per, floor_per = {}, {}
        for (name, size), e in ops.items():
            if name != op or not 4096 <= size <= 16 * MIB:
                continue
            given = max(1.0, e.get("input_bytes", 0.0))
            per[size] = ns(e) / given
            if floors.get((name, size)):
                floor_per[size] = min(floors[(name, size)].values()) / given
        if not per:
            continue
        spread = max(per.values()) / min(per.values())
        floor_spread = max(floor_per.values()) / min(floor_per.values()) if floor_per else 0.0
        targeted = op in LINEAR_TARGETED
        ok = spread <= 1.5 if targeted else None
        if ok is False:
            unmet.append(f"{SHOWN_AS.get(op, op)} per-byte spread {spread:.2f} > 1.5 "
                         f"(its floor's: {floor_spread:.2f})")
        rows.append([SHOWN_AS.get(op, op)] +
                    [f"{per[s]:.2f}" if s in per else "—" for s in (4096, 65536, MIB, 16 * MIB)] +
                    [f"{spread:.2f}", f"{floor_spread:.2f}", "≤ 1.5" if targeted else "—",
                     verdict(ok)])
    out += ["### Per-byte cost from 4 KiB to 16 MiB (ns per input byte)", "",
            "Input: every argument's bytes. The floor's spread, from the same run, shows how "
            "much of a step the primitives and the result's allocation take by themselves.", "",
            table(["operation", "4 KiB", "64 KiB", "1 MiB", "16 MiB", "max / min",
                   "floor's max / min", "target", "met?"], rows), ""]

    rows = []
    for op in OPERATIONS:
        for (name, size) in sorted(k for k in ops if k[0] == op):
            e = ops[(name, size)]
            peak, given = e.get("peak_heap", 0.0), e.get("input_bytes", 0.0)
            if op not in ("otpEncode", "otpDecode", "encodeSeed", "encodeSeedKeyed", "decodeSeed",
                          "decodeSeedKeyed") or given <= 0:
                continue
            r = peak / given
            targeted = op in HEAP_TARGETED
            ok = r <= 5 if targeted else None
            if ok is False:
                unmet.append(f"{op} {size_text(size)}: peak heap {r:.2f} x input > 5")
            rows.append([SHOWN_AS.get(op, op), size_text(size), bytes_text(given),
                         bytes_text(peak), f"{r:.2f}", "≤ 5" if targeted else "—", verdict(ok)])
    out += ["### Peak heap of one call", "",
            "Counted by the benchmark's replacement of operator new and delete (usable size of "
            "each block); input: every argument's bytes.", "",
            table(["operation", "size", "input", "peak heap", "peak / input", "target", "met?"],
                  rows), ""]

    rows = []
    for op, by_threads in sorted(threads.items()):
        base = by_threads.get(1)
        for t in sorted(by_threads):
            speedup = by_threads[t] / base if base else 0.0
            targeted = op == "computeClientHash" and t == 8
            ok = speedup >= 6 if targeted else None
            if ok is False:
                unmet.append(f"{op} at 8 threads: speed-up {speedup:.2f} < 6")
            rows.append([op, t, f"{by_threads[t] / 1e6:.3f} M/s", f"{speedup:.2f}",
                         "≥ 6" if targeted else "—", verdict(ok)])
    out += ["### Thread scaling (calls per second over all threads)", "",
            table(["operation", "threads", "throughput", "speed-up", "target", "met?"], rows), ""]

    rows = []
    for size in sorted(fills):
        by = fills[size]
        best = min(by, key=by.get)
        rows.append([size_text(size)] + [time_text(by[s]) if s in by else "—" for s in
                                         ("getrandom", "RAND_bytes", "RAND_priv_bytes",
                                          "aes-256-ctr")] + [best])
    out += ["### Secure fills for the pad", "",
            table(["size", "getrandom", "RAND_bytes", "RAND_priv_bytes", "AES-256-CTR keystream",
                   "fastest"], rows), ""]

    out += ["### Targets not met", ""] + ([f"- {u}" for u in unmet] or ["- none"])
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", type=Path, default=ROOT / "build" / "bench")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--min-time", type=float, default=0.1,
                        help="seconds per repetition of each benchmark")
    parser.add_argument("--no-build", action="store_true", help="use the binary as built")
    parser.add_argument("--results", type=Path, help="print the table of an earlier JSON run")
    parser.add_argument("--markdown", type=Path, help="also write the table to this file")
    parser.add_argument("benchmark_args", nargs="*", help="passed on, e.g. --benchmark_filter=")
    args = parser.parse_args()

    results_path = args.results
    if results_path is None:
        if not args.no_build:
            build(args.build_dir)
        results_path = args.build_dir / "bench_results.json"
        run(args.build_dir, results_path, args.repetitions, args.min_time, args.benchmark_args)
    text = report(*load(results_path))
    print(text)
    if args.markdown:
        args.markdown.write_text(text)


if __name__ == "__main__":
    main()
