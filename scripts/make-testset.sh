#!/usr/bin/env bash
# Makes the labelled test set used to measure the detector's settings: English
# sentences spoken by espeak-ng at known times, clean and with white, pink and
# mains-hum noise made by sox at 20, 10 and 5 dB SNR, speech at several levels
# and quiet speech 20 dB down, at 8000, 16000 and 48000 Hz. Each NAME.wav gets
# NAME.txt, an Audacity label track of its sentences (start and end in
# seconds, from the sample counts the file was assembled from).
#
#   scripts/make-testset.sh [DIR] [--long SECONDS] [--variant N]
#
# DIR defaults to build/testset (never committed). --variant N (default 0)
# makes another set of the same conditions: other voices, sentences, pauses
# and levels for each file, for checking settings on material they were not
# chosen on. --long also writes
# long_16000.wav and long_16000.txt: the 16 kHz files one after the other,
# repeated until at least SECONDS long. The same files on every run: sox runs
# repeatably (-R) and without dither.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
ensure_packages espeak-ng sox

out=build/testset
long=0
variant=0
while [ $# -gt 0 ]; do
  case "$1" in
    --long) long="$2"; shift 2 ;;
    --variant) variant="$2"; shift 2 ;;
    -*) echo "usage: $0 [DIR] [--long SECONDS] [--variant N]" >&2; exit 2 ;;
    *) out="$1"; shift ;;
  esac
done
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sx() { sox -R -D -V1 "$@"; }
# A sox stats figure of a file ("RMS lev dB", "Pk lev dB").
stat_of() { sox "$1" -n stats 2>&1 | awk -v k="$2" 'index($0, k) == 1 { print $NF }'; }

sentences=(
  "The quick brown fox jumps over the lazy dog near the river bank."
  "Please call Stella and ask her to bring these things with her from the store."
  "Voice activity detection decides, block by block, whether someone is speaking."
  "Six spoons of fresh snow peas, five thick slabs of blue cheese, and maybe a snack."
  "We also need a small plastic snake and a big toy frog for the kids."
  "The meeting starts at nine, so please be on time and bring your notes."
  "Between sentences the detector should fall back to silence."
  "A short pause inside a sentence should not end the segment."
  "Rain is expected later this evening, with strong winds along the coast."
  "Turn left at the second light, then keep going until you see the station."
)
voices=(en-gb en-us+f3 en-gb-scotland+m3 en-us+f2)
speeds=(160 150 170 145)
pauses=(0.5 4.0 1.2 7.0 2.5 0.8 9.0 5.0)
levels=(-3 -9 -15)   # speech peak, dBFS
rates=(8000 16000 48000)
# name noise snr_db level_offset_db
conditions=(
  "clean none 0 0"
  "white20 whitenoise 20 0" "white10 whitenoise 10 0" "white5 whitenoise 5 0"
  "pink20 pinknoise 20 0" "pink10 pinknoise 10 0" "pink5 pinknoise 5 0"
  "hum20 hum 20 0" "hum10 hum 10 0" "hum5 hum 5 0"
  "quiet none 0 -20"
)
per_file=6

# espeak-ng's output of sentence s in voice v, cached.
spoken() {
  local v=$1 s=$2 f="$work/spoken-$1-$2.wav"
  [ -f "$f" ] || espeak-ng -v "${voices[$v]}" -s "${speeds[$v]}" -w "$f" "${sentences[$s]}"
  echo "$f"
}

# Noise of the given kind, n samples at rate, RMS at target dBFS.
make_noise() {
  local kind=$1 rate=$2 n=$3 target=$4 dst=$5 raw="$work/noise-raw.wav"
  if [ "$kind" = hum ]; then
    # Mains hum: 50 Hz and harmonics (the detector's high-pass removes most of
    # the fundamental, not the harmonics).
    sx -r "$rate" -c 4 -n -e floating-point -b 32 "$work/hum4.wav" \
      synth "${n}s" sine 50 sine 100 sine 150 sine 250
    sx "$work/hum4.wav" "$raw" remix 1v0.5,2v0.25,3v0.2,4v0.1
  else
    sx -r "$rate" -c 1 -n -e floating-point -b 32 "$raw" synth "${n}s" "$kind" vol 0.5
  fi
  local rms
  rms=$(stat_of "$raw" "RMS lev dB")
  sx "$raw" -b 16 "$dst" gain "$(awk -v t="$target" -v r="$rms" 'BEGIN { printf "%.3f", t - r }')"
}

