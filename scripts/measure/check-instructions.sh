#!/usr/bin/env bash
# Guard against regressions of the per-sample cost: prints the instruction
# counts of scripts/measure/count-instructions.sh (x86-64 under callgrind,
# ARMv5TE under qemu; 20 ms blocks) and exits non-zero when
#   - a handle-family figure exceeds the limit (every supported rate), or
#   - the decider as the front ends run it (automatic settings on, the
#     speech model with them) costs more than the ratio limit times the
#     instance library's detector, at 8, 16 and 48 kHz on both targets, or
#   - on x86-64, the speech model's own share (the decider less the same
#     without the model, the `level` path) exceeds the model ratio times the
#     instance's.
#
#   scripts/measure/check-instructions.sh [native] [arm]   (default: both)
#
# VELMORA_INSTR_LIMIT  the limit in instructions per sample (default 46).
# VELMORA_DECIDER_RATIO_LIMIT  the decider / instance limit (default 2.0).
# VELMORA_MODEL_RATIO  the speech model's share / instance limit (default 0.5).
# Deterministic (instruction counts, not time); a few minutes.
set -euo pipefail
cd "$(dirname "$0")/../.."
limit="${VELMORA_INSTR_LIMIT:-46}"
ratio_limit="${VELMORA_DECIDER_RATIO_LIMIT:-2.0}"
model_ratio="${VELMORA_MODEL_RATIO:-0.5}"
[ $# -eq 0 ] && set -- native arm
out=
for target in "$@"; do
  # The handle path, which the limit is for, at every rate (under qemu, whose
  # per-instruction log is slow, alone); the instance and the decider at 8,
  # 16 and 48 kHz for the ratio.
  rates="8000 11025 12000 16000 22050 24000 32000 44100 48000"
  out+=$(VELMORA_COUNT_RATES="$rates" VELMORA_COUNT_PATHS="handle" \
    scripts/measure/count-instructions.sh "$target")$'\n'
  out+=$(VELMORA_COUNT_RATES="8000 16000 48000" VELMORA_COUNT_PATHS="instance decider" \
    scripts/measure/count-instructions.sh "$target")$'\n'
done
model_out=
for target in "$@"; do
  [ "$target" = native ] || continue
  model_out=$(VELMORA_COUNT_RATES="8000 16000 48000" VELMORA_COUNT_PATHS="instance level decider" \
    scripts/measure/count-instructions.sh native)
  printf '%s\n' "$model_out"
  printf '%s\n' "$model_out" | awk -v ratio="$model_ratio" '
    $1 == "instance" || $1 == "level" || $1 == "decider" { c[$1 " " $2] = $3; r[$2] = 1 }
    END {
      for (rate in r) {
        own = c["decider " rate] - c["level " rate]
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
printf '%s\n' "$out" | awk -v limit="$limit" -v ratio_limit="$ratio_limit" '
  /^[^ ]/ { target = $1 }
  $1 == "handle" && $3 + 0 > limit + 0 {
    printf "FAIL: %s handle path at %s Hz: %s instructions per sample, above %s\n", target, $2, $3, limit
    bad = 1
  }
  $1 == "handle" { n++ }
  $1 == "instance" { instance[target " " $2] = $3 }
  $1 == "decider" { decider[target " " $2] = $3 }
  END {
    if (n == 0) { print "FAIL: no counts"; exit 1 }
    for (k in decider) {
      if (!(k in instance)) { printf "FAIL: no instance figure for %s\n", k; bad = 1; continue }
      r = decider[k] / instance[k]
      m++
      if (r > ratio_limit + 0) {
        printf "FAIL: %s Hz: the decider with automatic settings costs %.2f times the instance\n", k, r
        bad = 1
      }
    }
    if (m == 0) { print "FAIL: no decider counts"; exit 1 }
    if (bad) exit 1
    printf "instruction counts within %s per sample (%d handle figures), the decider within %s times the instance (%d figures)\n", limit, n, ratio_limit, m
  }'
