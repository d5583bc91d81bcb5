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
SHOWN_AS = {"encodeSeedKeyed": "encodeSeed (keyed)", "decodeSeedKeyed": "decodeSeed (keyed)",
            "otpEncodeC": "quorvane_otp_encode (C)", "otpDecodeC": "quorvane_otp_decode (C)",
            "otpEncodeCTo": "quorvane_otp_encode_to (C)",
            "otpDecodeCTo": "quorvane_otp_decode_to (C)"}
# The C interface, timed alternately with the C++ call it wraps (its floor, "c++"; for the block
# forms also "c++,wiped", the C++ call with its result wiped as quorvane_free wipes a block).
C_INTERFACE = ["otpEncodeC", "otpDecodeC", "otpEncodeCTo", "otpDecodeCTo"]
C_TARGET = 1.05
# The bare floors, beside the others in the same loops: memcpy in place of the codec ("memcpy",
# "memcpy+keystream") and pads from a per-call AES-256-CTR keystream ("<codec>+keystream"). They
# do not count as the operation's floor in the first table.
BARE_DECODE_TARGET = 1.25     # otpDecode and keyed decodeSeed against "memcpy"
BARE_ENCODE_TARGET = {"otpEncode": 1.5, "encodeSeed": 1.5}  # against "memcpy+keystream"
KEYSTREAM_TARGET = 1.2        # the encodes against the fastest "<codec>+keystream"
THREAD_TARGETS = {"computeClientHash": 6, "decodeSeedKeyed": 5}  # speed-up at 8 threads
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


def is_bare(variant):
    return variant.startswith("memcpy") or variant.endswith("+keystream")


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


# The vector and crypto extensions that matter to the codecs and the primitives, by the names
# /proc/cpuinfo gives them: "flags" on x86-64, "Features" on aarch64.
X86_EXTENSIONS = [("SSSE3", ["ssse3"]), ("AVX2", ["avx2"]),
                  ("AVX-512", ["avx512f", "avx512bw", "avx512vl", "avx512vbmi"]),
                  ("SHA", ["sha_ni"]), ("AES-NI", ["aes"]), ("VAES", ["vaes"])]
ARM_EXTENSIONS = [("ASIMD", ["asimd"]), ("AES", ["aes"]), ("SHA2", ["sha2"]),
                  ("SHA512", ["sha512"]), ("SVE", ["sve"])]


def cpu_extensions(cpuinfo):
    """The extensions named in /proc/cpuinfo's text, AVX-512 with the subsets it has."""
    flags = set()
    for line in cpuinfo.splitlines():
        key, _, value = line.partition(":")
        if key.strip() in ("flags", "Features"):
            flags = set(value.split())
            break
    found = []
    for name, wanted in (ARM_EXTENSIONS if "asimd" in flags else X86_EXTENSIONS):
        have = [w for w in wanted if w in flags]
        if name == "AVX-512" and have:
            found.append("AVX-512 (" + ", ".join(w[len("avx512"):].upper() for w in have) + ")")
        elif have:
            found.append(name)
    return found


