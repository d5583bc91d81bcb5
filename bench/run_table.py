#!/usr/bin/env python3
"""Build the benchmarks in Release, run them, print the table of each operation against its
floor (time, floor, ratio, the codec's own ratio, target, whether it is met), then the per-byte
costs, the peak heap of one call, the codecs, the thread scaling and the pad sources, and write
it all to bench/README.md.

    python3 bench/run_table.py                 # the full run, about a quarter of an hour
    python3 bench/run_table.py --markdown FILE # write elsewhere (CI's smoke run does)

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
KIB = 1 << 10
HEAP_SLACK = 256 * KIB
FLOOR_SUSPECT = 0.95
CODEC_TARGET = 1.3
# The vector Base64 codec at the sizes of its own targets: at most half the table codec's time and
# three times that of memcpy of the same bytes.
CODEC_TARGET_SIZES = (KIB, 64 * KIB, MIB)
CODEC_TABLE_TARGET = 0.5
CODEC_MEMCPY_TARGET = 3.0
SPREAD_TARGET = 1.3
LINEAR_OPS = ["otpEncode", "otpDecode", "encodeSeed", "encodeSeedKeyed", "decodeSeed",
              "decodeSeedKeyed"]
ENCODING = {"generateRandomAESKeyString", "computeLoginBearerToken", "otpEncode", "encodeSeed",
            "encodeSeedKeyed"}
HEX = {"generateSalt", "computeClientHash"}


def ratio_target(size):
    """Small sizes (16 B to 1 KiB, which holds every fixed-size operation) and large ones."""
    if size <= KIB:
        return 1.2
    if MIB <= size <= 64 * MIB:
        return 1.1
    return None


def codec_ratio(codecs, op, size):
    """The library's own codec against the table codec, at the byte count the operation codes:
    hex of 32 bytes, or Base64 of about twice the text (the largest measured, if beyond)."""
    if op in HEX:
        return codecs.get(("hexEncode", 32))
    function = "base64Encode" if op in ENCODING else "base64Decode"
    want = 32 if op == "generateRandomAESKeyString" else (
        64 if op == "computeLoginBearerToken" else 2 * size)
    sizes = sorted(s for (f, s) in codecs if f == function)
    if not sizes:
        return None
    fitting = [s for s in sizes if s <= want] or sizes[:1]
    return codecs[(function, fitting[-1])]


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
    ops, floors, fills, threads, codecs, copies = {}, {}, {}, {}, {}, {}
    for name, entry in results.items():
        if m := re.fullmatch(r"codec:(\w+)/(\d+)(?:/manual_time)?", name):
            variants = {k[len("floor:"):]: v for k, v in entry.items() if k.startswith("floor:")}
            if "table" in variants and variants["table"] > 0:
                codecs[(m[1], int(m[2]))] = ns(entry) / variants["table"]
            if "memcpy" in variants and variants["memcpy"] > 0:
                copies[(m[1], int(m[2]))] = ns(entry) / variants["memcpy"]
        elif m := re.fullmatch(r"op:(\w+)/(\d+)(?:/manual_time)?", name):
            ops[(m[1], int(m[2]))] = entry
            floors[(m[1], int(m[2]))] = {key[len("floor:"):]: value for key, value in entry.items()
                                         if key.startswith("floor:")}
        elif m := re.fullmatch(r"fill:([\w-]+)/(\d+)", name):
            fills.setdefault(int(m[2]), {})[m[1]] = ns(entry)
        elif m := re.fullmatch(r"threads:(\w+)/(\d+)/real_time/threads:(\d+)", name):
            threads.setdefault(m[1], {})[int(m[3])] = entry.get("items_per_second", 0.0)
    return ops, floors, fills, threads, codecs, copies


def machine():
    model = platform.processor() or platform.machine()
    try:
        for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
            if line.startswith("Model name:"):
                model = line.split(":", 1)[1].strip()
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} logical CPUs, {platform.system()} {platform.release()}"


def versions():
    found = []
    for cmd, pattern in ((["openssl", "version"], r"OpenSSL \S+"),
                         (["c++", "--version"], r"\(.*\) \S+|\S+ \S+$")):
        try:
            first = subprocess.run(cmd, capture_output=True, text=True).stdout.splitlines()[0]
            found.append(first)
        except (OSError, IndexError):
            pass
    return "; ".join(found)


def report(results, context):
    ops, floors, fills, threads, codecs, copies = collect(results)
    out = [f"Machine: {machine()}; {versions()}. Quorvane in Release; the Google Benchmark "
           f"library reports a {context.get('library_build_type', '?')} build (Debian's "
           f"package), which affects operations and floors alike.", ""]

    rows, unmet, suspect = [], [], []
    for op in OPERATIONS:
        for (name, size) in sorted(k for k in ops if k[0] == op):
            t = ns(ops[(name, size)])
            variants = floors.get((name, size), {})
            if not variants:
                continue
            # The pad comes from getrandom, as the library draws it; the keystream floor stands
            # beside it.
            allowed = {v: x for v, x in variants.items() if not v.endswith("+aesctr")}
            best = min(allowed, key=allowed.get)
            f = allowed[best]
            r = t / f
            keystream = [x for v, x in variants.items() if v.endswith("+aesctr")]
            vs_keystream = f"{t / min(keystream):.2f}" if keystream else "—"
            target = ratio_target(size)
            codec = codec_ratio(codecs, op, size)
            shown = SHOWN_AS.get(op, op)
            ok, target_text = None, "—"
            if target is not None:
                ok, target_text = r <= target, f"≤ {target}"
                # Only the constant-time codec keeps it above: without the codec's own excess
                # over the table codec it would be within the target.
                if not ok and codec and codec > 1 and r <= CODEC_TARGET and r / codec <= target:
                    ok, target_text = True, f"≤ {CODEC_TARGET} (codec)"
                if not ok:
                    unmet.append(f"{shown} {size_text(size)}: ratio {r:.2f} > {target}")
            flag = ""
            if r < FLOOR_SUSPECT:
                flag = " ⚠"
                suspect.append(f"{shown} {size_text(size)}: ratio {r:.2f} < {FLOOR_SUSPECT}")
            rows.append([shown, size_text(size), time_text(t), f"{time_text(f)} ({best})",
                         f"{r:.2f}{flag}", "—" if codec is None else f"{codec:.2f}",
                         vs_keystream, target_text, verdict(ok)])
    out += ["### Operations against their floors", "",
            "Size: the text (envelopes) or the password (seeds, with a 20-character e-mail); "
            "the client hash hashes a 20-character e-mail, a 12-character password and a "
            "64-character salt. Floor: the fastest of the raw-primitive variants (named: the "
            "Base64 codec, then the pad source), timed alternately with the operation, call by "
            "call. Codec: the library's own Base64 or hex codec against the table codec at the "
            "byte count the operation codes. Pads: the floor draws them from getrandom, as the "
            "library does (a user-space generator would hold state that a fork or the process's "
            "exit can break); the last ratio is against the same floor with an AES-256-CTR "
            "keystream under a fresh getrandom key for the pad, which is faster for long pads. "
            "⚠ marks a ratio below 0.95, which means the floor is not a floor.", "",
            table(["operation", "size", "time", "floor (fastest variant)", "ratio", "codec",
                   "ratio to keystream-pad floor", "target", "met?"], rows), ""]

    rows = []
    for op in LINEAR_OPS:
        per, floor_per = {}, {}
        for (name, size), e in ops.items():
            if name != op or not 4 * KIB <= size <= 64 * MIB:
                continue
            given = max(1.0, e.get("input_bytes", 0.0))
            per[size] = ns(e) / given
            allowed = [x for v, x in floors.get((name, size), {}).items()
                       if not v.endswith("+aesctr")]
            if allowed:
                floor_per[size] = min(allowed) / given
        if not per:
            continue
        spread = max(per.values()) / min(per.values())
        floor_spread = max(floor_per.values()) / min(floor_per.values()) if floor_per else 0.0
        ok = spread <= SPREAD_TARGET
        if not ok:
            unmet.append(f"{SHOWN_AS.get(op, op)} per-byte spread {spread:.2f} > {SPREAD_TARGET} "
                         f"(its floor's: {floor_spread:.2f})")
        sizes = (4 * KIB, 64 * KIB, MIB, 16 * MIB, 64 * MIB)
        rows.append([SHOWN_AS.get(op, op)] +
                    [f"{per[s]:.2f}" if s in per else "—" for s in sizes] +
                    [f"{spread:.2f}", f"{floor_spread:.2f}", f"≤ {SPREAD_TARGET}", verdict(ok)])
    out += ["### Per-byte cost from 4 KiB to 64 MiB (ns per input byte)", "",
            "Input: every argument's bytes; the default allocator (glibc malloc). The floor's "
            "spread, from the same run, shows how much of a step the primitives and the "
            "result's allocation take by themselves.", "",
            table(["operation", "4 KiB", "64 KiB", "1 MiB", "16 MiB", "64 MiB", "max / min",
                   "floor's max / min", "target", "met?"], rows), ""]

    rows = []
    for op in OPERATIONS:
        for (name, size) in sorted(k for k in ops if k[0] == op):
            e = ops[(name, size)]
            peak, result = e.get("peak_heap", 0.0), e.get("result_bytes", 0.0)
            ok = peak <= result + HEAP_SLACK
            if not ok:
                unmet.append(f"{SHOWN_AS.get(op, op)} {size_text(size)}: peak heap "
                             f"{bytes_text(peak)} > result {bytes_text(result)} + 256 KiB")
            rows.append([SHOWN_AS.get(op, op), size_text(size), bytes_text(result),
                         bytes_text(peak), bytes_text(max(0.0, peak - result)),
                         "≤ result + 256 KiB", verdict(ok)])
    out += ["### Peak heap of one call", "",
            "Counted by the benchmark's replacement of operator new and delete (usable size of "
            "each block); result: the size of the text returned (0 for the Boolean).", "",
            table(["operation", "size", "result", "peak heap", "beyond the result", "target",
                   "met?"], rows), ""]

    rows = []
    for (function, size) in sorted(codecs):
        vs_table = codecs[(function, size)]
        vs_copy = copies.get((function, size))
        ok, target_text = None, "—"
        if function.startswith("base64") and size in CODEC_TARGET_SIZES and vs_copy is not None:
            ok = vs_table <= CODEC_TABLE_TARGET and vs_copy <= CODEC_MEMCPY_TARGET
            target_text = f"≤ {CODEC_TABLE_TARGET} table, ≤ {CODEC_MEMCPY_TARGET:g} memcpy"
            if not ok:
                unmet.append(f"{function} {size_text(size)}: {vs_table:.2f} of the table codec, "
                             f"{vs_copy:.2f} of memcpy")
        rows.append([function, size_text(size), f"{vs_table:.2f}",
                     "—" if vs_copy is None else f"{vs_copy:.2f}", target_text, verdict(ok)])
    out += ["### The library's codecs against the table codec and memcpy", "",
            "The time of the library's own codec over that of the plain table codec of the "
            "benchmark, and over that of memcpy of the same bytes into a result of the codec's "
            "size, result allocated in all three, timed alternately. The Base64 codec runs the "
            f"path this CPU dispatches to ({context.get('base64_path', '?')}).", "",
            table(["codec", "bytes coded", "library / table", "library / memcpy", "target",
                   "met?"], rows), ""]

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
                                         ("getrandom", "RAND_priv_bytes", "aes-256-ctr")] +
                    [best])
    out += ["### Secure fills for the pad", "",
            "OpenSSL's DRBG is shown for comparison only: it holds process-wide state, so the "
            "floors draw from getrandom or a keystream under a fresh getrandom key.", "",
            table(["size", "getrandom", "RAND_priv_bytes", "AES-256-CTR keystream", "fastest"],
                  rows), ""]

    out += ["### Targets not met", ""] + ([f"- {u}" for u in unmet] or ["- none"]) + [""]
    out += ["### Floors to check (ratio below 0.95)", ""] + (
        [f"- {u}" for u in suspect] or ["- none"])
    return "\n".join(out) + "\n"


HEADER = """# Benchmarks

