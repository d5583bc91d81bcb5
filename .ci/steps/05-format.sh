#!/usr/bin/env bash
# Every tracked C and C++ file, the bindings' C among them, laid out as .clang-format says.
set -euo pipefail
cd "$(dirname "$0")/../.."
git ls-files -z -- '*.c' '*.h' '*.cc' '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run -Werror