def machine():
    model = platform.processor() or platform.machine()
    cpuinfo = ""
    try:
        cpuinfo = Path("/proc/cpuinfo").read_text()
        for line in cpuinfo.splitlines():
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    try:
        for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
            if line.startswith("Model name:"):
                model = line.split(":", 1)[1].strip()
    except OSError:
        pass
    extensions = ", ".join(cpu_extensions(cpuinfo)) or "none of those looked for"
    return (f"{model} ({platform.machine()}; {extensions}), {os.cpu_count()} logical CPUs, "
            f"{platform.system()} {platform.release()}, {platform.libc_ver()[0]} "
            f"{platform.libc_ver()[1]}")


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
            # The pad comes from getrandom or from a per-call keystream, as the library draws
            # it (getrandom for short pads, the keystream for long ones): the faster counts.
            # The bare floors have a table of their own.
            allowed = {v: x for v, x in variants.items() if not is_bare(v)}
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
            "byte count the operation codes. Pads: the floor draws them from getrandom or from an "
            "AES-256-CTR keystream under a fresh getrandom key (aesctr), the two sources the "
            "library uses (getrandom below 256 B, the keystream from 256 B on; a user-space "
            "generator would hold state that a fork or the process's exit can break), and the "
            "faster one counts; the last ratio is against the floor with the keystream pad. "
            "⚠ marks a ratio below 0.95, which means the floor is not a floor.", "",
            table(["operation", "size", "time", "floor (fastest variant)", "ratio", "codec",
                   "ratio to keystream-pad floor", "target", "met?"], rows), ""]

    rows = []
    for op in OPERATIONS:
        for (name, size) in sorted(k for k in ops if k[0] == op):
            variants = floors.get((name, size), {})
            keystream = {v: x for v, x in variants.items()
                         if v.endswith("+keystream") and not v.startswith("memcpy")}
            bare = variants.get("memcpy", variants.get("memcpy+keystream"))
            if not keystream and bare is None:
                continue
            t = ns(ops[(name, size)])
            shown = SHOWN_AS.get(op, op)
            cells = [shown, size_text(size), time_text(t)]
            oks = []
            if keystream:
                best = min(keystream, key=keystream.get)
                r = t / keystream[best]
                ok = r <= KEYSTREAM_TARGET
                oks.append(ok)
                if not ok:
                    unmet.append(f"{shown} {size_text(size)}: ratio {r:.2f} to the keystream "
                                 f"floor > {KEYSTREAM_TARGET}")
                cells += [f"{time_text(keystream[best])} ({best[:-len('+keystream')]})",
                          f"{r:.2f}", f"≤ {KEYSTREAM_TARGET}"]
            else:
                cells += ["—", "—", "—"]
            if bare is not None:
                r = t / bare
                target = (BARE_DECODE_TARGET if op in ("otpDecode", "decodeSeedKeyed")
                          else BARE_ENCODE_TARGET.get(op))
                ok = None if target is None else r <= target
                oks.append(ok)
                if ok is False:
                    unmet.append(f"{shown} {size_text(size)}: ratio {r:.2f} to the memcpy "
                                 f"floor > {target}")
                cells += [time_text(bare), f"{r:.2f}", "—" if target is None else f"≤ {target}"]
            else:
                cells += ["—", "—", "—"]
            known = [o for o in oks if o is not None]
            rows.append(cells + [verdict(all(known) if known else None)])
    out += ["### Operations against the bare floors", "",
            "Measured in the same loops as the floors above. Keystream floor: the pad from an "
            "AES-256-CTR keystream under a fresh 32-byte getrandom key (EVP, the cipher fetched "
            "once, a context per call), masked and encoded piece by piece with the fastest "
            "codec (named), both halves of the result written in one pass. Memcpy floor: memcpy "
            "in place of every codec, the text read once, the result written once (allocated "
            "uninitialised), the halves XORed; for the encodes with the keystream pad.", "",
            table(["operation", "size", "time", "keystream floor", "ratio", "target",
                   "memcpy floor", "ratio", "target", "met?"], rows), ""]

    rows = []
    for op in C_INTERFACE:
        for (name, size) in sorted(k for k in ops if k[0] == op):
            cpp = floors.get((name, size), {}).get("c++")
            if not cpp:
                continue
            wiped = floors.get((name, size), {}).get("c++,wiped")
            t = ns(ops[(name, size)])
            r = t / cpp
            ok = r <= C_TARGET
            if not ok:
                unmet.append(f"{SHOWN_AS[op]} {size_text(size)}: {r:.2f} times the C++ call "
                             f"> {C_TARGET}")
            rows.append([SHOWN_AS[op], size_text(size), time_text(t), time_text(cpp),
                         f"{r:.2f}", f"≤ {C_TARGET}", verdict(ok),
                         time_text(wiped) if wiped else "—", f"{t / wiped:.2f}" if wiped else "—"])
    out += ["### The C interface against the C++ call", "",
            "Each C call timed alternately with the C++ call it wraps: a block form's result "
            "released by quorvane_free, which wipes it; a _to form's into room of the caller's "
            "(operator new), released unwiped as the C++ call's string is. Beside a block form, "
            "the C++ call with its result wiped the same way.", "",
            table(["call", "size", "C", "C++", "C / C++", "target", "met?", "C++, wiped",
                   "C / C++, wiped"], rows), ""]

    rows = []
    for op in LINEAR_OPS:
        per, floor_per = {}, {}
        for (name, size), e in ops.items():
            if name != op or not 4 * KIB <= size <= 64 * MIB:
                continue
            given = max(1.0, e.get("input_bytes", 0.0))
            per[size] = ns(e) / given
            allowed = [x for v, x in floors.get((name, size), {}).items() if not is_bare(v)]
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
    for op in OPERATIONS + C_INTERFACE:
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
            "Counted by the benchmark's replacement of malloc, calloc, realloc and free (usable "
            "size of each block), which sees the library's blocks and the crypto library's; "
            "result: the size of the text returned (0 for the Boolean).", "",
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
            "size, the result allocated in all three as the library's is (a text zero-filled; "
            "decoded bytes uninitialised, and wiped before they are freed), timed alternately. "
            "The Base64 codec runs the "
            f"path this CPU dispatches to ({context.get('base64_path', '?')}).", "",
            table(["codec", "bytes coded", "library / table", "library / memcpy", "target",
                   "met?"], rows), ""]

    rows = []
    for op, by_threads in sorted(threads.items()):
        base = by_threads.get(1)
        for t in sorted(by_threads):
            speedup = by_threads[t] / base if base else 0.0
            target = THREAD_TARGETS.get(op) if t == 8 else None
            ok = None if target is None else speedup >= target
            if ok is False:
                unmet.append(f"{SHOWN_AS.get(op, op)} at 8 threads: speed-up {speedup:.2f} "
                             f"< {target}")
            rows.append([SHOWN_AS.get(op, op), t, f"{by_threads[t] / 1e6:.3f} M/s",
                         f"{speedup:.2f}", f"≥ {target}" if target else "—", verdict(ok)])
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

