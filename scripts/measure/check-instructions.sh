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
# VELMORA_MODEL_RATIO  on x86-64, the limit of the speech model's own cost
#                      (a decider with automatic settings, with the model
#                      less without it) over the instance path's, at 8000,
#                      16000 and 48000 Hz (default 0.5).
# Deterministic (instruction counts, not time); one to two minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."
limit="${VELMORA_INSTR_LIMIT:-46}"
model_ratio="${VELMORA_MODEL_RATIO:-0.5}"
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
model_out=
for target in "$@"; do
  [ "$target" = native ] || continue
  model_out=$(VELMORA_COUNT_RATES="8000 16000 48000" VELMORA_COUNT_PATHS="instance auto model" \
    scripts/measure/count-instructions.sh native)
  printf '%s\n' "$model_out"
  printf '%s\n' "$model_out" | awk -v ratio="$model_ratio" '
    $1 == "instance" || $1 == "auto" || $1 == "model" { c[$1 " " $2] = $3; r[$2] = 1 }
    END {
      for (rate in r) {
        own = c["model " rate] - c["auto " rate]
        if (own > ratio * c["instance " rate]) {
          printf "FAIL: the speech model at %s Hz: %.1f instructions per sample, above %s of the instance path'"'"'s %s\n", rate, own, ratio, c["instance " rate]
          bad = 1
        }
      }
      if (bad) exit 1
      print "the speech model within " ratio " of the instance path'"'"'s instructions per sample"
    }'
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
