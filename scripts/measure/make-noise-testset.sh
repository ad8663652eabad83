#!/usr/bin/env bash
# Makes a labelled set of speech over non-speech as loud as speech, which a
# level gate cannot tell from speech: keyboard clicks, a fan switching on and
# off, passing traffic, door slams and knocks, a phone's ring and beeps, and
# synthetic music (plucked chords). Every noise comes and goes over a quiet
# room tone, so that it is heard both far from speech and under it. espeak-ng
# speaks English sentences at known times over it, at 8000, 16000 and 48000 Hz.
#
#   scripts/measure/make-noise-testset.sh [DIR]
#
# DIR defaults to build/noise-testset (never committed). Each NAME.wav gets
# two Audacity label tracks:
#   NAME.txt         the sentences (start and end in seconds, from the sample
#                    counts the file was assembled from);
#   frames/NAME.txt  10 ms frames whose energy in the clean speech track is
#                    within 35 dB of the clip's loudest frame, unsmoothed
#                    (runs of such frames as one label).
# Score against either with velmora-vad --reference-dir DIR or DIR/frames.
# The same files on every run: sox runs repeatably (-R) and without dither,
# and the noise events follow a fixed pseudo-random sequence.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
ensure_packages espeak-ng sox gawk

out=build/noise-testset
case "${1:-}" in
  -*) echo "usage: $0 [DIR]" >&2; exit 2 ;;
  ?*) out="$1" ;;
esac
mkdir -p "$out/frames"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sx() { sox -R -D -V1 "$@"; }
stat_of() { sox "$1" -n stats 2>&1 | awk -v k="$2" 'index($0, k) == 1 { print $NF }'; }
# Seconds to samples at a rate.
samples() { awk -v s="$1" -v r="$2" 'BEGIN { printf "%d", s * r }'; }

sentences=(
  "The quick brown fox jumps over the lazy dog near the river bank."
  "Please call Stella and ask her to bring these things with her from the store."
  "Six spoons of fresh snow peas, five thick slabs of blue cheese, and maybe a snack."
  "The meeting starts at nine, so please be on time and bring your notes."
  "Rain is expected later this evening, with strong winds along the coast."
  "Turn left at the second light, then keep going until you see the station."
  "She sells sea shells by the sea shore, surely."
  "Fifty five people finished the first test before six."
)
voices=(en-gb en-us+f3 en-gb-scotland+m3 en-us+f2 en-us en-gb+f4)
speeds=(160 150 170 145 155 165)
# Pauses after each sentence, seconds: long enough for frames far from speech.
pauses=(3.0 4.5 2.5 5.0 3.5)
lead_s=3.0
speech_peak=-6  # dBFS
rates=(8000 16000 48000)
# name: the noise's loudness is set relative to the speech (see make_noise).
kinds=(keyboard fan traffic door phone music)

spoken() {
  local v=$1 s=$2 f="$work/spoken-$1-$2.wav"
  [ -f "$f" ] || espeak-ng -v "${voices[$v]}" -s "${speeds[$v]}" -w "$f" "${sentences[$s]}"
  echo "$f"
}

# A pseudo-random sequence of n integers in [0, m) for seed.
sequence() {
  awk -v n="$1" -v m="$2" -v s="$3" \
    'BEGIN { x = s; for (i = 0; i < n; ++i) { x = (x * 1103515245 + 12345) % 2147483648; print int(x / 65536) % m } }'
}