i=$((variant * 5))
for c in "${!conditions[@]}"; do
  read -r name noise snr offset <<<"${conditions[$c]}"
  for r in "${!rates[@]}"; do
    rate=${rates[$r]}
    v=$((i % ${#voices[@]}))
    peak=$(( ${levels[$(((c + r + variant) % ${#levels[@]}))]} + offset ))
    base="${name}_${rate}"
    parts=()
    voiced=()
    labels="$out/$base.txt"
    : >"$labels"
    # Leading silence of 1.0 to 2.4 s, then sentences and pauses (about half
    # of each file is speech).
    pos=$(awk -v r="$rate" -v k="$i" 'BEGIN { printf "%d", (1.0 + (k % 3) * 0.7) * r }')
    sx -r "$rate" -c 1 -n -b 16 "$work/lead.wav" trim 0 "${pos}s"
    parts+=("$work/lead.wav")
    for k in $(seq 0 $((per_file - 1))); do
      s=$(((i * 3 + k + variant) % ${#sentences[@]}))
      seg="$work/s$k.wav"
      # Resampled, espeak's own leading and trailing silence trimmed so the
      # times are known, and brought to the file's speech level.
      sx "$(spoken "$v" "$s")" -r "$rate" -c 1 -b 16 "$seg" \
        silence 1 0.01 0.3% reverse silence 1 0.01 0.3% reverse gain -n "$peak"
      len=$(soxi -s "$seg")
      awk -v a="$pos" -v b="$((pos + len))" -v r="$rate" \
        'BEGIN { printf "%.6f\t%.6f\tspeech\n", a / r, b / r }' >>"$labels"
      pos=$((pos + len))
      p=$(awk -v r="$rate" -v d="${pauses[$(((i + k) % ${#pauses[@]}))]}" 'BEGIN { printf "%d", d * r }')
      sx -r "$rate" -c 1 -n -b 16 "$work/p$k.wav" trim 0 "${p}s"
      pos=$((pos + p))
      parts+=("$seg" "$work/p$k.wav")
      voiced+=("$seg")
    done
    sx "${parts[@]}" "$work/speech.wav"
    if [ "$noise" = none ]; then
      cp "$work/speech.wav" "$out/$base.wav"
    else
      sx "${voiced[@]}" "$work/voiced.wav"
      speech_rms=$(stat_of "$work/voiced.wav" "RMS lev dB")
      make_noise "$noise" "$rate" "$(soxi -s "$work/speech.wav")" \
        "$(awk -v s="$speech_rms" -v d="$snr" 'BEGIN { print s - d }')" "$work/noise.wav"
      sx -m -v 1 "$work/speech.wav" -v 1 "$work/noise.wav" -b 16 "$out/$base.wav"
    fi
    i=$((i + 1))
  done
done

if [ "$long" != 0 ]; then
  # The 16 kHz files in turn, repeated, with their labels moved along.
  files=()
  : >"$out/long_16000.txt"
  offset=0
  while awk -v o="$offset" -v l="$long" -v r=16000 'BEGIN { exit !(o / r < l) }'; do
    for f in "$out"/*_16000.wav; do
      case "$f" in */long_16000.wav) continue ;; esac
      awk -F'\t' -v o="$offset" -v r=16000 '{ printf "%.6f\t%.6f\t%s\n", $1 + o / r, $2 + o / r, $3 }' \
        "${f%.wav}.txt" >>"$out/long_16000.txt"
      files+=("$f")
      offset=$((offset + $(soxi -s "$f")))
    done
  done
  sx "${files[@]}" "$out/long_16000.wav"
fi
wavs=("$out"/*.wav)
echo "test set: ${#wavs[@]} files in $out"
