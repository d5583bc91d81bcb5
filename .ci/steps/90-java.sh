#!/usr/bin/env bash
# The Java package, built and tested as a Java user would: `mvn -B install` in bindings/java
# (from an empty ~/.m2 too, through the registry), which compiles the JNI library with CMake from
# the library's sources into the jar and runs the JUnit tests, the cross-route ones included:
# texts made by the quorvane command and by the Python and Node.js packages (each built here
# against one shared library in a prefix, so that the library is compiled once for all three)
# open in Java, and Java's open with each of them. The jar carries the JNI library for x86-64,
# i386 and aarch64 Linux (the last two cross-built), each exporting JNI_OnLoad and nothing else
# and needing no libquorvane, each driven by native/jni_check.c (aarch64's under qemu); the Kotlin
# example then builds and runs against the installed jar.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
start=$SECONDS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)
((jobs > 6)) && jobs=6
mvn=(mvn -B -ntp -Dquorvane.jobs="$jobs" -Dquorvane.cmake.option=-DCMAKE_COMPILE_WARNING_AS_ERROR=ON)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmp -s LICENSE bindings/java/LICENSE || fail "bindings/java/LICENSE differs from LICENSE"

echo "-- the peers: the command and a shared library in a prefix, the Python and Node.js packages on it"
cmake -S . -B build/ci-java -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_EXAMPLES=OFF -DQUORVANE_BUILD_TOOLS=ON >/dev/null
cmake --build build/ci-java -j "$jobs" >/dev/null
cmake --install build/ci-java --prefix "$work/prefix" >/dev/null
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
QUORVANE_PREFIX=$work/prefix "$work/venv/bin/python" -m pip install --quiet --no-index \
  --no-build-isolation --no-cache-dir ./bindings/python
tarball=$(cd "$work" && npm pack --silent "$root/bindings/node")
mkdir "$work/app"
echo '{"name": "quorvane-ci-java", "private": true}' >"$work/app/package.json"
(cd "$work/app" && QUORVANE_PREFIX=$work/prefix npm install --offline --no-audit --no-fund \
  --loglevel=error "$work/$tarball" >/dev/null)
cp bindings/node/test/make_texts.js bindings/java/src/test/peers/open_texts.js "$work/app/"
(cd "$work" && "$work/venv/bin/python" "$root/bindings/python/tests/make_texts.py" "$work/python.json")
(cd "$work/app" && node make_texts.js "$work/node.json")

echo "-- mvn install: the JNI library, the jar, the JUnit tests"
(cd bindings/java && QUORVANE_PEER_TEXTS=$work/python.json:$work/node.json \
  QUORVANE_JAVA_TEXTS=$work/java.json QUORVANE_COMMAND=$work/prefix/bin/quorvane \
  "${mvn[@]}" -Dquorvane.cross install)
[[ -s "$work/java.json" ]] || fail "the tests wrote no texts for the peers"

echo "-- the Java package's texts open in Python and Node.js"
(cd "$work" && "$work/venv/bin/python" "$root/bindings/java/src/test/peers/open_texts.py" "$work/java.json")
(cd "$work/app" && node open_texts.js "$work/java.json")

echo "-- the jar carries a JNI library for each platform, exporting JNI_OnLoad alone and working"
jar=bindings/java/target/quorvane-1.0.0.jar
(cd "$work" && python3 -m zipfile -e "$root/$jar" jar) || fail "$jar does not unpack"
include=$(dirname "$(readlink -f "$(command -v javac)")")/../include
for platform in amd64:cc i386:i686-linux-gnu-gcc aarch64:aarch64-linux-gnu-gcc; do
  arch=${platform%%:*} compiler=${platform#*:}
  library=$work/jar/dev/quorvane/native/linux-$arch/libquorvane_jni.so
  [[ -f "$library" ]] || fail "$jar carries no dev/quorvane/native/linux-$arch/libquorvane_jni.so"
  [[ $(nm -D --defined-only "$library" | awk '{print $3}') == JNI_OnLoad ]] ||
    fail "the $arch JNI library exports more than JNI_OnLoad"
  ! readelf -d "$library" | grep -q 'NEEDED.*libquorvane' || fail "the $arch JNI library needs libquorvane"
  # Where no JVM of the platform runs, a JNI environment of the check's own drives the library.
  "$compiler" -std=c99 -Wall -Wextra -Werror -I"$include" -I"$include/linux" \
    bindings/java/native/jni_check.c -ldl -o "$work/jni_check-$arch"
  runner=()
  [[ $arch == aarch64 ]] && runner=(qemu-aarch64)
  "${runner[@]}" "$work/jni_check-$arch" "$library"
done

echo "-- the Kotlin example against the installed jar"
(cd bindings/java/examples/kotlin && mvn -B -ntp -q verify)
echo "java checks passed in $((SECONDS - start)) s"
