#!/usr/bin/env bash
# The instance library, the tool and their tests built with clang under
# ThreadSanitizer: detectors on several threads must share nothing, and the
# tool's parallel files (-j) only their ordered output.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
# The tool runs several files on threads (-j) and its settings search on
# threads: it and its tests need pkg-config, libsndfile, libsoxr, sox,
# opusenc and espeak-ng.
ensure_packages cmake make clang libclang-rt-14-dev libgtest-dev pkg-config libsndfile1-dev \
  libsoxr-dev sox opus-tools espeak-ng
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
cmake --preset tsan
cmake --build --preset tsan -j "$(build_jobs)"
ctest --preset tsan -j "$(build_jobs)"
