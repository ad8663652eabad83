#!/usr/bin/env bash
# Recordings for the Java tests, made as users make them: two sentences
# spoken by espeak-ng between pauses, pink noise mixed in by sox, then at each
# rate given a raw 16-bit little-endian file (speech-RATE.s16) and a raw
# 32-bit float one (speech-RATE.f32, resampled from the same mix in floating
# point, so its samples do not sit on the 16-bit grid), plus WAV files of the
# same for the tool (speech-RATE.wav, speech-RATE-float.wav).
#
#   make-recordings.sh OUT RATE...
set -euo pipefail
out=$1
shift
for prog in espeak-ng sox soxi; do
  command -v "$prog" >/dev/null || { echo "error: $prog is needed (Debian package ${prog/soxi/sox})" >&2; exit 1; }
done
mkdir -p "$out"
# Repeatable and without dither: the same files on every run.
sx() { sox -R -D "$@"; }
espeak-ng -s 160 -w "$out/spoken0.wav" "The detector decides block by block."
espeak-ng -s 160 -w "$out/spoken1.wav" "Then it falls back to silence."
sx -n -r 22050 -c 1 -b 16 "$out/pause.wav" trim 0 1.6
sx "$out/pause.wav" "$out/spoken0.wav" "$out/pause.wav" "$out/spoken1.wav" "$out/pause.wav" \
  "$out/speech.wav"
sx -n -r 22050 -c 1 -b 16 "$out/noise.wav" synth "$(soxi -D "$out/speech.wav")" pinknoise vol 0.01
sx -m "$out/speech.wav" "$out/noise.wav" -e floating-point -b 32 "$out/mixed.wav"
for rate in "$@"; do
  sx "$out/mixed.wav" -r "$rate" -e signed-integer -b 16 -L -t raw "$out/speech-$rate.s16"
  sx "$out/mixed.wav" -r "$rate" -e floating-point -b 32 -L -t raw "$out/speech-$rate.f32"
  sx "$out/mixed.wav" -r "$rate" -e signed-integer -b 16 "$out/speech-$rate.wav"
  sx "$out/mixed.wav" -r "$rate" -e floating-point -b 32 "$out/speech-$rate-float.wav"
done
