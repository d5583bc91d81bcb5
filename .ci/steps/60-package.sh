#!/usr/bin/env bash
# Packaging: installs the library, static and shared, into temporary prefixes; builds and runs
# downstream CMake projects (C++ and C, C alone, an optional find_package with dependencies
# missing) and a C program (pkg-config) against each; runs the installed command; checks the
# installed shared library's exports; packs the shared build into the three Debian packages,
# runs lintian on them, and checks that together they hold the installed files and work when
# unpacked.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)

# installed_files DIR lists the files and links under DIR, relative to it, sorted, leaving out
# the documents (share/doc) and the lintian overrides that only the Debian packages carry.
installed_files() {
  (cd "$1" && find . ! -type d | sed 's|^\./||' | grep -Ev '^share/(doc|lintian)/' | LC_ALL=C sort)
}
fail() { echo "$*"; exit 1; }
# consumer NAME SOURCE PREFIX [ARGS...] configures and builds a downstream project.
consumer() {
  local name=$1 source=$2 prefix=$3
  shift 3
  cmake -S "$source" -B "$work/$name" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON --no-warn-unused-cli "$@" >"$work/$name.log"
  cmake --build "$work/$name" -j "$jobs" >/dev/null
}

for kind in static shared; do
  echo "-- ${kind}"
  build=build/ci-package-$kind
  prefix=$work/prefix-$kind
  if [[ $kind == shared ]]; then
    # Configured for /usr, as the Debian packages are, and installed elsewhere for the checks.
    options=(-DBUILD_SHARED_LIBS=ON -DQUORVANE_BUILD_STATIC_TOO=ON -DCMAKE_INSTALL_PREFIX=/usr)
  else
    options=(-DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX="$prefix")
  fi
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release "${options[@]}" \
    -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_EXAMPLES=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    >/dev/null
  cmake --build "$build" -j "$jobs"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  libdir=$(dirname "$(dirname "$(find "$prefix" -name quorvane.pc)")")

  # The installed command starts with no library path, and its documents are there.
  env -u LD_LIBRARY_PATH "$prefix/bin/quorvane" --version
  [[ -f $prefix/share/man/man1/quorvane.1.gz ]] || fail "no man page installed"
  [[ -f $prefix/share/bash-completion/completions/quorvane ]] || fail "no bash completion"
  [[ -f $prefix/share/doc/Quorvane/LICENSE ]] || fail "no licence installed"

  # The CMake consumers: C++ and C in one project, then C alone (no C++ compiler enabled).
  consumer consumer-$kind tests/package/consumer "$prefix"
  "$work/consumer-$kind/consumer_cpp"
  "$work/consumer-$kind/consumer_c"
  targets=(Quorvane::quorvane)
  [[ $kind == shared ]] && targets+=(Quorvane::quorvane_static)
  for target in "${targets[@]}"; do
    consumer "c-only-$kind-${target#*::}" tests/package/c_only "$prefix" \
      -DQUORVANE_TARGET="$target"
    "$work/c-only-$kind-${target#*::}/c_only"
  done

  # An optional find_package with the library's dependencies missing: the configure goes on
  # (pkg-config finding nothing once stopped it); a static package is then not found, and a
  # shared one needs none of them and is.
  PKG_CONFIG_LIBDIR=/nonexistent consumer "optional-$kind-pc" tests/package/optional "$prefix"
  PKG_CONFIG_LIBDIR=/nonexistent consumer "optional-$kind" tests/package/optional "$prefix" \
    -DCMAKE_DISABLE_FIND_PACKAGE_OpenSSL=ON -DCMAKE_DISABLE_FIND_PACKAGE_ICU=ON
  found=$(sed -n 's/^-- Quorvane found: //p' "$work/optional-$kind.log")
  if [[ $kind == shared ]]; then
    [[ $found == 1 ]] || fail "the shared package asked for the library's private dependencies"
    "$work/optional-$kind/optional_c"
  else
    [[ $found == 0 ]] || fail "the static package was found without its dependencies"
  fi

  # The pkg-config consumer: nothing but the flags pkg-config gives.
  export PKG_CONFIG_PATH="$libdir/pkgconfig"
  [[ $(pkg-config --modversion quorvane) == 1.0.0 ]]
  cflags=$(pkg-config --cflags quorvane)
  [[ ${cflags% } == "-I$prefix/include" ]] || fail "unclean include flags: $cflags"
  # A fully static link needs the C++ run-time after ICU, which is C++ itself.
  static_libs=" $(pkg-config --static --libs quorvane) "
  [[ $static_libs == *" -licuuc "*" -lstdc++ "* && $static_libs != *" -lstdc++ "*" -licuuc "* ]] ||
    fail "pkg-config --static does not put -lstdc++ after ICU:$static_libs"
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -Wpedantic -Werror tests/package/c_consumer.c \
    $(pkg-config --cflags --libs quorvane) -o "$work/c_consumer-$kind"
  unset PKG_CONFIG_PATH
  LD_LIBRARY_PATH="$libdir" "$work/c_consumer-$kind"

  needed=$(readelf -d "$work/c_consumer-$kind" | grep -c 'NEEDED.*libquorvane' || true)
  if [[ $kind == shared ]]; then
    [[ $needed == 1 ]] || fail "the C consumer does not link libquorvane.so"
    python3 tests/c_api/check_exports.py nm objdump "$libdir/libquorvane.so"
  else
    [[ $needed == 0 ]] || fail "the static C consumer needs libquorvane.so"
  fi
done

# The Debian packages of the shared build: together, the same files as the install, under /usr.
echo "-- cpack -G DEB"
(cd build/ci-package-shared && cpack -G DEB -B "$work/deb" >/dev/null)
arch=$(dpkg --print-architecture)
for package in libquorvane1 libquorvane-dev quorvane; do
  [[ -f $work/deb/${package}_1.0.0-1_$arch.deb ]] || fail "no package $package"
done
for deb in "$work"/deb/*.deb; do
  dpkg-deb --field "$deb" Package Version Maintainer Depends
  dpkg-deb -x "$deb" "$work/unpacked"
done
dpkg-deb --ctrl-tarfile "$work"/deb/libquorvane1_*.deb | tar -t | grep -qx './triggers' ||
  fail "libquorvane1 has no ldconfig trigger"
file "$work/unpacked/usr/bin/quorvane" | grep -q ', stripped' || fail "the command is not stripped"
lintian --fail-on error --tag-display-limit 0 "$work"/deb/*.deb
if ! diff <(installed_files "$work/prefix-shared") <(installed_files "$work/unpacked/usr"); then
  fail "the Debian packages and the install differ (< install, > packages)"
fi
# Under /usr every flag pkg-config gives is a default that it drops.
deb_pc=$(find "$work/unpacked" -name quorvane.pc)
grep -qx 'prefix=/usr' "$deb_pc" || fail "the package's quorvane.pc is not for /usr"
[[ -z $(PKG_CONFIG_PATH=$(dirname "$deb_pc") pkg-config --cflags quorvane | tr -d ' ') ]] ||
  fail "the package's quorvane.pc gives include flags"
consumer consumer-deb tests/package/consumer "$work/unpacked/usr"
"$work/consumer-deb/consumer_c"
env -u LD_LIBRARY_PATH "$work/unpacked/usr/bin/quorvane" --version >/dev/null
echo "packaging checks passed in $((SECONDS - start)) s"