Every timing program of the project lives here, each run by one command from the top of a clone:

| what | command | files | figures |
|---|---|---|---|
| the library: every operation beside its floors, the codecs, threads, pad sources | `python3 bench/run_table.py` (13 minutes on the AMD EPYC below; `--help` for a subset) | `quorvane_bench.cpp`, `floors.*`, `heap_counter.*` | below |
| the bindings: the same calls from C++, the C interface, Python and Node.js | `bash bench/bindings/run.sh` (two minutes) | `bindings/` | `docs/bindings.md` |
| the command: `quorvane otp decode` of a 32 MiB envelope beside the bare library call | `bash bench/command/time_open.sh` (half a minute) | `command/` | `docs/command.md` |

How it measures:

- Every one of the ten operations runs at representative sizes: a 20-character e-mail, a
  12-character password, a 64-character salt; texts (envelopes) or passwords (seeds) of 16 B,
  32 B, 1 KiB, 4 KiB, 64 KiB, 1 MiB, 16 MiB and 64 MiB.
- Next to each, in the same loop, its floor: the raw primitives the operation must call, each
  done the fastest way at hand, plus allocating the result as the operation does (a
  `std::string` left unwritten until it is written). SHA-256 through OpenSSL's
  low-level functions; AES-256-CBC through the library's own call into OpenSSL's provider,
  which needs no EVP context per call (an EVP context costs an allocation and two updates of
  the cipher's shared reference count); XOR as a plain loop; Base64 through the fastest
  of OpenSSL's codec, a plain table codec written in the benchmark (`bench/floors.cpp`) and the
  library's own constant-time codec (`lanes`, the fastest from 1 KiB on in the run below);
  hex through a table; the pad from one `getrandom` draw or from an AES-256-CTR keystream under
  a fresh `getrandom` key (`aesctr`; from 256 B on the library's own draw, through the provider
  as well), the two ways the library draws it (`getrandom` below 256 B, the keystream from
  256 B on), whichever is faster. The UTF-8 check of the opened text, which `otpDecode` and
  `decodeSeed` must make, through the library's own (`isValidUtf8`; piece by piece
  `validUtf8Prefix`), in the floors of `otpDecode` and plain `decodeSeed`; in the latter also
  the wipe of the opened seed, which holds the password, through the library's `wipeBytes` (the
  keyed seed's floor does neither). Large texts are masked and encoded in chunks of 48 KiB
  straight into the result, as the fastest way to do it is. An envelope is opened with its pad
  half decoded straight into the result and its masked half XORed into it in pieces of 3 KiB.
  The seed decodes, whose result is one field of the opened text, open a seed of more than
  2 KiB piece by piece as the operations do (3 KiB of each half decoded and XORed in the L1
  cache; the keyed one decodes and decrypts each piece of its AES envelope as it comes, through
  the library's own AES stream), so that nothing the size of the text is written; a shorter one
  whole, into buffers, as the operations do too.
  Scratch buffers are allocated outside the timing; the result is not.
- The operation and each floor are timed call by call, alternately, so that a slow moment of a
  shared machine falls on both; the ratio is that of their means. Times, floors and ratios are
  medians of the repetitions, run in random order.
- Targets, all in the same run: every operation at most 1.2 times its floor from 16 B to 1 KiB
  and 1.1 times from 1 MiB to 64 MiB; where only the library's constant-time codec keeps an
  operation above that (its ratio divided by the codec's own ratio to the table codec would be
  within it), the target is 1.3 and the codec's ratio stands beside it. Peak heap of one call
  at most its result plus 256 KiB; per-byte cost from 4 KiB to 64 MiB within 1.3 (max / min).
  A ratio below 0.95 means the floor is wrong, and is flagged.
- The bare floors, in the same loops as the others but not counted as the operation's floor:
  `otpDecode` and keyed `decodeSeed` of 64 KiB and 1 MiB against memcpy in place of every codec
  (the text read once, the result written once, the halves XORed; target 1.25); `otpEncode` and
  both `encodeSeed` of 1 MiB and 16 MiB against pads from a per-call AES-256-CTR keystream (a
  fresh 32-byte `getrandom` key, the cipher fetched once, a context per call) masked and encoded
  in one pass with the fastest codec (target 1.2), and of 64 KiB and 1 MiB against the same with
  memcpy in place of the codec (target 1.5 for `otpEncode` and plain `encodeSeed`). Their
  results are allocated uninitialised and written once.
- The C interface (`quorvane_otp_encode`, `quorvane_otp_decode`, each result released with
  `quorvane_free`) of 1 MiB, timed alternately with the C++ call (target 1.05).
- The peak heap of one call is counted by a replacement of `malloc`, `calloc`, `realloc` and
  `free` in the benchmark program, so that the crypto library's blocks count as well as those
  of `operator new`. Thread scaling runs `computeClientHash`, `otpDecode` and keyed
  `decodeSeed` on 1, 2, 4 and 8 threads (Google Benchmark's threads; targets at 8: 6 and 5
  times one thread).
- The pad sources: `getrandom` is a system call with glibc before 2.41; from 2.41 on, with
  Linux 6.11 or later, it goes through the vDSO and costs less (`docs/porting.md`). The machine
  line names the glibc.

The library's codecs also stand beside the table codec and beside `memcpy` of the same bytes
(the codec rows), each into a result allocated as the library's is: a text zero-filled, as every
`std::string` is, and decoded bytes uninitialised and wiped before they are freed, as the
library's decoded bytes are. The Base64 codec runs the widest vector path the CPU has (AVX2,
SSSE3, NEON or the portable one, named with the table), and its targets are at most half the
table codec's time and three times `memcpy`'s at 1 KiB, 64 KiB and 1 MiB.

