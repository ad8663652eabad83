#!/usr/bin/env bash
# The table of the automatic settings (docs/decisions.md): velmora-vad --auto
# and WebRTC's VAD in mode 3 on the generated test set (scripts/measure/make-testset.sh)
# at 8, 16 and 48 kHz, scored against both label conventions (sentence spans
# and 10 ms frames of the clean speech), on the set the settings were chosen
# on (variant 0) and on a held-out variant, and on the two streams whose
# background steps 24 dB up and down, read from standard input and scored
# from 5 s after the step. Per row: pooled F1, the worst condition's F1 and
# the share of non-speech farther than 0.3 s from speech called voice. Last,
# whether what `tune` learns travels: tuned on four 16 kHz files of the
# training set (clean, white, pink and hum noise at 10 dB), its options run
# on the other conditions at 16 kHz, relative (the default) and --absolute.
#
#   scripts/measure/measure-decisions.sh [--variant N] [--tool PATH] [--no-webrtc]
#                                [-- OPTION...]
#
# --variant N: the held-out variant (default 1), made in build/testset-vN
# when missing. --tool: another velmora-vad (to compare builds; the tune
# part is left out). OPTIONs
# after -- replace --auto (to try explicit settings). Release build in
# build/measure; the training set in build/testset.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
ensure_packages cmake g++ make pkg-config libsndfile1-dev libsoxr-dev espeak-ng sox \
  libwebrtc-audio-processing1

variant=1
tool=
other_tool=0
webrtc=1
opts=(--auto)
while [ $# -gt 0 ]; do
  case "$1" in
    --variant) variant="$2"; shift 2 ;;
    --tool) tool="$2"; other_tool=1; shift 2 ;;
    --no-webrtc) webrtc=0; shift ;;
    --) shift; opts=("$@"); break ;;
    *) echo "usage: $0 [--variant N] [--tool PATH] [--no-webrtc] [-- OPTION...]" >&2; exit 2 ;;
  esac
done

build=build/measure
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVELMORA_BUILD_BENCH=ON \
  >/dev/null
cmake --build "$build" -j "$(build_jobs)" --target velmora-vad velmora_webrtc_score >/dev/null
[ -n "$tool" ] || tool="$build/tools/velmora-vad"
webrtc_score="$build/bench/velmora_webrtc_score"
train=build/testset
held="build/testset-v$variant"
[ -f "$train/streams/step_down.step" ] || scripts/measure/make-testset.sh "$train" >/dev/null
[ -f "$held/streams/step_down.step" ] || scripts/measure/make-testset.sh "$held" --variant "$variant" \
  >/dev/null

# Per-file and pooled "F1 FAfar" lines ("NAME F1 FAFAR", "pooled F1 FAFAR")
# from either scorer's output.
ours() {
  sed -nE 's#^(.*/)?([^/:]+)\.wav: F1 ([0-9.]+|nan),.*far from speech ([0-9.]+|nan) %.*#\2 \3 \4#p
    s#^pooled.*F1 ([0-9.]+|nan),.*far from speech ([0-9.]+|nan) %.*#pooled \1 \2#p'
}
theirs() {
  awk 'NR > 2 { sub(/\.wav$/, "", $1); printf "%s %s %.1f\n", $1, $2, 100 * $6 }'
}
# One table cell group from "NAME F1 FAFAR" lines: pooled F1, worst file's
# F1 (its condition) and pooled FAfar.
summarise() {
  awk '$1 == "pooled" { f1 = $2; far = $3; next }
    w == "" || $2 < w { w = $2; n = $1 }
    END { sub(/_[0-9]+$/, "", n); printf "%s / %s (%s) / %s %%", f1, w, n, far }'
}
pooled_cell() { awk '$1 == "pooled" { printf "%s / %s %%", $2, $3 }'; }

label=${opts[*]}
echo "velmora-vad ${label}; WebRTC's VAD: mode 3, 10 ms frames. Each cell: pooled F1 / worst"
echo "condition's F1 (condition) / far-from-speech false alarms."
echo
echo "| set | labels | rate | velmora-vad $label | WebRTC mode 3 |"
echo "| --- | --- | --- | --- | --- |"
for set in "$train" "$held"; do
  name="training (variant 0)"
  [ "$set" = "$held" ] && name="held out (variant $variant)"
  for labels in spans frames; do
    ref="$set"
    [ "$labels" = frames ] && ref="$set/frames"
    for rate in 8000 16000 48000; do
      files=("$set"/*_"$rate".wav)
      row="| $name | $labels | $rate | $("$tool" "${opts[@]}" --reference-dir "$ref" "${files[@]}" \
        2>/dev/null | ours | summarise) |"
      if [ "$webrtc" = 1 ]; then
        row+=" $("$webrtc_score" --mode 3 --reference-dir "$ref" "${files[@]}" | theirs |
          summarise) |"
      else
        row+=" |"
      fi
      echo "$row"
    done
  done
done
echo
echo "Streams from standard input, 16 kHz, scored from 5 s after the background's 24 dB step."
echo "Each cell: F1 / far-from-speech false alarms."
echo
echo "| set | labels | stream | velmora-vad $label | WebRTC mode 3 |"
echo "| --- | --- | --- | --- | --- |"
for set in "$train" "$held"; do
  name="training"
  [ "$set" = "$held" ] && name="held out"
  for labels in spans frames; do
    ref="$set/streams"
    [ "$labels" = frames ] && ref="$set/streams/frames"
    for s in step_up step_down; do
      from=$(awk '{ print $1 + 5 }' "$set/streams/$s.step")
      row="| $name | $labels | $s | $("$tool" "${opts[@]}" --reference "$ref/$s.txt" \
        --score-from "$from" - <"$set/streams/$s.wav" 2>/dev/null | ours | pooled_cell) |"
      if [ "$webrtc" = 1 ]; then
        row+=" $("$webrtc_score" --mode 3 --reference-dir "$ref" --score-from "$from" \
          "$set/streams/$s.wav" | theirs | pooled_cell) |"
      else
        row+=" |"
      fi
      echo "$row"
    done
  done
done

# Only for this build's --auto (an earlier tool's tune may not search offsets).
[ "${opts[*]}" = --auto ] && [ "$other_tool" = 0 ] || exit 0
echo
echo "tune on ${train}/{clean,white10,pink10,hum10}_16000.wav; its options on the other"
echo "conditions at 16 kHz. Each cell: pooled F1 / far-from-speech false alarms."
echo
echo "| tune | options | labels | training (variant 0) | held out (variant $variant) |"
echo "| --- | --- | --- | --- | --- |"
tuned=()
for c in clean white10 pink10 hum10; do tuned+=("$train/${c}_16000.wav"); done
for mode in relative absolute; do
  flag=()
  [ "$mode" = absolute ] && flag=(--absolute)
  read -r -a best <<<"$("$tool" tune "${flag[@]}" --reference-dir "$train" "${tuned[@]}" |
    sed -n 's/^ *options: *//p')"
  for labels in spans frames; do
    row="| $mode | ${best[*]} | $labels |"
    for set in "$train" "$held"; do
      others=()
      for f in "$set"/*_16000.wav; do
        case "$(basename "$f")" in clean_* | white10_* | pink10_* | hum10_*) ;; *) others+=("$f") ;; esac
      done
      ref="$set"
      [ "$labels" = frames ] && ref="$set/frames"
      row+=" $("$tool" "${best[@]}" --reference-dir "$ref" "${others[@]}" 2>/dev/null | ours |
        pooled_cell) |"
    done
    echo "$row"
  done
done
