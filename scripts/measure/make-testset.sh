#!/usr/bin/env bash
# Makes the labelled test set used to measure the detector's settings: English
# sentences spoken by espeak-ng at known times, clean and with white, pink and
# mains-hum noise made by sox at 20, 10 and 5 dB SNR, speech at several levels
# and quiet speech 20 dB down, at 8000, 16000 and 48000 Hz. Each NAME.wav gets
# NAME.txt, an Audacity label track of its sentences (start and end in
# seconds, from the sample counts the file was assembled from), and
# frames/NAME.txt, the same file's speech by 10 ms frames: a frame is speech
# when its energy in the clean speech track is within 35 dB of the file's
# loudest frame (no smoothing), written as an Audacity label track of the
# merged runs. Either folder serves as --reference-dir.
#
# Beside the conditions of the first sentences' voices, the set has
# conditions of other voices (espeak-ng's variants, speeds and word gaps),
# sentence levels that vary by up to 9 dB within a file, short phrase pauses,
# brown noise, a low room tone, and reverberant speech in a room tone. streams/ holds two 16 kHz files whose
# background steps 24 dB up (step_up) or down (step_down) at STEP seconds,
# written in streams/NAME.step, with both kinds of labels.
#
#   scripts/measure/make-testset.sh [DIR] [--long SECONDS] [--variant N] [-j N]
#
# DIR defaults to build/testset (never committed). --variant N (default 0)
# makes another set of the same conditions: other voices, sentences, pauses
# and levels for each file, for checking settings on material they were not
# chosen on. --long also writes
# long_16000.wav and long_16000.txt: the 16 kHz files one after the other,
# repeated until at least SECONDS long. The same files on every run: sox runs
# repeatably (-R) and without dither. The files are made in parallel (-j N,
# default: the machine's cores).
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
ensure_packages espeak-ng sox

out=build/testset
long=0
variant=0
jobs=$(build_jobs)
while [ $# -gt 0 ]; do
  case "$1" in
    --long) long="$2"; shift 2 ;;
    --variant) variant="$2"; shift 2 ;;
    -j) jobs="$2"; shift 2 ;;
    -*) echo "usage: $0 [DIR] [--long SECONDS] [--variant N] [-j N]" >&2; exit 2 ;;
    *) out="$1"; shift ;;
  esac
done
mkdir -p "$out/frames" "$out/streams/frames"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sx() { sox -R -D -V1 "$@"; }
# A sox stats figure of a file ("RMS lev dB", "Pk lev dB").
stat_of() { sox "$1" -n stats 2>&1 | awk -v k="$2" 'index($0, k) == 1 { print $NF }'; }
# Arithmetic on decimals.
calc() { awk "BEGIN { $1 }"; }

# The two styles' tables, read through namerefs in assemble().
# shellcheck disable=SC2034
{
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
  gaps=(0 0 0 0)
  pauses=(0.5 4.0 1.2 7.0 2.5 0.8 9.0 5.0)
  jitter=(0)
  # The varied style: more voices, speeds and word gaps (espeak-ng -g, in
  # 10 ms), phrases with commas, short pauses between them and sentence levels
  # that vary within the file (dB from the file's level).
  phrases=(
    "Well, I think so, but let me check the calendar first."
    "First the flour, then the eggs, and last of all a pinch of salt."
    "If it rains tomorrow, we will stay at home and read."
    "Yes. No. Maybe later, when the others arrive."
    "The train was late again, so we walked the last two miles."
    "Could you, perhaps, speak a little more slowly?"
    "Numbers like seven, fourteen and ninety nine are easy to mishear."
    "She said hello, waved, and then she was gone."
  )
  varied_voices=(en-gb-x-rp+m1 en-us+m7 en+f4 en-029+m2 en-gb-scotland+f1 en-us+klatt2
    en-gb-x-gbclan+m5 en-us-nyc+f5)
  varied_speeds=(130 185 150 175 140 165 195 155)
  varied_gaps=(0 4 1 8 2 0 5 3)
  varied_pauses=(0.25 3.0 0.4 6.0 1.5 0.3 8.0 0.6 2.0)
  varied_jitter=(0 -6 3 -9 -3 0 -4 2)
}
levels=(-3 -9 -15)   # speech peak, dBFS
rates=(8000 16000 48000)
# name noise snr_db level_offset_db style (reverb: the varied style in a
# small reverberant room)
conditions=(
  "clean none 0 0 tts"
  "white20 whitenoise 20 0 tts" "white10 whitenoise 10 0 tts" "white5 whitenoise 5 0 tts"
  "pink20 pinknoise 20 0 tts" "pink10 pinknoise 10 0 tts" "pink5 pinknoise 5 0 tts"
  "hum20 hum 20 0 tts" "hum10 hum 10 0 tts" "hum5 hum 5 0 tts"
  "quiet none 0 -20 tts"
  "voices none 0 0 varied" "vpink10 pinknoise 10 0 varied" "brown10 brownnoise 10 0 varied"
  "room45 room 45 0 varied" "vquiet20 whitenoise 20 -20 varied"
  "reverb35 room 35 0 reverb"
)
per_file=6