Two things keep targets out of reach that the operations cannot remove by themselves. On a 16-
or 32-byte envelope the constant-time decode is most of the call, whose floor is then little
more than the table codec itself. And glibc's allocator
gives every block above its largest mmap threshold (32 MiB) fresh pages, which the kernel
faults in and zeroes on every call: the per-byte cost of an operation whose result is that
large, and of its floor alike, rises at 16 or 64 MiB.

Every figure holds for the machine it was measured on, which the table names first (its CPU,
the vector and crypto extensions it has, the kernel and C library); the same commit runs at
different ratios on another CPU. The paragraph above holds for the AMD EPYC (AVX2,
AVX-512, SHA, AES-NI) of the table below. On an Intel Xeon with AVX2, AVX-512 and SHA, an
earlier commit, whose Base64 codec had no AVX2 path yet, was reported at 1.17 to 1.72 times the
table codec for decoding and 1.22 to 1.44 for encoding; the present commit has not been
measured there.

## WebAssembly against native

`bash bench/web/run.sh` builds the WebAssembly package (`cmake --workflow --preset wasm`)
and the native library's Node.js addon, then `bench/web/compare.mjs` times each
operation through both in one Node.js process, loop by loop in turn (medians of 15 loops of at
least 20 ms), and the JavaScript primitives the web backend calls, alone, as it calls them. Both
sides pay their binding: N-API string conversions for the addon, UTF-8 into and out of the
module's memory for the package. CI runs every row once (`.ci/steps/85-web.sh`). Its table is
not written by `run_table.py`; this is the run of 25 December 2026 (`taskset -c 9 bash
bench/web/run.sh`: Node.js 20.20, an AMD EPYC with AVX2, AVX-512, SHA and AES-NI, 15 logical
CPUs, Emscripten 3.1.6, `-O3 -msimd128`, one core):

