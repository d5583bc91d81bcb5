#!/usr/bin/env bash
# The WebAssembly package: Debian's Emscripten builds the module (the wasm preset), npm ci
# installs the package's pinned dependencies, and the package is held under 300 KiB. Its tests
# run in Node.js and, through the example page, in Debian's headless Chromium, both with the
# native library's Node.js addon (built and installed into a temporary prefix, as 80-bindings
# does) as the other side of the cross-check. Then the packed tarball is installed offline into
# a scratch project and loaded through both entry points. The page's screenshot stays in
# build/web/inspector.png.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
start=$SECONDS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "-- wasm: $(emcc --version | head -n1)"
cmake --workflow --preset wasm >/dev/null
(cd bindings/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)

echo "-- package size"
tarball=$(cd "$work" && npm pack --silent "$root/bindings/web")
unpacked=$(tar -tvzf "$work/$tarball" | awk '{ sum += $3 } END { print sum }')
echo "quorvane-web: $unpacked bytes in its files, $(stat -c %s "$work/$tarball") bytes packed (gzip)"
if ((unpacked >= 300 * 1024)); then
  echo "the package is $unpacked bytes, over 300 KiB" >&2
  exit 1
fi

echo "-- the native addon, for the cross-check"
cmake -S . -B build/ci-web-native -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_EXAMPLES=OFF -DQUORVANE_BUILD_TOOLS=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build/ci-web-native -j "$(nproc)" >/dev/null
cmake --install build/ci-web-native --prefix "$work/prefix" >/dev/null
native_tarball=$(cd "$work" && npm pack --silent "$root/bindings/node")
mkdir "$work/native"
echo '{"name": "quorvane-web-ci-native", "private": true}' >"$work/native/package.json"
(cd "$work/native" && QUORVANE_PREFIX=$work/prefix CFLAGS=-Werror npm install --offline --no-audit \
  --no-fund --loglevel=error "$work/$native_tarball" >/dev/null)
export QUORVANE_NATIVE=$work/native/node_modules/quorvane

echo "-- node --test (Node.js $(node --version))"
(cd bindings/web && node --test test/)

echo "-- headless Chromium"
(cd bindings/web && node --test test/browser.mjs)

echo "-- the benchmark, every row once"
node bench/web/compare.mjs --smoke >/dev/null

echo "-- the packed package, installed offline, through import and require"
# npm install --offline resolves the tarball's dependencies through their registry entries in
# npm's cache, and fails with ENOTCACHED where one is missing. npm ci above leaves the abbreviated
# entry (it asks with Accept: application/vnd.npm.install-v1+json), but this install asks for the
# full one (Accept: application/json): on a machine whose cache never held that, the install fails.
# So npm cache add first fetches, through the registry, exactly the versions the lock names for the
# runtime dependencies, which caches the full entries and the tarballs; the install then stays
# --offline and takes those versions, which package.json pins.
locked=$(node -e "const lock = require('./bindings/web/package-lock.json');
  for (const [where, entry] of Object.entries(lock.packages))
    if (where.startsWith('node_modules/') && !entry.dev) console.log(where.slice(13) + '@' + entry.version);")
# shellcheck disable=SC2086 # one name@version a word
npm cache add $locked --loglevel=error
mkdir "$work/app"
echo '{"name": "quorvane-web-ci-app", "private": true}' >"$work/app/package.json"
(cd "$work/app" && npm install --offline --no-audit --no-fund --loglevel=error "$work/$tarball" >/dev/null)
(cd "$work/app" && node --input-type=module -e "
  import * as q from 'quorvane-web';
  const key = q.generateRandomAESKeyString();
  if (q.decodeSeed(q.encodeSeed('a@b.c', 'pw', key), key) !== true) process.exit(1);" &&
  node -e "
  const q = require('quorvane-web');
  q.ready.then(() => { if (q.otpDecode(q.otpEncode('x')) !== 'x') process.exit(1); });")
echo "web checks passed in $((SECONDS - start)) s"