# Units (event followed by its gap) of one noise kind at rate, in
# $work/u-KIND-K.wav; prints their count.
make_units() {
  local kind=$1 rate=$2 k=0
  local f="-r $rate -c 1 -n -e floating-point -b 32"
  # shellcheck disable=SC2086
  case "$kind" in
    keyboard)
      # Key presses: a few ms of high-passed noise, a release 40-90 ms
      # later, gaps of typing, and now and then a pause.
      for g in 0.08 0.12 0.17 0.22 0.3 0.1 0.9 1.6; do
        sx $f "$work/c1.wav" synth 0.004 whitenoise highpass 1500 fade q 0 0.004 0.0035 \
          pad 0 "0.0$((4 + k))"
        sx $f "$work/c2.wav" synth 0.003 whitenoise highpass 2500 fade q 0 0.003 0.0025 \
          vol 0.5 pad 0 "$g"
        sx "$work/c1.wav" "$work/c2.wav" "$work/u-$kind-$k.wav"
        k=$((k + 1))
      done ;;
    fan)
      # Switched on, runs for a while, switched off: a noise step each way.
      for d in 6 9; do
        sx $f "$work/u-$kind-$k.wav" synth "$d" pinknoise lowpass 2500 highpass 80 \
          fade t 0.4 "$d" 0.6 pad 0 4
        k=$((k + 1))
      done ;;
    traffic)
      # Cars passing: low rumble swelling and fading over a few seconds.
      for d in 3 4.5 2.5; do
        sx $f "$work/u-$kind-$k.wav" synth "$d" brownnoise lowpass 900 highpass 40 \
          fade h "$(awk -v d="$d" 'BEGIN { print d / 2 }')" "$d" \
          "$(awk -v d="$d" 'BEGIN { print d / 2 }')" pad 0 "$((k + 1))"
        k=$((k + 1))
      done ;;
    door)
      # A slam (a low thud) and a triple knock, a few seconds apart.
      sx $f "$work/u-$kind-0.wav" synth 0.25 pinknoise lowpass 300 fade q 0.002 0.25 0.23 \
        pad 0 2.5
      sx $f "$work/knock.wav" synth 0.04 pinknoise bandpass 400 300 fade q 0.001 0.04 0.035 \
        pad 0 0.18
      sx "$work/knock.wav" "$work/knock.wav" "$work/knock.wav" "$work/u-$kind-1.wav" pad 0 3
      sx $f "$work/u-$kind-2.wav" synth 0.15 pinknoise lowpass 500 fade q 0.002 0.15 0.14 \
        pad 0 1.8
      k=3 ;;
    phone)
      # A ring (440 + 480 Hz, 1 s on, 2 s off) and a run of 1 kHz beeps.
      sx $f "$work/ring.wav" synth 1 sine 440 synth 1 sine mix 480 pad 0 2
      sx "$work/ring.wav" "$work/ring.wav" "$work/u-$kind-0.wav" pad 0 2
      sx $f "$work/beep.wav" synth 0.2 sine 1000 fade q 0.005 0.2 0.005 pad 0 0.3
      sx "$work/beep.wav" "$work/beep.wav" "$work/beep.wav" "$work/beep.wav" \
        "$work/u-$kind-1.wav" pad 0 3
      k=2 ;;
    music)
      # Plucked chords, half a second each, in phrases of a few seconds.
      local chords=("C3 E4 G4" "F3 A4 C5" "G3 B4 D5" "A3 C5 E5")
      for c in 0 1 2 3; do
        read -r -a notes <<<"${chords[$c]}"
        # (sox plucks at 48 kHz only)
        sx -r 48000 -c 3 -n -e floating-point -b 32 "$work/ch$c.wav" \
          synth 0.5 pluck "${notes[0]}" pluck "${notes[1]}" pluck "${notes[2]}"
        sx "$work/ch$c.wav" "$work/chm$c.wav" remix 1v0.4,2v0.3,3v0.3 rate "$rate"
      done
      sx "$work/chm0.wav" "$work/chm1.wav" "$work/chm2.wav" "$work/chm3.wav" \
        "$work/chm0.wav" "$work/chm2.wav" "$work/chm1.wav" "$work/chm3.wav" \
        "$work/u-$kind-0.wav" pad 0 3
      sx "$work/chm3.wav" "$work/chm1.wav" "$work/chm0.wav" "$work/chm2.wav" \
        "$work/u-$kind-1.wav" pad 0 4
      k=2 ;;
  esac
  echo "$k"
}