# Noise of the given kind, n samples at rate, RMS at target dBFS, in dir.
make_noise() {
  local kind=$1 rate=$2 n=$3 target=$4 dst=$5 dir=$6 raw="$6/noise-raw.wav"
  if [ "$kind" = hum ]; then
    # Mains hum: 50 Hz and harmonics (the detector's high-pass removes most of
    # the fundamental, not the harmonics).
    sx -r "$rate" -c 4 -n -e floating-point -b 32 "$dir/hum4.wav" \
      synth "${n}s" sine 50 sine 100 sine 150 sine 250
    sx "$dir/hum4.wav" "$raw" remix 1v0.5,2v0.25,3v0.2,4v0.1
  elif [ "$kind" = room ]; then
    # Room tone: brown and pink noise, rolled off above a few kHz, with a
    # faint hum.
    sx -r "$rate" -c 3 -n -e floating-point -b 32 "$dir/room3.wav" \
      synth "${n}s" brownnoise pinknoise sine 100
    sx "$dir/room3.wav" "$raw" remix 1v0.5,2v0.2,3v0.02 lowpass 3000
  else
    sx -r "$rate" -c 1 -n -e floating-point -b 32 "$raw" synth "${n}s" "$kind" vol 0.5
  fi
  local rms
  rms=$(stat_of "$raw" "RMS lev dB")
  sx "$raw" -b 16 "$dst" gain "$(calc "printf \"%.3f\", $target - $rms")"
}

# The 10 ms frames of a clean speech track whose energy is within 35 dB of
# its loudest frame, as an Audacity label track of the merged runs.
frame_labels() {
  local src=$1 rate=$2 dst=$3
  sox -V1 "$src" -t raw -e signed -b 16 -L - |
    od -An -v -td2 -w$((2 * rate / 100)) |
    awk 'function out(a, b) { printf "%.2f\t%.2f\tspeech\n", a / 100, b / 100 }
      { e = 0; for (j = 1; j <= NF; j++) e += $j * $j; en[NR - 1] = e; if (e > m) m = e }
      END {
        lim = m * 10 ^ -3.5; s = -1
        for (k = 0; k < NR; k++) {
          sp = m > 0 && en[k] > 0 && en[k] >= lim
          if (sp && s < 0) s = k
          if (!sp && s >= 0) { out(s, k); s = -1 }
        }
        if (s >= 0) out(s, NR)
      }' >"$dst"
}

