#!/usr/bin/env bash
# The Python and Node.js packages, installed as a user would: the shared library is built and
# installed into a temporary prefix; Debian's python3 makes a virtual environment (with the
# system's setuptools, pytest, mypy and cryptography) and pip installs bindings/python into it
# offline; npm packs bindings/node and installs the tarball into a scratch project. Then both
# test suites run, mypy --strict checks the Python tests, and each package opens the texts the
# other made.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
start=$SECONDS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python=/usr/bin/python3 # Debian's, not a pyenv shim: its packages come from .ci/packages

cmake -S . -B build/ci-bindings -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_EXAMPLES=OFF -DQUORVANE_BUILD_TOOLS=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build/ci-bindings -j "$(nproc)" >/dev/null
cmake --install build/ci-bindings --prefix "$work/prefix" >/dev/null
export QUORVANE_PREFIX=$work/prefix

echo "-- python: pip install (offline, no build isolation)"
"$python" -m venv --system-site-packages "$work/venv"
# setuptools builds in bindings/python/build, where an earlier run's extension, linked with the
# run path of that run's prefix (gone now), would be packed again.
rm -rf bindings/python/build
CFLAGS=-Werror "$work/venv/bin/python" -m pip install --quiet --no-index --no-build-isolation \
  --no-cache-dir ./bindings/python
py=$work/venv/bin/python

echo "-- node: npm pack, npm install of the tarball (offline)"
tarball=$(cd "$work" && npm pack --silent "$root/bindings/node")
mkdir "$work/app"
echo '{"name": "quorvane-ci-app", "private": true}' >"$work/app/package.json"
cp -r bindings/node/test "$work/app/test"
(cd "$work/app" && CFLAGS=-Werror npm install --offline --no-audit --no-fund --loglevel=error \
  "$work/$tarball" >/dev/null)

echo "-- texts for the cross-language check"
(cd "$work" && "$py" "$root/bindings/python/tests/make_texts.py" "$work/python.json")
(cd "$work/app" && node test/make_texts.js "$work/node.json")

echo "-- pytest"
if "$py" -c 'import mypy' 2>/dev/null; then
  (cd bindings/python && "$py" -m mypy --strict --cache-dir "$work/mypy-cache" tests)
fi
(cd "$work" && QUORVANE_PEER_TEXTS=$work/node.json "$py" -m pytest -q -p no:cacheprovider \
  "$root/bindings/python/tests")

echo "-- node --test"
(cd "$work/app" && QUORVANE_PEER_TEXTS=$work/python.json node --test test/quorvane.test.js \
  test/worker.test.js test/peer.test.js)
echo "binding checks passed in $((SECONDS - start)) s"