| operation | size | native | WebAssembly | ratio | on the web, the time goes to |
|---|---|---|---|---|---|
| generateRandomAESKeyString | 32 B | 565 ns | 2.53 µs | 4.37 | getRandomValues |
| generateSalt | 32 B | 657 ns | 2.65 µs | 4.10 | getRandomValues |
| computeClientHash | 97 B | 993 ns | 15.76 µs | 16.26 | SHA-256 (JS) |
| computeClientHash, non-ASCII e-mail | 97 B | 1.32 µs | 13.32 µs | 10.06 | toLowerCase, SHA-256 (JS) |
| computeLoginBearerToken | 80 B | 1.76 µs | 4.09 µs | 2.25 | getRandomValues |
| otpEncode | 1 KiB | 2.48 µs | 4.89 µs | 2.05 | getRandomValues |
| otpDecode | 1 KiB | 1.46 µs | 3.10 µs | 2.12 | the library |
| encodeSeed | 1 KiB | 4.23 µs | 18.90 µs | 4.42 | SHA-256 (JS), getRandomValues |
| decodeSeed | 1 KiB | 1.13 µs | 2.45 µs | 2.18 | the library |
| encodeSeed (keyed) | 1 KiB | 5.43 µs | 32.82 µs | 5.70 | AES (JS), getRandomValues |
| decodeSeed (keyed) | 1 KiB | 2.12 µs | 19.69 µs | 9.08 | AES (JS) |

| JavaScript primitive, alone | size | time |
|---|---|---|
| getRandomValues | 1 KiB | 2.24 µs |
| SHA-256 (@noble/hashes) | 1 KiB | 8.31 µs |
| SHA-256, 8 rounds (@noble/hashes) | 97 B | 10.61 µs |
| AES-256-CBC (@noble/ciphers) | 1 KiB | 19.42 µs |
| TextDecoder, toLowerCase, TextEncoder | 20 B | 559 ns |

At 1 KiB the library's own code (Base64, masking, the seed and token logic) takes 2.1 to 2.2
times native: `otpDecode` and `decodeSeed`, which call no primitive, and `otpEncode`, whose pad
is one `getRandomValues` draw (2.24 µs of its 4.89 µs). The native library runs its AVX2 Base64
path and draws pads of 256 B and more from an AES-256-CTR keystream; the WebAssembly build has
the portable codec and takes every pad from `getRandomValues`. Every other gap is a JavaScript
primitive's, reported as it is: the client hash's eight SHA-256 rounds take 10.6 µs in
`@noble/hashes` against about a microsecond for the whole native call, AES-256-CBC of 1 KiB
takes 19.4 µs (about 50 MB/s), and the key and salt texts, 32 random bytes each, cost 4.1 to
4.4 times native.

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
