#!/usr/bin/env bash
# The figures of docs/decisions.md ("Cues beyond level"): velmora-vad --auto with the cues beyond level
# (the default) and without them (--no-cues, the level gate alone) on the
# generated noise set (scripts/measure/make-noise-testset.sh) and on the standard
# test set (scripts/measure/make-testset.sh), against both label conventions; the
# level gate alone with its threshold raised, for comparing at equal recall;
# and the cost of the cues per audio second (velmora_ratio_bench).
# Release build in build/measure; the sets in build/noise-testset and
# build/testset.
#
#   scripts/measure/measure-cues.sh [--no-bench]
#
# The instruction counts of the cues: VELMORA_COUNT_PATHS="instance decider
# cues" scripts/measure/count-instructions.sh native.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
ensure_packages cmake g++ make pkg-config libsndfile1-dev libsoxr-dev espeak-ng sox gawk

bench=1
[ "${1:-}" = --no-bench ] && bench=0
build=build/measure
noise=build/noise-testset
set=build/testset
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVELMORA_BUILD_BENCH=ON \
  >/dev/null
cmake --build "$build" -j "$(build_jobs)" --target velmora-vad velmora_ratio_bench >/dev/null
tool="$build/tools/velmora-vad"
[ -f "$noise/music_48000.wav" ] || scripts/measure/make-noise-testset.sh "$noise"
[ -f "$set/quiet_48000.wav" ] || scripts/measure/make-testset.sh "$set"

# "F1 recall far-false-alarms%" of the pooled score line.
score() {
  "$tool" "$@" 2>/dev/null | grep '^pooled' |
    sed -E 's/.*F1 ([0-9.]+),.*recall ([0-9.]+),.*far from speech ([0-9.]+) %.*/F1 \1  recall \2  far \3 %/'
}

for labels in sentences frames; do
  ref="$noise"
  [ "$labels" = frames ] && ref="$noise/frames"
  echo "== noise set, $labels labels: --auto (cues) | --auto --no-cues"
  for kind in keyboard fan traffic door phone music all; do
    files=("$noise"/*.wav)
    [ "$kind" = all ] || files=("$noise/${kind}"_*.wav)
    printf '%-9s %s | %s\n' "$kind" "$(score --auto --reference-dir "$ref" "${files[@]}")" \
      "$(score --auto --no-cues --reference-dir "$ref" "${files[@]}")"
  done
  for rate in 8000 16000 48000; do
    printf '%-9s %s | %s\n' "$rate" \
      "$(score --auto --reference-dir "$ref" "$noise"/*_"$rate".wav)" \
      "$(score --auto --no-cues --reference-dir "$ref" "$noise"/*_"$rate".wav)"
  done
  echo "== noise set, $labels labels: the level gate alone at raised thresholds (equal recall)"
  for t in 2 3 4 5 6 8; do
    printf 'threshold %-3s %s\n' "$t" \
      "$(score --auto --no-cues --threshold "$t" --reference-dir "$ref" "$noise"/*.wav)"
  done
done
echo "== standard set (sentence labels): --auto (cues) | --auto --no-cues"
for cond in clean white20 white10 white5 pink20 pink10 pink5 hum20 hum10 hum5 quiet all; do
  files=("$set"/*.wav)
  [ "$cond" = all ] || files=("$set/${cond}"_*.wav)
  printf '%-9s %s | %s\n' "$cond" "$(score --auto --reference-dir "$set" "${files[@]}")" \
    "$(score --auto --no-cues --reference-dir "$set" "${files[@]}")"
done
if [ "$bench" = 1 ]; then
  echo "== cost: the detector with the cues (cues) against the detector alone (instance), c/i"
  "$build/bench/velmora_ratio_bench" 2>/dev/null
fi
