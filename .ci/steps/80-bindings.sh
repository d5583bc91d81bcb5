#!/usr/bin/env bash
# The Python and Node.js packages, built and installed as a user would, on a machine with no
# Quorvane installed: Debian's python3 -m build makes the sdist and, from it, the wheel (offline,
# the library compiled in); npm packs bindings/node and installs the tarball into a scratch
# project (offline, the library compiled in; its shared JavaScript face and WebAssembly engine come
# from bindings/web, built first). Each extension must export its entry point and
# nothing of the library, and need no libquorvane. Both test suites run (the Node.js one, with the
# one table of cases, on both of its engines), an install with no compiler on PATH must run on
# WebAssembly, mypy --strict checks the Python tests, tsc --strict compiles typed ES module user
# code (typescript from the npm registry, pinned by test/types' lock), and each package opens the
# texts the other made. Then
# the option of an installed shared library, once for each package: two more installs from the
# same tree in fresh environments, against a prefix and then without, must each load what they
# were pointed at.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
start=$SECONDS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python=/usr/bin/python3 # Debian's, not a pyenv shim: its packages come from .ci/packages
jobs=$(nproc)
((jobs > 6)) && jobs=6
export QUORVANE_BUILD_JOBS=$jobs
export CFLAGS=-Werror CXXFLAGS=-Werror

# fail prints its arguments and stops the step.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# exports_only FILE REQUIRED [OPTIONAL...] checks that FILE's dynamic symbol table defines
# REQUIRED and nothing but the OPTIONAL symbols besides, that FILE needs no libquorvane, and that
# it binds every symbol when it is loaded (a lazy binding in the middle of a call leaves the
# call's text in dead stack).
exports_only() {
  local file=$1 required=$2 symbol
  shift 2
  local found
  found=$(nm -D --defined-only "$file" | awk '{print $3}')
  grep -qx "$required" <<<"$found" || fail "$file does not export $required"
  for symbol in $found; do
    [[ "$symbol" == "$required" || " $* " == *" $symbol "* ]] || fail "$file exports $symbol"
  done
  ! readelf -d "$file" | grep -q 'NEEDED.*libquorvane' || fail "$file needs libquorvane"
  readelf -d "$file" | grep -Eq 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' || fail "$file binds lazily"
}

