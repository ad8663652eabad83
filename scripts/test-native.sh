#!/usr/bin/env bash
# Native build (warnings are errors), the whole native test suite, and the
# scripts checked by shellcheck (scripts/lint-shell.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
# Compilers, GoogleTest, binutils for the binary-interface checks; what the
# command-line tool and its tests need (pkg-config, libsndfile, libsoxr; sox,
# opusenc and espeak-ng write the tool tests' fixtures, help2man the man
# page); and the shell script linter.
ensure_packages cmake g++ make libgtest-dev binutils pkg-config libsndfile1-dev libsoxr-dev \
  sox opus-tools espeak-ng help2man \
  shellcheck
scripts/lint-shell.sh
cmake --preset native
cmake --build --preset native -j "$(build_jobs)"
ctest --preset native -j "$(build_jobs)"
