#!/usr/bin/env bash
# The cross targets, each with its Debian cross compiler (cmake/toolchains/): aarch64 Linux, whose
# programs run under qemu-user, and 32-bit x86 Linux, whose programs run natively. For each: the
# whole test suite (warnings are errors), then the library installed static and shared, and a
# consumer project cross-built against each install with find_package and with pkg-config, and
# run. A test that hangs fails after 300 s. QUORVANE_TEST_SCALE, when set, shrinks the long tests,
# and the run lists what they scaled down.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)

# quiet runs a command with its output in a log, shown only when it fails.
quiet() {
  local log="$work/log"
  "$@" >"$log" 2>&1 || { cat "$log"; return 1; }
}

for target in i386 arm64; do
  case $target in
    arm64) toolchain=aarch64-linux-gnu multiarch=aarch64-linux-gnu run=(qemu-aarch64) ;;
    i386) toolchain=i686-linux-gnu multiarch=i386-linux-gnu run=() ;;
  esac
  toolchain_file=$PWD/cmake/toolchains/$toolchain.cmake
  echo "-- cross-$target"

  begin=$SECONDS
  quiet cmake --preset "cross-$target"
  quiet cmake --build --preset "cross-$target" -j "$jobs"
  built=$((SECONDS - begin))
  begin=$SECONDS
  quiet ctest --preset "cross-$target" -j "$jobs" --timeout 300
  grep -E 'tests passed|\(Skipped\)' "$work/log"
  tested=$((SECONDS - begin))
  testlog=build/cross-$target/Testing/Temporary/LastTest.log
  scaled=$(grep -h "^QUORVANE_TEST_SCALE=" "$testlog" | sort -u || true)
  echo "${scaled:-every test ran at full size}"
  echo "cross-$target: built in ${built} s, tested in ${tested} s"

  for kind in static shared; do
    prefix=$work/prefix-$target-$kind
    if [[ $kind == static ]]; then
      # The test build is a static one: install it as it is.
      quiet cmake --install "build/cross-$target" --prefix "$prefix"
    else
      build=build/ci-cross-$target-shared
      quiet cmake -S . -B "$build" --toolchain "$toolchain_file" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=ON -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_EXAMPLES=OFF \
        -DQUORVANE_BUILD_TOOLS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
        -DCMAKE_INSTALL_PREFIX="$prefix"
      quiet cmake --build "$build" -j "$jobs"
      quiet cmake --install "$build"
    fi
    libdir=$(dirname "$(dirname "$(find "$prefix" -name quorvane.pc)")")

    # find_package, in C++ and in C.
    consumer=$work/consumer-$target-$kind
    quiet cmake -S tests/package/consumer -B "$consumer" --toolchain "$toolchain_file" \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    quiet cmake --build "$consumer" -j "$jobs"
    "${run[@]}" "$consumer/consumer_cpp" >/dev/null
    "${run[@]}" "$consumer/consumer_c" >/dev/null

    # pkg-config, reading the install's quorvane.pc and the target's .pc files.
    flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" \
      PKG_CONFIG_LIBDIR="/usr/lib/$multiarch/pkgconfig:/usr/share/pkgconfig" \
      pkg-config --cflags --libs quorvane)
    program=$work/c_consumer-$target-$kind
    # shellcheck disable=SC2086
    "$toolchain-gcc" -std=c99 -Wall -Wextra -Wpedantic -Werror tests/package/c_consumer.c $flags \
      -Wl,-rpath,"$libdir" -o "$program"
    "${run[@]}" "$program" >/dev/null
    needed=$(readelf -d "$program" | grep -c 'NEEDED.*libquorvane' || true)
    [[ $needed == $([[ $kind == shared ]] && echo 1 || echo 0) ]] ||
      { echo "the $kind C consumer links libquorvane.so $needed times"; exit 1; }
    echo "consumers of the $kind install: $(file -b "$program" | cut -d, -f1-2)"
  done
done
echo "cross checks passed in $((SECONDS - start)) s"
