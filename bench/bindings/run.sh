#!/usr/bin/env bash
# The bindings' overhead benchmark: builds and installs the shared library (Release) into
# build/bench-bindings/prefix, installs both packages against it, times the same calls in C++
# (Google Benchmark), Python and Node.js, and prints a Markdown table of nanoseconds per call, the
# best of three rounds.
#   bash bench/bindings/run.sh            # two minutes; pin it with taskset -c N for steadier figures
#   JOBS=6 bash bench/bindings/run.sh     # the library built with 6 jobs rather than one per CPU
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=$root/build/bench-bindings
mkdir -p "$out"
cmake -S . -B "$out/lib" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DQUORVANE_BUILD_TESTS=OFF \
  -DQUORVANE_BUILD_EXAMPLES=OFF -DQUORVANE_BUILD_TOOLS=OFF >/dev/null
cmake --build "$out/lib" -j "${JOBS:-$(nproc)}" >/dev/null
rm -rf "$out/prefix" && cmake --install "$out/lib" --prefix "$out/prefix" >/dev/null
export QUORVANE_PREFIX=$out/prefix
libdir=$(dirname "$(find "$out/prefix" -name libquorvane.so -print -quit)")

# shellcheck disable=SC2046
c++ -std=c++17 -O2 bench/bindings/calls.cpp $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags \
  --libs quorvane benchmark) -Wl,-rpath,"$libdir" -lpthread -o "$out/calls_cpp"

rm -rf "$out/venv" && /usr/bin/python3 -m venv --system-site-packages "$out/venv"
# setuptools builds in bindings/python/build, where an earlier build's extension (this script's
# or CI's), linked with the run path of another prefix, would be packed again.
rm -rf bindings/python/build
"$out/venv/bin/python" -m pip install --quiet --no-index --no-build-isolation ./bindings/python
rm -rf "$out/app" && mkdir "$out/app" && echo '{"private": true}' >"$out/app/package.json"
tarball=$(cd "$out" && npm pack --silent "$root/bindings/node")
(cd "$out/app" && npm install --offline --no-audit --no-fund --loglevel=error "$out/$tarball" >/dev/null)
cp bench/bindings/calls.js "$out/app/"

# Three rounds, the languages taking turns, so that a busy moment of a shared machine does not
# fall on one language only; each cell is the best of the rounds.
for round in 1 2 3; do
  "$out/calls_cpp" --benchmark_format=json --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true >"$out/cpp.$round.json" 2>/dev/null
  "$out/venv/bin/python" bench/bindings/calls.py >"$out/python.$round.json"
  (cd "$out/app" && node calls.js) >"$out/node.$round.json"
done

python3 - "$out" <<'PY'
import json, sys
out = sys.argv[1]
def best(language, read):
    rounds = [read(json.load(open(f"{out}/{language}.{r}.json"))) for r in (1, 2, 3)]
    return {name: min(r[name] for r in rounds) for name in rounds[0]}
cpp = best("cpp", lambda run: {b["run_name"]: b["real_time"] for b in run["benchmarks"]
                               if b.get("aggregate_name") == "median"})
py, js = best("python", lambda run: run), best("node", lambda run: run)
print("| call | C++ ns | C ns | Python ns | Node.js ns | Python − C++ | Node.js − C++ "
      "| C / C++ | Python / C++ | Node.js / C++ |")
print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
for op in ("otpDecode", "otpEncode", "computeClientHash", "decodeSeedKeyed", "otpEncode1MiB",
           "otpDecode1MiB"):
    c = cpp[f"Cpp{op[0].upper()}{op[1:]}"]
    c_api = cpp.get(f"C{op[0].upper()}{op[1:]}")
    c_text = f"{c_api:.0f}" if c_api else ""
    c_ratio = f"{c_api / c:.2f}" if c_api else ""
    print(f"| {op} | {c:.0f} | {c_text} | {py[op]:.0f} | {js[op]:.0f} | {py[op] - c:+.0f} "
          f"| {js[op] - c:+.0f} | {c_ratio} | {py[op] / c:.2f} | {js[op] / c:.2f} |")
# A ratio is taken as the median of the rounds, not their best.
rounds = [json.load(open(f"{out}/cpp.{r}.json"))["benchmarks"] for r in (1, 2, 3)]
ratios = {}
for run in rounds:
    for b in run:
        if b.get("aggregate_name") == "median" and "c_over_cpp" in b:
            # CVsCppOtpEncode1MiB (the block form) as COtpEncode1MiB, CToVsCpp... (the _to form)
            # as CToOtpEncode1MiB
            name = b["run_name"].split("/")[0].replace("VsCpp", "")
            ratios.setdefault(name, []).append(b["c_over_cpp"])
print("\nThe C interface over the C++ call, timed call by call in turn (median of the rounds): "
      + ", ".join(f"{name} {sorted(r)[len(r) // 2]:.2f}" for name, r in ratios.items()) + ".")
print(f"\nAn empty call in the timing loop: Python {py['emptyLambda']:.0f} ns, Node.js {js['emptyLambda']:.0f} ns.")
PY
