#!/usr/bin/env bash
# Runs every test: the native suite, the suite under ASan/UBSan, the ARMv5TE
# suite under qemu, and a bounded fuzzing run. Installs what is missing. A
# stage whose script is missing fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
for stage in native sanitize arm fuzz; do
  script="scripts/test-$stage.sh"
  if [ ! -x "$script" ]; then
    echo "error: $script is missing or not executable: the $stage stage cannot run" >&2
    exit 1
  fi
  echo "=== $stage ==="
  "$script"
done
echo "=== all test stages passed ==="
