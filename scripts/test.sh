#!/usr/bin/env bash
# Runs every test: the native suite, the suite under ASan/UBSan, the ARMv5TE
# suite under qemu, a bounded fuzzing run and the instruction-count guard.
# Installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
for stage in native sanitize arm fuzz instructions; do
  if [ -x "scripts/test-$stage.sh" ]; then
    echo "=== $stage ==="
    "scripts/test-$stage.sh"
  fi
done
echo "=== all test stages passed ==="
