#!/usr/bin/env bash
# The instruction-count guard (scripts/measure/check-instructions.sh) as a stage of
# the test command, where valgrind is available (installed here when the
# script may install packages).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
if ! command -v valgrind >/dev/null && ! ensure_packages valgrind; then
  echo "valgrind not available: instruction-count guard skipped"
  exit 0
fi
exec scripts/measure/check-instructions.sh
