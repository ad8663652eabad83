#!/usr/bin/env bash
# The development sets' table (docs/model.md): velmora-vad under each set of
# options and WebRTC's VAD in mode 3 on the sets of scripts/model/make_devsets.py
# (read prompts in noise, dialogue over music, spontaneous-sounding speech,
# and no speech at all), at 8, 16 and 48 kHz. Every run is scored per 10 ms
# frame, pooled over the set's files at the rate, from 1 s on: F1 (and the
# worst file's) and the share of non-speech frames farther than 0.3 s from
# speech called voice (FAfar), against the frame labels, and F1 against the
# utterance spans.
#
#   scripts/measure/measure-devsets.sh [--devsets DIR] [--tool PATH] [--no-webrtc]
#                                      [--options "OPTION..."]...
#
# Each --options gives one column (default: "--auto --no-model", the level
# path, and "--auto", with the speech model).
# DIR defaults to build/devsets, made when missing. Release build in
# build/measure.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
# shellcheck disable=SC2046
ensure_packages cmake g++ make pkg-config libsndfile1-dev libsoxr-dev sox python3-numpy \
  libwebrtc-audio-processing1 $(sed 's/#.*//' scripts/model/packages.txt)

devsets=build/devsets
tool=
webrtc=1
columns=()
while [ $# -gt 0 ]; do
  case "$1" in
    --devsets) devsets="$2"; shift 2 ;;
    --tool) tool="$2"; shift 2 ;;
    --no-webrtc) webrtc=0; shift ;;
    --options) columns+=("$2"); shift 2 ;;
    *) echo "usage: $0 [--devsets DIR] [--tool PATH] [--no-webrtc] [--options \"OPTION...\"]..." >&2
      exit 2 ;;
  esac
done
[ ${#columns[@]} -gt 0 ] || columns=("--auto --no-model" "--auto")

build=build/measure
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVELMORA_BUILD_BENCH=ON \
  >/dev/null
cmake --build "$build" -j "$(build_jobs)" --target velmora-vad velmora_webrtc_score >/dev/null
[ -n "$tool" ] || tool="$build/tools/velmora-vad"
webrtc_score="$build/bench/velmora_webrtc_score"
[ -f "$devsets/far/index.csv" ] || /usr/bin/python3 scripts/model/make_devsets.py --out "$devsets" \
  >/dev/null
score_from=1

# "NAME F1 FAFAR" lines per file and "pooled F1 FAFAR" from either scorer's
# output.
ours() {
  sed -nE 's#^(.*/)?([^/:]+)\.wav: F1 ([0-9.]+|nan|n/a),.*far from speech ([0-9.]+|nan|n/a) %.*#\2 \3 \4#p
    s#^pooled.*F1 ([0-9.]+|nan|n/a),.*far from speech ([0-9.]+|nan|n/a) %.*#pooled \1 \2#p'
}
theirs() {
  awk 'NR > 2 { sub(/\.wav$/, "", $1); printf "%s %s %.1f\n", $1, $2, 100 * $6 }'
}
# "F1 FAFAR WORST_F1 WORST_NAME" from those lines.
pooled() {
  awk '$1 == "pooled" { f1 = $2; far = $3; next }
    $2 != "n/a" && $2 != "nan" && (w == "" || $2 < w) { w = $2; n = $1 }
    END { sub(/_[0-9]+$/, "", n); print f1, far, (w == "" ? "-" : w), (n == "" ? "-" : n) }'
}
# One cell from the frame labels' "F1 FAFAR WORST NAME" and the spans' F1.
cell() {
  awk -v f="$1" -v far="$2" -v w="$3" -v n="$4" -v s="$5" -v speech="$6" 'BEGIN {
    if (speech) printf "%.3f (%s %.3f) / %.1f %% / %.3f", f, n, w, far, s
    else printf "%.1f %%", far }'
}

header="| set | rate |"
rule="| --- | --- |"
for c in "${columns[@]}"; do header+=" velmora-vad $c |"; rule+=" --- |"; done
[ "$webrtc" = 0 ] || { header+=" WebRTC mode 3 |"; rule+=" --- |"; }
echo "Each cell: F1 on 10 ms frames (the worst file's condition and F1) / far-from-speech false"
echo "alarms / F1 on utterance spans, pooled over the set's files at the rate, from ${score_from} s on"
echo "(far/, which holds no speech: the share of frames called voice)."
echo
echo "$header"
echo "$rule"
for set in read music spontaneous far; do
  speech=1
  [ "$set" = far ] && speech=0
  for rate in 8000 16000 48000; do
    files=("$devsets/$set"/*_"$rate".wav)
    [ -f "${files[0]}" ] || continue
    row="| $set (${#files[@]} files) | $rate |"
    for c in "${columns[@]}"; do
      read -r -a opts <<<"$c"
      read -r f far w n <<<"$("$tool" "${opts[@]}" --reference-dir "$devsets/$set/frames" \
        --score-from "$score_from" "${files[@]}" 2>/dev/null | ours | pooled)"
      read -r s _ <<<"$("$tool" "${opts[@]}" --reference-dir "$devsets/$set" \
        --score-from "$score_from" "${files[@]}" 2>/dev/null | ours | pooled)"
      row+=" $(cell "$f" "$far" "$w" "$n" "$s" "$speech") |"
    done
    if [ "$webrtc" = 1 ]; then
      read -r f far w n <<<"$("$webrtc_score" --mode 3 --reference-dir "$devsets/$set/frames" \
        --score-from "$score_from" "${files[@]}" | theirs | pooled)"
      read -r s _ <<<"$("$webrtc_score" --mode 3 --reference-dir "$devsets/$set" \
        --score-from "$score_from" "${files[@]}" | theirs | pooled)"
      row+=" $(cell "$f" "$far" "$w" "$n" "$s" "$speech") |"
    fi
    echo "$row"
  done
done
