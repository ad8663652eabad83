#!/usr/bin/env bash
# Guard against regressions of the per-sample cost: prints the instruction
# counts of scripts/measure/count-instructions.sh (x86-64 under callgrind, ARMv5TE
# under qemu; the handle family, and on x86-64 the instance library too;
# 20 ms blocks; every supported rate) and exits non-zero when a handle-family
# figure exceeds the limit.
#
#   scripts/measure/check-instructions.sh [native] [arm]   (default: both)
#
# VELMORA_INSTR_LIMIT  the limit in instructions per sample (default 46).
# Deterministic (instruction counts, not time); one to two minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."
limit="${VELMORA_INSTR_LIMIT:-46}"
[ $# -eq 0 ] && set -- native arm
export VELMORA_COUNT_RATES="8000 11025 12000 16000 22050 24000 32000 44100 48000"
# Both paths under callgrind; under qemu, whose per-instruction log is slow,
# the handle path, which the limit is for.
out=
for target in "$@"; do
  paths="handle instance"
  [ "$target" = arm ] && paths=handle
  out+=$(VELMORA_COUNT_PATHS="$paths" scripts/measure/count-instructions.sh "$target")$'\n'
done
printf '%s\n' "$out"
printf '%s\n' "$out" | awk -v limit="$limit" '
  /^[^ ]/ { target = $1 }
  $1 == "handle" && $3 + 0 > limit + 0 {
    printf "FAIL: %s handle path at %s Hz: %s instructions per sample, above %s\n", target, $2, $3, limit
    bad = 1
  }
  $1 == "handle" { n++ }
  END {
    if (n == 0) { print "FAIL: no counts"; exit 1 }
    if (bad) exit 1
    printf "instruction counts within %s per sample (%d handle figures)\n", limit, n
  }'