# The noise of kind at rate, n samples: its units in a pseudo-random order
# after a short quiet start, at a loudness relative to the speech (RMS of
# its events), over a room tone 45 dB under the speech.
make_noise() {
  local kind=$1 rate=$2 n=$3 speech_rms=$4 seed=$5 dst=$6
  local count parts=() u
  count=$(make_units "$kind" "$rate")
  sx -r "$rate" -c 1 -n -e floating-point -b 32 "$work/start.wav" trim 0 "$((seed % 3 + 1)).3"
  parts+=("$work/start.wav")
  for u in $(sequence 200 "$count" "$seed"); do parts+=("$work/u-$kind-$u.wav"); done
  sx "${parts[@]}" "$work/events.wav" trim 0 "${n}s"
  # The events' loudness: the RMS of the units alone (their gaps excluded
  # approximately by measuring the loudest unit) against the speech's RMS.
  local rel events_rms=-200 r
  case "$kind" in
    keyboard) rel=0 ;; fan) rel=-3 ;; traffic) rel=0 ;; door) rel=3 ;; phone) rel=-6 ;;
    music) rel=-6 ;;
  esac
  for u in $(seq 0 $((count - 1))); do
    sx "$work/u-$kind-$u.wav" "$work/ue.wav" silence 1 1 0.1% reverse silence 1 1 0.1% reverse
    r=$(stat_of "$work/ue.wav" "RMS lev dB")
    events_rms=$(awk -v a="$events_rms" -v b="$r" 'BEGIN { print (b > a ? b : a) }')
  done
  sx -r "$rate" -c 1 -n -e floating-point -b 32 "$work/tone.wav" synth "${n}s" pinknoise
  local tone_rms
  tone_rms=$(stat_of "$work/tone.wav" "RMS lev dB")
  sx -m -v "$(awk -v s="$speech_rms" -v e="$events_rms" -v d="$rel" 'BEGIN { printf "%.6f", 10 ^ ((s + d - e) / 20) }')" \
    "$work/events.wav" \
    -v "$(awk -v s="$speech_rms" -v t="$tone_rms" 'BEGIN { printf "%.6f", 10 ^ ((s - 45 - t) / 20) }')" \
    "$work/tone.wav" -e floating-point -b 32 "$dst"
}

# Frame labels: 10 ms frames of the clean track within 35 dB of its loudest.
frame_labels() {
  local wav=$1 rate=$2 dst=$3
  sox "$wav" -t dat - | awk -v r="$rate" '
    /^;/ { next }
    { e[int(n / (r / 100))] += $2 * $2; ++n }
    END {
      frames = int(n / (r / 100)); top = 0
      for (k = 0; k < frames; ++k) if (e[k] > top) top = e[k]
      floor = top * 10 ^ (-35 / 10); start = -1
      for (k = 0; k <= frames; ++k) {
        on = k < frames && e[k] > 0 && e[k] >= floor
        if (on && start < 0) start = k
        if (!on && start >= 0) { printf "%.6f\t%.6f\tspeech\n", start / 100, k / 100; start = -1 }
      }
    }' >"$dst"
}

i=0
for c in "${!kinds[@]}"; do
  kind=${kinds[$c]}
  for rate in "${rates[@]}"; do
    v=$((i % ${#voices[@]}))
    base="${kind}_${rate}"
    labels="$out/$base.txt"
    : >"$labels"
    pos=$(samples "$lead_s" "$rate")
    sx -r "$rate" -c 1 -n -b 16 "$work/lead.wav" trim 0 "${pos}s"
    parts=("$work/lead.wav")
    voiced=()
    for k in "${!pauses[@]}"; do
      s=$(((i * 2 + k) % ${#sentences[@]}))
      seg="$work/s$k.wav"
      sx "$(spoken "$v" "$s")" -r "$rate" -c 1 -b 16 "$seg" \
        silence 1 0.01 0.3% reverse silence 1 0.01 0.3% reverse gain -n "$speech_peak"
      len=$(soxi -s "$seg")
      awk -v a="$pos" -v b="$((pos + len))" -v r="$rate" \
        'BEGIN { printf "%.6f\t%.6f\tspeech\n", a / r, b / r }' >>"$labels"
      p=$(samples "${pauses[$k]}" "$rate")
      sx -r "$rate" -c 1 -n -b 16 "$work/p$k.wav" trim 0 "${p}s"
      pos=$((pos + len + p))
      parts+=("$seg" "$work/p$k.wav")
      voiced+=("$seg")
    done
    sx "${parts[@]}" "$work/speech.wav"
    sx "${voiced[@]}" "$work/voiced.wav"
    make_noise "$kind" "$rate" "$(soxi -s "$work/speech.wav")" \
      "$(stat_of "$work/voiced.wav" "RMS lev dB")" "$((i * 7 + 3))" "$work/noise.wav"
    sx -m -v 1 "$work/speech.wav" -v 1 "$work/noise.wav" -b 16 "$out/$base.wav"
    frame_labels "$work/speech.wav" "$rate" "$out/frames/$base.txt"
    i=$((i + 1))
  done
done
wavs=("$out"/*.wav)
echo "noise test set: ${#wavs[@]} files in $out ($(soxi -D "${wavs[@]}" | awk '{ s += $1 } END { printf "%.0f", s }') s)"
