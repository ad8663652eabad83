#!/usr/bin/env bash
# The decision layer's output on one build against the desktop's, on the same
# recordings: every decision of every call, the segment events, the stream's
# length and the settings in force at the end (java/src/test/native/
# decider_trace.cpp), identical for each case of the table below.
#
#   compare_decisions.sh RECORDINGS DESKTOP_TRACE [EMULATOR...] TRACE
#
# RECORDINGS: java/src/test/make-recordings.sh's folder, at 8000, 16000 and
# 48000 Hz.
set -euo pipefail
recordings=${1:?usage: compare_decisions.sh RECORDINGS DESKTOP_TRACE [EMULATOR...] TRACE}
desktop=${2:?}
shift 2
target=("$@")
[ ${#target[@]} -ge 1 ] || { echo "usage: compare_decisions.sh RECORDINGS DESKTOP_TRACE [EMULATOR...] TRACE" >&2; exit 2; }

# encoding calls auto offline block min_speech min_silence pad no_warmup [att thr hang
# [mode max_speech]] (rules "-": none set):
# the automatic settings on a stream and measured offline, explicit settings with the segment rules, float input; call lengths
# that cut frames and blocks anywhere.
cases=(
  "s16 320 1 0 0 - - - 0"
  "s16 37,1001,1 1 0 0 250 100 30 0"
  "s16 4096 1 1 0 250 200 30 1"
  "f32 333,7 0 0 0 100 300 0 0 30 - 20"
  "s16 160 1 0 0 - - - 0 - 3.5 -"
  "s16 320 1 1 0 250 100 30 0 - - - 3 1500"
)
failures=0
compared=0
for rate in 8000 16000 48000; do
  for c in "${cases[@]}"; do
    read -r -a a <<<"$c"
    file=$recordings/speech-$rate.${a[0]}
    [ -f "$file" ] || { echo "FAIL: no $file" >&2; exit 1; }
    args=("${a[0]}" "$file" "$rate" "${a[@]:1}")
    want=$("$desktop" "${args[@]}")
    got=$("${target[@]}" "${args[@]}")
    if [ "$want" != "$got" ]; then
      echo "FAIL: $rate Hz, case '$c': differs from the desktop's" >&2
      diff <(echo "$want") <(echo "$got") | head -5 >&2
      failures=$((failures + 1))
    fi
    # (A trace without segments would compare little.)
    grep -q '^e' <<<"$want" || { echo "FAIL: $rate Hz, case '$c': no segment" >&2; failures=$((failures + 1)); }
    compared=$((compared + 1))
  done
done
[ "$failures" -eq 0 ] || exit 1
echo "decisions as the desktop's in all $compared cases"
