#!/usr/bin/env bash
# The JVM benchmark: builds and installs the shared library (Release) into build/bench-java/prefix
# for the C++ side, builds the Java package's jar (bindings/java, mvn package), times every
# operation in C++ (Google Benchmark, calls.cpp), through the Java package and written by hand in
# Java (Calls.java), and prints a Markdown table of nanoseconds per call, each the best of three
# rounds in which the two languages take turns.
#   bash bench/java/run.sh              # about six minutes; taskset -c N pins it for steadier figures
#   SECONDS_PER_CALL=0.3 bash bench/java/run.sh   # a quicker, rougher run
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=$root/build/bench-java
mkdir -p "$out"
jobs=${JOBS:-4}
cmake -S . -B "$out/lib" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DQUORVANE_BUILD_TESTS=OFF \
  -DQUORVANE_BUILD_EXAMPLES=OFF -DQUORVANE_BUILD_TOOLS=OFF >/dev/null
cmake --build "$out/lib" -j "$jobs" >/dev/null
rm -rf "$out/prefix" && cmake --install "$out/lib" --prefix "$out/prefix" >/dev/null
libdir=$(dirname "$(find "$out/prefix" -name libquorvane.so -print -quit)")
# shellcheck disable=SC2046
c++ -std=c++17 -O2 bench/java/calls.cpp $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags \
  --libs quorvane benchmark) -Wl,-rpath,"$libdir" -lpthread -o "$out/calls_cpp"
(cd bindings/java && mvn -B -ntp -q package -DskipTests -Dquorvane.jobs="$jobs")
# A copy, so that a build in bindings/java meanwhile leaves the timed jar alone.
jar=$out/quorvane.jar
cp bindings/java/target/quorvane-1.0.0.jar "$jar"

for round in 1 2 3; do
  "$out/calls_cpp" --benchmark_format=json --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true >"$out/cpp.$round.json" 2>/dev/null
  java -cp "$jar" bench/java/Calls.java "${SECONDS_PER_CALL:-1}" >"$out/java.$round.json"
done

python3 - "$out" <<'PY'
import json, sys
out = sys.argv[1]
def best(language, read):
    rounds = [read(json.load(open(f"{out}/{language}.{r}.json"))) for r in (1, 2, 3)]
    return {name: min(r[name] for r in rounds) for name in rounds[0]}
cpp = best("cpp", lambda run: {b["run_name"]: b["real_time"] for b in run["benchmarks"]
                               if b.get("aggregate_name") == "median"})
java = best("java", lambda run: run)
print("| call | C++ ns | Java ns | Java − C++ | Java / C++ | by hand in Java ns | by hand / Java |")
print("|---|---:|---:|---:|---:|---:|---:|")
for op, c in cpp.items():
    j, h = java[op], java[f"hand.{op}"]
    print(f"| {op} | {c:.0f} | {j:.0f} | {j - c:+.0f} | {j / c:.2f} | {h:.0f} | {h / j:.2f} |")
print(f"\nAn empty call in the Java timing loop: {java['emptyLambda']:.0f} ns.")
PY
