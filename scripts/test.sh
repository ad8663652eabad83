#!/usr/bin/env bash
# Runs every test: the native suite, the Python package, the Java binding, the npm
# package (WebAssembly, Node and headless chromium), the suite under ASan/UBSan and
# ThreadSanitizer, the ARMv5TE suite under qemu, the Android libraries and their
# tests on their own bytes (all five ABIs), a bounded fuzzing run and the
# instruction-count guard. Installs what is missing. A stage whose script is
# missing stops the run before any stage starts.
set -euo pipefail
cd "$(dirname "$0")/.."
stages=(native python java js sanitize tsan arm android fuzz instructions)
for stage in "${stages[@]}"; do
  if [ ! -x "scripts/test-$stage.sh" ]; then
    echo "error: scripts/test-$stage.sh is missing or not executable: the $stage stage cannot run" >&2
    exit 1
  fi
done
for stage in "${stages[@]}"; do
  echo "=== $stage ==="
  "scripts/test-$stage.sh"
done
echo "=== all test stages passed ==="
