#!/usr/bin/env bash
# The constant-time test: the codecs and their callers under valgrind's memcheck with the secret
# bytes marked undefined, in a Release build that declassifies only the codecs' verdicts. Built
# with g++ and with clang++, since either optimiser could turn a mask back into a branch.
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS
cmake --preset constant-time >/dev/null
cmake --build --preset constant-time -j "$(nproc)"
ctest --preset constant-time

clang_build=build/constant-time-clang
cmake --preset constant-time -B "$clang_build" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_COMPILER=clang >/dev/null
cmake --build "$clang_build" -j "$(nproc)" --target quorvane_constant_time_test \
  quorvane_constant_time_web_test
ctest --test-dir "$clang_build" --output-on-failure --no-tests=error -R '^constant_time\.'
echo "constant-time checks passed in $((SECONDS - start)) s"
