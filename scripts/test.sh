#!/usr/bin/env bash
# Runs every test: the native suite, the Python package, the Java binding, the npm
# package (WebAssembly, Node and headless chromium), the suite under ASan/UBSan and
# ThreadSanitizer, the ARMv5TE suite under qemu, the Android libraries and their
# tests on their own bytes (all five ABIs), a bounded fuzzing run and the
# instruction-count guard. Installs what is missing. A stage whose script is
# missing stops the run before any stage starts; a stage that fails does not
# stop the others. Ends with one table: each stage, its result and its time.
#
#   scripts/test.sh            every stage
#   scripts/test.sh STAGE...   those stages, in the order given
#   scripts/test.sh --list     the stages' names, in order, one a line
set -euo pipefail
cd "$(dirname "$0")/.."
# The stages, in the order they run: docs/testing.md and the README list them
# in this order (tests/docs checks it).
stages=(native python java js sanitize tsan arm android fuzz instructions)
if [ "${1:-}" = --list ]; then
  printf '%s\n' "${stages[@]}"
  exit 0
fi
[ $# -gt 0 ] && stages=("$@")
for stage in "${stages[@]}"; do
  if [ ! -x "scripts/test-$stage.sh" ]; then
    echo "error: scripts/test-$stage.sh is missing or not executable: the $stage stage cannot run" >&2
    exit 1
  fi
done
results=()
passed=0
failed=0
for stage in "${stages[@]}"; do
  echo "=== $stage ==="
  start=$SECONDS
  if "scripts/test-$stage.sh"; then
    result=passed
    passed=$((passed + 1))
  else
    result="FAILED (exit $?)"
    failed=$((failed + 1))
  fi
  took=$((SECONDS - start))
  results+=("$(printf '| %-12s | %-16s | %3d min %02d s |' "$stage" "$result" $((took / 60)) $((took % 60)))")
done
echo
echo "| stage        | result           | time         |"
echo "|--------------|------------------|--------------|"
printf '%s\n' "${results[@]}"
echo
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
