#!/usr/bin/env bash
# WebAssembly against native, in one Node.js process: builds the WebAssembly package (the wasm
# preset) and the native library's Node.js addon (a shared Release build installed into
# build/bench-web/prefix), then runs bench/web/compare.mjs, which prints a Markdown table.
#   bash bench/web/run.sh       # about a minute; pin it with taskset -c N for steadier figures
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
out=$root/build/bench-web
mkdir -p "$out"
cmake --workflow --preset wasm >/dev/null
(cd bindings/web && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
cmake -S . -B "$out/lib" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON -DQUORVANE_BUILD_TESTS=OFF \
  -DQUORVANE_BUILD_EXAMPLES=OFF -DQUORVANE_BUILD_TOOLS=OFF >/dev/null
cmake --build "$out/lib" -j "$(nproc)" >/dev/null
rm -rf "$out/prefix" && cmake --install "$out/lib" --prefix "$out/prefix" >/dev/null
rm -rf "$out/app" && mkdir "$out/app" && echo '{"private": true}' >"$out/app/package.json"
tarball=$(cd "$out" && npm pack --silent "$root/bindings/node")
(cd "$out/app" && QUORVANE_PREFIX=$out/prefix npm install --offline --no-audit --no-fund \
  --loglevel=error "$out/$tarball" >/dev/null)
echo "Node.js $(node --version); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs); Emscripten $(emcc --version | head -n1 | grep -o '[0-9][0-9.]*' | head -n1)"
echo
# The library's diagnostic line for the failed decryptions does not belong in the table.
QUORVANE_NATIVE=$out/app/node_modules/quorvane node bench/web/compare.mjs "$@" |
  grep -v '^Decryption failed'
