#!/usr/bin/env bash
# The aggressiveness presets' table (docs/decisions.md): velmora-vad --mode 0
# to 3 on the development sets (scripts/model/make_devsets.py) at one rate,
# scored per 10 ms frame from 1 s on against the frame labels: pooled
# precision, recall and the share of non-speech frames farther than 0.3 s
# from speech called voice (FAfar); for far/, which holds no speech, the share
# of frames called voice.
#
#   scripts/measure/measure-modes.sh [RATE]     (8000, 16000 or 48000; default 16000)
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
# shellcheck disable=SC2046
ensure_packages cmake g++ make pkg-config libsndfile1-dev libsoxr-dev sox python3-numpy \
  $(sed 's/#.*//' scripts/model/packages.txt)
rate=${1:-16000}
devsets=build/devsets
[ -f "$devsets/far/index.csv" ] || /usr/bin/python3 scripts/model/make_devsets.py --out "$devsets" \
  >/dev/null
cmake -S . -B build/measure -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/measure --target velmora-vad -j "$(build_jobs)" >/dev/null
tool=build/measure/tools/velmora-vad

echo "| set ($rate Hz) | mode 0 | mode 1 | mode 2 | mode 3 |"
echo "| --- | --- | --- | --- | --- |"
for set in read music spontaneous far; do
  row="| $set |"
  for mode in 0 1 2 3; do
    line=$("$tool" --mode "$mode" --reference-dir "$devsets/$set/frames" --score-from 1 \
      -j "$(build_jobs)" "$devsets/$set"/*_"$rate".wav 2>/dev/null | tail -n 1)
    if [ "$set" = far ]; then
      cell=$(sed -nE 's/.*false alarms ([0-9.]+) %.*/\1 %/p' <<<"$line")
    else
      cell=$(sed -nE 's/.*precision ([0-9.]+), recall ([0-9.]+),.*far from speech ([0-9.]+) %.*/\1 \/ \2 \/ \3 %/p' \
        <<<"$line")
    fi
    row+=" $cell |"
  done
  echo "$row"
done
