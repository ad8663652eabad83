#!/usr/bin/env bash
# The figures of docs/tuning.md: the detector on the
# generated test set (scripts/measure/make-testset.sh) at its defaults, with --auto
# and with the settings `velmora-vad tune` finds, WebRTC's VAD on the same
# files, and the time `tune` takes for 30 minutes of 16 kHz audio on two
# cores. Release build in build/measure; the test set in build/testset, and
# for a check on material the settings were not chosen on, its variant 1 in
# build/testset-v1.
#
#   scripts/measure/measure-testset.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
ensure_packages cmake g++ make pkg-config libsndfile1-dev libsoxr-dev espeak-ng sox \
  libwebrtc-audio-processing1 util-linux time

build=build/measure
set=build/testset
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVELMORA_BUILD_BENCH=ON \
  >/dev/null
cmake --build "$build" -j "$(build_jobs)" --target velmora-vad velmora_webrtc_score >/dev/null
tool="$build/tools/velmora-vad"
[ -f "$set/long_16000.wav" ] || scripts/measure/make-testset.sh "$set" --long 1800
[ -f "$set-v1/quiet_48000.wav" ] || scripts/measure/make-testset.sh "$set-v1" --variant 1
files=()
for f in "$set"/*.wav; do
  case "$f" in */long_*) ;; *) files+=("$f") ;; esac
done
held_out=("$set-v1"/*.wav)
pooled() { grep '^pooled'; }

echo "== ${#files[@]} files, $(soxi -D "${files[@]}" | awk '{ s += $1 } END { printf "%.0f", s }') s"
echo "== defaults (the device's fixed settings, --fixed)"
"$tool" --fixed --reference-dir "$set" "${files[@]}" | pooled
echo "== --auto"
"$tool" --auto --reference-dir "$set" "${files[@]}" 2>/dev/null | pooled
echo "== --auto --no-warmup"
"$tool" --auto --no-warmup --reference-dir "$set" "${files[@]}" 2>/dev/null | pooled
echo "== tune --absolute (best pooled F1)"
tuned=$("$tool" tune --absolute --reference-dir "$set" --plot "$build/tune-f1.svg" "${files[@]}")
sed -n '/^Best/,/^ *3 /p' <<<"$tuned"
read -r -a best <<<"$(sed -n 's/^ *options: *//p' <<<"$tuned")"
for mode in 0 1 2 3; do
  echo "== WebRTC VAD mode $mode (10 ms frames)"
  "$build/bench/velmora_webrtc_score" --mode "$mode" "${files[@]}" | pooled
done
echo "== per condition (F1 / far-from-speech false alarms): defaults, --auto, WebRTC mode 3"
for cond in clean white pink hum quiet; do
  group=("$set/$cond"*_*.wav)
  row="$cond"
  for run in defaults auto; do
    flag=(--fixed)
    [ "$run" = auto ] && flag=(--auto)
    row+=" | $("$tool" "${flag[@]}" --reference-dir "$set" "${group[@]}" 2>/dev/null | pooled |
      sed -E 's/.*F1 ([0-9.]+),.*far from speech ([0-9.]+ %).*/\1 \/ \2/')"
  done
  row+=" | $("$build/bench/velmora_webrtc_score" --mode 3 "${group[@]}" | pooled |
    awk '{ printf "%s / %.1f %%", $2, 100 * $6 }')"
  echo "$row"
done
echo "== variant 1 (${#held_out[@]} files): defaults, --auto, the tuned ${best[*]}, WebRTC mode 3"
"$tool" --fixed --reference-dir "$set-v1" "${held_out[@]}" | pooled
"$tool" --auto --reference-dir "$set-v1" "${held_out[@]}" 2>/dev/null | pooled
"$tool" "${best[@]}" --reference-dir "$set-v1" "${held_out[@]}" | pooled
"$build/bench/velmora_webrtc_score" --mode 3 "${held_out[@]}" | pooled
long="$set/long_16000.wav"
echo "== tune time: $(soxi -D "$long") s of 16 kHz audio, taskset -c 0,1, -j 2"
/usr/bin/time -f "%e s elapsed, %U s user, %M KiB max resident" \
  taskset -c 0,1 "$tool" tune --absolute -j 2 --reference "$set/long_16000.txt" "$long" | sed -n '1,2p'
