#!/usr/bin/env bash
# The whole test suite built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, no recovery: the first report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
# clang and its sanitizer runtimes; GoogleTest; what the command-line tool
# and its tests need (pkg-config, libsndfile, libsoxr; sox and opusenc write
# the tool tests' fixtures, help2man the man page).
ensure_packages cmake make clang libclang-rt-14-dev libgtest-dev binutils \
  pkg-config libsndfile1-dev libsoxr-dev sox opus-tools espeak-ng help2man
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cmake --preset sanitize
cmake --build --preset sanitize -j "$(build_jobs)"
ctest --preset sanitize -j "$(build_jobs)"
