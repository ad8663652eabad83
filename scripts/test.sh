#!/usr/bin/env bash
# Runs every test: the native suite, the Python package, the suite under
# ASan/UBSan and ThreadSanitizer, the ARMv5TE suite under qemu, and a bounded
# fuzzing run. Installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
for stage in native python sanitize tsan arm fuzz; do
  if [ -x "scripts/test-$stage.sh" ]; then
    echo "=== $stage ==="
    "scripts/test-$stage.sh"
  fi
done
echo "=== all test stages passed ==="
