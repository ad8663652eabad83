#!/usr/bin/env bash
# Native build (warnings are errors), the whole native test suite, and the
# scripts checked by shellcheck (scripts/lint-shell.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
ensure_packages cmake g++ make libgtest-dev binutils pkg-config libsndfile1-dev libsoxr-dev \
  shellcheck
scripts/lint-shell.sh
cmake --preset native
cmake --build --preset native -j "$(build_jobs)"
ctest --preset native -j "$(build_jobs)"
