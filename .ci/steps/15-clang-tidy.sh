#!/usr/bin/env bash
# clang-tidy's checks in .clang-tidy over the library's sources (src/), every finding an error.
# Only configured, not built: clang-tidy reads the compile commands.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build/ci-tidy -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DQUORVANE_BUILD_TESTS=OFF -DQUORVANE_BUILD_TOOLS=OFF \
  -DQUORVANE_BUILD_EXAMPLES=OFF -DQUORVANE_INSTALL=OFF >/dev/null
run-clang-tidy -quiet -j "$(nproc)" -p build/ci-tidy "$PWD/src/"
