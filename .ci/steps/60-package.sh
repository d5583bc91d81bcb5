#!/usr/bin/env bash
# Packaging: installs the library, static and shared, into temporary prefixes; builds and runs
# downstream CMake projects (C++ and C, C alone, an optional find_package with dependencies
# missing) and a C program (pkg-config) against each; runs the installed command; checks the
# installed shared library's exports; packs the shared build into the three Debian packages,
# checks their version, Multi-Arch fields, symbols and shlibs files (a program linked to the
# library gets a ">=" dependency), runs lintian --pedantic on them (nothing above info but the
# changelog of a first upload), and checks that together they hold the installed files and work
# when unpacked.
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
# release_version PREFIX prints the version that the release macros of the header installed in
# PREFIX give, as major.minor.patch.
release_version() {
  printf '%s\n' '#include <quorvane/quorvane.h>' \
    'QUORVANE_VERSION_MAJOR.QUORVANE_VERSION_MINOR.QUORVANE_VERSION_PATCH' |
    cc -E -P -I"$1/include" -x c - | tail -n 1 | tr -d ' '
}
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
  [[ -f $prefix/share/zsh/vendor-completions/_quorvane ]] || fail "no zsh completion"
  [[ -f $prefix/share/fish/vendor_completions.d/quorvane.fish ]] || fail "no fish completion"
  [[ -f $prefix/share/doc/Quorvane/LICENSE ]] || fail "no licence installed"
  [[ -f $prefix/share/doc/quorvane/command.md ]] || fail "no guide to the command installed"

  # One version: the header's release macros, quorvane.pc, the CMake package's version file and
  # the shared library's file name.
  version=$(release_version "$prefix")
  pc_version=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --modversion quorvane)
  config_version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' \
    "$libdir/cmake/Quorvane/QuorvaneConfigVersion.cmake")
  echo "version $version (quorvane.pc $pc_version, CMake package $config_version)"
  [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ && $pc_version == "$version" &&
     $config_version == "$version" ]] || fail "the versions differ"
  if [[ $kind == shared ]]; then
    [[ -f $libdir/libquorvane.so.$version ]] || fail "no libquorvane.so.$version"
  fi
  # The static library's objects carry no compiler identification (.comment sections).
  sections=$(readelf -S --wide "$libdir/libquorvane.a")
  [[ $sections != *' .comment '* ]] || fail "the static library has .comment sections"

  # The CMake consumers: C++ and C in one project, then C alone (no C++ compiler enabled).
  consumer consumer-$kind tests/package/consumer "$prefix"
  "$work/consumer-$kind/consumer_cpp"
  "$work/consumer-$kind/consumer_c"
  # The examples are a project a user builds alone against the install.
  consumer examples-$kind examples "$prefix"
  "$work/examples-$kind/quorvane_example" >/dev/null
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
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for package in libquorvane1 libquorvane-dev quorvane; do
  [[ -f $work/deb/${package}_1.0.0-1_$arch.deb ]] || fail "no package $package"
done
for deb in "$work"/deb/*.deb; do
  dpkg-deb --field "$deb" Package Version Maintainer Multi-Arch Depends
  dpkg-deb -x "$deb" "$work/unpacked"
  [[ $(dpkg-deb --field "$deb" Version) == "$version-1" ]] || fail "$deb is not version $version-1"
done
for package in libquorvane1 libquorvane-dev; do
  [[ $(dpkg-deb --field "$work/deb/${package}_$version-1_$arch.deb" Multi-Arch) == same ]] ||
    fail "$package is not Multi-Arch: same"
done

# The library's package holds the symbols file of the source tree, which lists exactly what
# the library exports: dpkg-gensymbols -c4 fails on a new export or a lost one. It runs at the
# package's own version, as a Debian build does, so that a lost symbol of an older version
# counts as lost. The shlibs file gives a lower bound, never one version.
shlibdeps=$work/shlibdeps
root=$shlibdeps/debian/libquorvane1
mkdir -p "$shlibdeps/debian"
: >"$shlibdeps/debian/control"
dpkg-deb -R "$work/deb/libquorvane1_$version-1_$arch.deb" "$root"
cmp cmake/debian/symbols "$root/DEBIAN/symbols" || fail "the package's symbols file differs"
(cd "$shlibdeps" && dpkg-gensymbols -plibquorvane1 -v"$version-1" -P"$root" \
  -I"$root/DEBIAN/symbols" -O/dev/null -c4) || fail "cmake/debian/symbols is not the exports"
[[ $(cat "$root/DEBIAN/shlibs") == "libquorvane 1 libquorvane1 (>= $version)" ]] ||
  fail "unexpected shlibs file: $(cat "$root/DEBIAN/shlibs")"
# A program linked to the packaged library, as another source package would build it:
# dpkg-shlibdeps makes it depend on libquorvane1 of this version or newer.
mkdir -p "$shlibdeps/debian/consumer/DEBIAN" "$shlibdeps/debian/consumer/usr/bin"
cc -std=c99 -Wall -Wextra -Wpedantic -Werror tests/package/c_consumer.c \
  -I"$work/unpacked/usr/include" -L"$work/unpacked/usr/lib/$multiarch" -lquorvane \
  -o "$shlibdeps/debian/consumer/usr/bin/consumer"
depends=$(cd "$shlibdeps" && dpkg-shlibdeps -O -S"$root" debian/consumer/usr/bin/consumer)
echo "a program linking the library: $depends"
[[ $depends == *"libquorvane1 (>= $version)"* ]] || fail "no libquorvane1 (>= $version) dependency"
dpkg-deb --ctrl-tarfile "$work"/deb/libquorvane1_*.deb | tar -t | grep -qx './triggers' ||
  fail "libquorvane1 has no ldconfig trigger"
file "$work/unpacked/usr/bin/quorvane" | grep -q ', stripped' || fail "the command is not stripped"
# lintian --pedantic, informational tags shown: any error or warning fails, but for the changelog
# of a first upload, which closes no bug report; so does any of the informational tags that the
# build settles (fortified functions, .comment sections in the static library, a symbols file).
lintian --pedantic --display-info --tag-display-limit 0 --fail-on none "$work"/deb/*.deb |
  tee "$work/lintian.log"
if grep -E '^[EW]: ' "$work/lintian.log" | grep -v ': initial-upload-closes-no-bugs '; then
  fail "lintian reports the errors or warnings above"
fi
settled='hardening-no-fortify-functions|static-library-has-unneeded-sections'
settled+='|no-symbols-control-file|unused-override'
if grep -E "^I: [^ ]+: ($settled) " "$work/lintian.log"; then
  fail "lintian reports the tags above again"
fi
# The library and the command call the C library's checked functions (-D_FORTIFY_SOURCE).
for binary in usr/bin/quorvane "usr/lib/$multiarch/libquorvane.so.$version"; do
  imports=$(nm -D --undefined-only "$work/unpacked/$binary")
  [[ $imports =~ U\ __[a-z]+_chk@ ]] || fail "$binary calls none of the checked functions"
done
# The man page's SEE ALSO names files that the packages hold.
see_also=$(zcat "$work/unpacked/usr/share/man/man1/quorvane.1.gz" |
  sed -n '/^\.SH SEE ALSO/,/^\.SH/p' | grep -o '/usr/[^ ,)]*' || true)
[[ -n $see_also ]] || fail "the man page's SEE ALSO names no file"
for file in $see_also; do
  [[ -f $work/unpacked$file ]] || fail "the man page's SEE ALSO names $file, which is not packaged"
done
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
