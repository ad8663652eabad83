#!/usr/bin/env bash
# The instance library and its tests built with clang under
# ThreadSanitizer: detectors on several threads must share nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
ensure_packages cmake make clang libclang-rt-14-dev libgtest-dev
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
cmake --preset tsan
cmake --build --preset tsan -j "$(build_jobs)"
ctest --preset tsan -j "$(build_jobs)"
