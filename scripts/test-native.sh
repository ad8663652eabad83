#!/usr/bin/env bash
# Native build (warnings are errors) and the whole native test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
ensure_packages cmake g++ make libgtest-dev binutils pkg-config libsndfile1-dev libsoxr-dev
cmake --preset native
cmake --build --preset native -j "$(build_jobs)"
ctest --preset native -j "$(build_jobs)"
