#!/usr/bin/env bash
# The concurrency tests under ThreadSanitizer (clang): the load test with all ten operations
# from many threads, and the tests that use a second thread.
set -euo pipefail
cmake --preset tsan
cmake --build --preset tsan -j "$(nproc)"
# Kernels with high mmap randomisation can break ThreadSanitizer's address layout; run without
# address randomisation when setarch allows it.
if setarch "$(uname -m)" -R true 2>/dev/null; then
  setarch "$(uname -m)" -R ctest --preset tsan
else
  ctest --preset tsan
fi