`python3 bench/run_table.py` builds the suite in Release (in `build/bench`), runs it and writes
this file; everything below the line is its output. It needs Google Benchmark
(`libbenchmark-dev`) besides the library's own dependencies; `cmake --preset bench && cmake
--build --preset bench` builds the same program, `build/bench/bench/quorvane_bench`, by hand.
CI only builds it and runs every benchmark once for a moment (`.ci/steps/50-bench-smoke.sh`).

How it measures:

- Every one of the ten operations runs at representative sizes: a 20-character e-mail, a
  12-character password, a 64-character salt; texts (envelopes) or passwords (seeds) of 16 B,
  32 B, 1 KiB, 4 KiB, 64 KiB, 1 MiB, 16 MiB and 64 MiB.
- Next to each, in the same loop, its floor: the raw primitives the operation must call, each
  done the fastest way at hand, plus allocating the result. SHA-256 through OpenSSL's
  low-level functions; AES-256-CBC through EVP; XOR as a plain loop; Base64 through the fastest
  of OpenSSL's codec, a plain table codec written in the benchmark (`bench/floors.cpp`) and the
  library's own constant-time codec (`lanes`, the fastest on long texts);
  hex through a table; the pad from one `getrandom` draw, as the library draws it (an
  AES-256-CTR keystream under a fresh `getrandom` key, faster for long pads, is measured
  beside it). Large texts are masked and encoded in chunks of
  48 KiB straight into the result, as the fastest way to do it is. Scratch buffers are
  allocated outside the timing; the result is not.
- The operation and each floor are timed call by call, alternately, so that a slow moment of a
  shared machine falls on both; the ratio is that of their means. Times, floors and ratios are
  medians of the repetitions, run in random order.
- Targets, all in the same run: every operation at most 1.2 times its floor from 16 B to 1 KiB
  and 1.1 times from 1 MiB to 64 MiB; where only the library's constant-time codec keeps an
  operation above that (its ratio divided by the codec's own ratio to the table codec would be
  within it), the target is 1.3 and the codec's ratio stands beside it. Peak heap of one call
  at most its result plus 256 KiB; per-byte cost from 4 KiB to 64 MiB within 1.3 (max / min).
  A ratio below 0.95 means the floor is wrong, and is flagged.
- The peak heap of one call is counted by a replacement of `operator new` and `delete` in the
  benchmark program. Thread scaling runs `computeClientHash` and `otpDecode` on 1, 2, 4 and 8
  threads.

The library's codecs also stand beside the table codec and beside `memcpy` of the same bytes
into a result allocated as the table codec's is (the codec rows); the Base64 codec runs the
widest vector path the CPU has (AVX2, SSSE3, NEON or the portable one, named with the table),
and its targets are at most half the table codec's time and three times `memcpy`'s at 1 KiB,
64 KiB and 1 MiB.

Two things keep targets out of reach that the operations cannot remove by themselves. On a 16-
or 32-byte envelope the constant-time decode is most of the call, whose floor is then little
more than the table codec itself. And glibc's allocator
gives every block above its largest mmap threshold (32 MiB) fresh pages, which the kernel
faults in and zeroes on every call: the per-byte cost of an operation whose result is that
large, and of its floor alike, rises at 16 or 64 MiB.

---

"""


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", type=Path, default=ROOT / "build" / "bench")
    parser.add_argument("--repetitions", type=int, default=5)
    parser.add_argument("--min-time", type=float, default=0.1,
                        help="seconds per repetition of each benchmark")
    parser.add_argument("--no-build", action="store_true", help="use the binary as built")
    parser.add_argument("--results", type=Path, help="print the table of an earlier JSON run")
    parser.add_argument("--markdown", type=Path, default=ROOT / "bench" / "README.md",
                        help="write the table here (default: bench/README.md)")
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
    args.markdown.write_text(HEADER + text)


if __name__ == "__main__":
    main()
