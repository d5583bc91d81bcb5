#!/usr/bin/env bash
# Packaging: installs the library, static and shared, into temporary prefixes; builds and runs a
# downstream CMake project (find_package) and a C program (pkg-config) against each; checks the
# installed shared library's exports; packs the shared build with `cpack -G DEB` and checks that
# the package holds exactly the installed files and works when unpacked.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)

# installed_files DIR lists the files and links under DIR, relative to it, sorted.
installed_files() { (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort); }

for kind in static shared; do
  echo "-- ${kind}"
  shared=OFF
  [[ $kind == shared ]] && shared=ON
  build=build/ci-package-$kind
  prefix=$work/prefix-$kind
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=$shared \
    -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_EXAMPLES=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$build" -j "$jobs"
  cmake --install "$build" >/dev/null
  libdir=$(dirname "$(dirname "$(find "$prefix" -name quorvane.pc)")")

  # The CMake consumer, in C++ and in C.
  cmake -S tests/package/consumer -B "$work/consumer-$kind" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build "$work/consumer-$kind" -j "$jobs" >/dev/null
  "$work/consumer-$kind/consumer_cpp"
  "$work/consumer-$kind/consumer_c"

  # The pkg-config consumer: nothing but the flags pkg-config gives.
  export PKG_CONFIG_PATH="$libdir/pkgconfig"
  [[ $(pkg-config --modversion quorvane) == 1.0.0 ]]
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -Wpedantic -Werror tests/package/c_consumer.c \
    $(pkg-config --cflags --libs quorvane) -o "$work/c_consumer-$kind"
  unset PKG_CONFIG_PATH
  LD_LIBRARY_PATH="$libdir" "$work/c_consumer-$kind"

  needed=$(readelf -d "$work/c_consumer-$kind" | grep -c 'NEEDED.*libquorvane' || true)
  if [[ $kind == shared ]]; then
    [[ $needed == 1 ]] || { echo "the C consumer does not link libquorvane.so"; exit 1; }
    python3 tests/c_api/check_exports.py nm objdump "$libdir/libquorvane.so"
  else
    [[ $needed == 0 ]] || { echo "the static C consumer needs libquorvane.so"; exit 1; }
  fi
done

# The Debian package of the shared build: the same files as the install, under /usr.
echo "-- cpack -G DEB"
(cd build/ci-package-shared && cpack -G DEB -B "$work/deb" >/dev/null)
deb=$(find "$work/deb" -maxdepth 1 -name '*.deb')
dpkg-deb --field "$deb" Package Version Depends
dpkg-deb -x "$deb" "$work/unpacked"
if ! diff <(installed_files "$work/prefix-shared") <(installed_files "$work/unpacked/usr"); then
  echo "the Debian package and the install differ (< install, > package)"
  exit 1
fi
cmake -S tests/package/consumer -B "$work/consumer-deb" -DCMAKE_PREFIX_PATH="$work/unpacked/usr" \
  >/dev/null
cmake --build "$work/consumer-deb" -j "$jobs" >/dev/null
"$work/consumer-deb/consumer_c"
installed_files "$work/unpacked"
echo "packaging checks passed in $((SECONDS - start)) s"