# Assembles the clean speech of one file in dir: a lead-in, n sentences and
# pauses in the style, as dir/speech.wav (all), dir/voiced.wav (the
# sentences) and the sentence spans in labels. Seed i picks the voice,
# sentences, pauses and lead-in; peak is the file's speech level.
assemble() {
  local dir=$1 rate=$2 i=$3 peak=$4 style=$5 n=$6 labels=$7
  local -n V=voices S=speeds G=gaps P=pauses J=jitter T=sentences
  if [ "$style" = varied ]; then
    local -n V=varied_voices S=varied_speeds G=varied_gaps P=varied_pauses J=varied_jitter T=phrases
  fi
  local v=$((i % ${#V[@]})) parts=() voiced=() pos k s len p f level
  : >"$labels"
  # Leading silence of 1.0 to 2.4 s, then sentences and pauses (about half
  # of each file is speech).
  pos=$(calc "printf \"%d\", (1.0 + ($i % 3) * 0.7) * $rate")
  sx -r "$rate" -c 1 -n -b 16 "$dir/lead.wav" trim 0 "${pos}s"
  parts+=("$dir/lead.wav")
  for k in $(seq 0 $((n - 1))); do
    s=$(((i * 3 + k + variant) % ${#T[@]}))
    f="$dir/spoken-$s.wav"
    [ -f "$f" ] || espeak-ng -v "${V[$v]}" -s "${S[$v]}" -g "${G[$v]}" -w "$f" "${T[$s]}"
    level=$((peak + ${J[$(((i + k) % ${#J[@]}))]}))
    # Resampled, espeak's own leading and trailing silence trimmed so the
    # times are known, and brought to the sentence's level.
    sx "$f" -r "$rate" -c 1 -b 16 "$dir/s$k.wav" \
      silence 1 0.01 0.3% reverse silence 1 0.01 0.3% reverse gain -n "$level"
    len=$(soxi -s "$dir/s$k.wav")
    calc "printf \"%.6f\t%.6f\tspeech\n\", $pos / $rate, $((pos + len)) / $rate" >>"$labels"
    pos=$((pos + len))
    p=$(calc "printf \"%d\", ${P[$(((i + k) % ${#P[@]}))]} * $rate")
    sx -r "$rate" -c 1 -n -b 16 "$dir/p$k.wav" trim 0 "${p}s"
    pos=$((pos + p))
    parts+=("$dir/s$k.wav" "$dir/p$k.wav")
    voiced+=("$dir/s$k.wav")
  done
  sx "${parts[@]}" "$dir/speech.wav"
  sx "${voiced[@]}" "$dir/voiced.wav"
}

# One file of condition c at rate index r.
make_file() {
  local c=$1 r=$2 name noise snr offset style
  read -r name noise snr offset style <<<"${conditions[$c]}"
  local rate=${rates[$r]} i=$((variant * 5 + c * ${#rates[@]} + r))
  local dir="$work/$name-$rate" base="${name}_${rate}"
  mkdir -p "$dir"
  local peak=$((${levels[$(((c + r + variant) % ${#levels[@]}))]} + offset))
  if [ "$style" = reverb ]; then
    assemble "$dir" "$rate" "$i" "$peak" varied "$per_file" "$out/$base.txt"
    # The room's tail stays within the file's length; the labels are of the
    # reverberant speech.
    sx "$dir/speech.wav" "$dir/wet.wav" reverb 40 50 30 gain -n "$peak" \
      trim 0 "$(soxi -s "$dir/speech.wav")s"
    mv "$dir/wet.wav" "$dir/speech.wav"
  else
    assemble "$dir" "$rate" "$i" "$peak" "$style" "$per_file" "$out/$base.txt"
  fi
  frame_labels "$dir/speech.wav" "$rate" "$out/frames/$base.txt"
  if [ "$noise" = none ]; then
    cp "$dir/speech.wav" "$out/$base.wav"
  else
    local speech_rms
    speech_rms=$(stat_of "$dir/voiced.wav" "RMS lev dB")
    make_noise "$noise" "$rate" "$(soxi -s "$dir/speech.wav")" \
      "$(calc "print $speech_rms - $snr")" "$dir/noise.wav" "$dir"
    sx -m -v 1 "$dir/speech.wav" -v 1 "$dir/noise.wav" -b 16 "$out/$base.wav"
  fi
}

# A 16 kHz stream whose pink-noise background steps by 24 dB (up or down)
# in the pause after its sixth sentence: 30 dB below the speech before an
# up step, 6 dB after it, and the reverse.
make_step() {
  local dir=$1 rate=16000 name="step_$1" before after
  dir="$work/$name"
  mkdir -p "$dir"
  if [ "$1" = up ]; then before=30; after=6; else before=6; after=30; fi
  assemble "$dir" "$rate" "$((variant * 5 + 2))" -6 tts 12 "$out/streams/$name.txt"
  frame_labels "$dir/speech.wav" "$rate" "$out/streams/frames/$name.txt"
  local n step speech_rms
  n=$(soxi -s "$dir/speech.wav")
  # The middle of the pause after the sixth sentence.
  step=$(awk -F'\t' -v r="$rate" 'NR == 6 { e = $2 } NR == 7 { printf "%d", (e + $1) / 2 * r }' \
    "$out/streams/$name.txt")
  speech_rms=$(stat_of "$dir/voiced.wav" "RMS lev dB")
  make_noise pinknoise "$rate" "$n" "$(calc "print $speech_rms - $before")" "$dir/n1.wav" "$dir"
  make_noise pinknoise "$rate" "$n" "$(calc "print $speech_rms - $after")" "$dir/n2.wav" "$dir"
  sx "$dir/n1.wav" "$dir/a.wav" trim 0 "${step}s"
  sx "$dir/n2.wav" "$dir/b.wav" trim "${step}s"
  sx "$dir/a.wav" "$dir/b.wav" "$dir/noise.wav"
  sx -m -v 1 "$dir/speech.wav" -v 1 "$dir/noise.wav" -b 16 "$out/streams/$name.wav"
  calc "printf \"%.3f\n\", $step / $rate" >"$out/streams/$name.step"
}

# At most $jobs files at a time; any failure fails the run.
running=0
failed=0
spawn() {
  "$@" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
}
for c in "${!conditions[@]}"; do
  for r in "${!rates[@]}"; do
    spawn make_file "$c" "$r"
  done
done
spawn make_step up
spawn make_step down
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ "$failed" = 0 ] || { echo "make-testset: a file failed" >&2; exit 1; }

if [ "$long" != 0 ]; then
  # The 16 kHz files in turn, repeated, with their labels moved along.
  files=()
  : >"$out/long_16000.txt"
  : >"$out/frames/long_16000.txt"
  offset=0
  while awk -v o="$offset" -v l="$long" -v r=16000 'BEGIN { exit !(o / r < l) }'; do
    for f in "$out"/*_16000.wav; do
      case "$f" in */long_16000.wav) continue ;; esac
      b=$(basename "${f%.wav}")
      for d in "$out" "$out/frames"; do
        awk -F'\t' -v o="$offset" -v r=16000 \
          '{ printf "%.6f\t%.6f\t%s\n", $1 + o / r, $2 + o / r, $3 }' "$d/$b.txt" >>"$d/long_16000.txt"
      done
      files+=("$f")
      offset=$((offset + $(soxi -s "$f")))
    done
  done
  sx "${files[@]}" "$out/long_16000.wav"
fi
wavs=("$out"/*.wav)
echo "test set: ${#wavs[@]} files in $out, 2 streams in $out/streams"