echo "-- the packages' licence and version are the library's"
version=$(sed -n 's/^project(Quorvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for license in bindings/python/LICENSE bindings/node/LICENSE; do
  cmp -s LICENSE "$license" || fail "$license differs from LICENSE"
done
grep -qx "__version__ = \"$version\".*" bindings/python/src/quorvane/__init__.py ||
  fail "quorvane.__version__ is not $version"
[[ $(node -p "require('./bindings/node/package.json').version") == "$version" ]] ||
  fail "bindings/node/package.json's version is not $version"

echo "-- python: python3 -m build --no-isolation (offline), pip install of the wheel"
(cd bindings/python && "$python" -m build --no-isolation --outdir "$work/dist" . >"$work/build.log" 2>&1) ||
  { tail -30 "$work/build.log"; fail "python3 -m build"; }
# carries ARCHIVE FILE tells whether the tar archive holds FILE.
carries() {
  tar tzf "$1" >"$work/listing"
  grep -qx "$2" "$work/listing"
}
sdist=$work/dist/quorvane-$version.tar.gz
carries "$sdist" "quorvane-$version/library/src/CMakeLists.txt" ||
  fail "the sdist carries no library sources"
carries "$sdist" "quorvane-$version/LICENSE" || fail "the sdist carries no LICENSE"
"$python" -m venv --system-site-packages "$work/venv"
py=$work/venv/bin/python
"$py" -m pip install --quiet --no-index --no-deps "$work"/dist/quorvane-*.whl
extension=$(cd "$work" && "$py" -c 'import quorvane._quorvane as m; print(m.__file__)')
exports_only "$extension" PyInit__quorvane

echo "-- node: npm pack (the shared face and WebAssembly engine from bindings/web), npm install"
cmake --workflow --preset wasm >/dev/null
(cd bindings/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
tarball=$(cd "$work" && npm pack --silent "$root/bindings/node")
carries "$work/$tarball" package/library/src/CMakeLists.txt ||
  fail "the tarball carries no library sources"
carries "$work/$tarball" package/LICENSE || fail "the tarball carries no LICENSE"
[[ ! -e bindings/node/library ]] || fail "npm pack left bindings/node/library behind"
mkdir "$work/app"
echo '{"name": "quorvane-ci-app", "private": true}' >"$work/app/package.json"
cp -r bindings/node/test "$work/app/test"
# The table of cases and its walker, where the copied test/conformance.test.mjs looks for them.
mkdir "$work/app/test/conformance"
cp tests/conformance/cases.json bindings/web/test/conformance.mjs "$work/app/test/conformance/"
(cd "$work/app" && QUORVANE_ENGINE=native npm install --offline --no-audit --no-fund \
  --loglevel=error "$work/$tarball" >/dev/null)
# node_api_module_get_api_version_v1 comes with the headers of newer Node.js releases.
exports_only "$work/app/node_modules/quorvane/build/Release/quorvane.node" napi_register_module_v1 \
  node_api_module_get_api_version_v1
# Which Node-API functions the addon uses is settled when it is built: it looks nothing up.
! nm -D --undefined-only "$work/app/node_modules/quorvane/build/Release/quorvane.node" |
  grep -qw dlsym || fail "the addon looks symbols up with dlsym"

echo "-- texts for the cross-language check"
(cd "$work" && "$py" "$root/bindings/python/tests/make_texts.py" "$work/python.json")
(cd "$work/app" && node test/make_texts.js "$work/node.json")

echo "-- pytest"
if "$py" -c 'import mypy' 2>/dev/null; then
  (cd bindings/python && MYPYPATH="$root/tests/conformance" "$py" -m mypy --strict \
    --cache-dir "$work/mypy-cache" tests)
fi
(cd "$work" && QUORVANE_PEER_TEXTS=$work/node.json "$py" -m pytest -q -p no:cacheprovider \
  "$root/bindings/python/tests")

echo "-- node --test, on the native engine and on the WebAssembly engine"
for engine in native wasm; do
  (cd "$work/app" && QUORVANE_ENGINE=$engine QUORVANE_PEER_TEXTS=$work/python.json node --test \
    test/quorvane.test.js test/worker.test.js test/peer.test.js test/esm.test.mjs \
    test/conformance.test.mjs)
done

echo "-- node: npm install with no compiler on PATH: the WebAssembly engine"
# PATH keeps what npm and node-gyp run (node, sh, python3, make) and no C or C++ compiler.
mkdir -p "$work/bare-bin" "$work/app-bare"
for tool in node sh python3 make; do ln -s "$(command -v "$tool")" "$work/bare-bin/$tool"; done
npm_cli=$(realpath "$(command -v npm)")
echo '{"name": "quorvane-ci-bare", "private": true}' >"$work/app-bare/package.json"
(cd "$work/app-bare" && PATH=$work/bare-bin node "$npm_cli" install --offline --no-audit --no-fund \
  --loglevel=error "$work/$tarball" >"$work/bare.log" 2>&1) || { cat "$work/bare.log"; fail "npm install with no compiler"; }
(cd "$work/app-bare" && node -e "const q = require('quorvane');
  if (q.engine !== 'wasm' || q.decodeSeed(q.otpEncode('a:b')) !== 'b') process.exit(1);") ||
  fail "the install with no compiler does not run on the WebAssembly engine"

echo "-- tsc --strict --module nodenext on typed user code, then the code run"
(cd "$work/app/test/types" && npm ci --no-audit --no-fund --loglevel=error >/dev/null &&
  node node_modules/typescript/bin/tsc -p . && node out/app.mjs)

echo "-- the installed shared library, as an option"
cmake -S . -B build/ci-bindings -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_EXAMPLES=OFF -DQUORVANE_BUILD_TOOLS=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build/ci-bindings -j "$jobs" >/dev/null
cmake --install build/ci-bindings --prefix "$work/prefix" >/dev/null
shared=$(realpath "$work"/prefix/lib*/libquorvane.so.1)
# loaded PYTHON prints the libquorvane that the extension brings into the process, if any.
loaded() {
  (cd "$work" && "$1" -c 'import quorvane; print(*sorted({line.split()[-1] for line in
    open("/proc/self/maps") if "libquorvane" in line}))')
}
# Two installs from the same tree into fresh environments: each builds again (setuptools keeps
# bindings/python/build between them) and loads what it was pointed at.
"$python" -m venv --system-site-packages "$work/venv-shared"
QUORVANE_PREFIX=$work/prefix "$work/venv-shared/bin/python" -m pip install --quiet --no-index \
  --no-build-isolation --no-cache-dir ./bindings/python
[[ $(loaded "$work/venv-shared/bin/python") == "$shared" ]] ||
  fail "the install against the prefix does not load $shared"
"$python" -m venv --system-site-packages "$work/venv-again"
"$work/venv-again/bin/python" -m pip install --quiet --no-index --no-build-isolation \
  --no-cache-dir ./bindings/python
[[ -z $(loaded "$work/venv-again/bin/python") ]] ||
  fail "the standalone install after it still loads $(loaded "$work/venv-again/bin/python")"
mkdir "$work/app-shared"
echo '{"name": "quorvane-ci-shared", "private": true}' >"$work/app-shared/package.json"
(cd "$work/app-shared" && QUORVANE_PREFIX=$work/prefix npm install --offline --no-audit --no-fund \
  --loglevel=error "$work/$tarball" >/dev/null)
addon=$work/app-shared/node_modules/quorvane/build/Release/quorvane.node
[[ $(realpath "$(ldd "$addon" | awk '/libquorvane/ {print $3}')") == "$shared" ]] ||
  fail "the addon built against the prefix does not load $shared"
(cd "$work/app-shared" && node -e "const q = require('quorvane');
  if (q.decodeSeed(q.otpEncode('a:b')) !== 'b') process.exit(1);")
echo "binding checks passed in $((SECONDS - start)) s"
