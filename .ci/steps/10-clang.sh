#!/usr/bin/env bash
# The same build and tests with clang++, warnings as errors.
set -euo pipefail
cmake -S . -B build/ci-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DQUORVANE_BUILD_TESTS=ON
cmake --build build/ci-clang -j "$(nproc)"
ctest --test-dir build/ci-clang --output-on-failure -j "$(nproc)" --no-tests=error
