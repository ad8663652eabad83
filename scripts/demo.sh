#!/usr/bin/env bash
# Quick start: installs what is missing, builds velmora-vad, makes a short
# real-speech sample (sentences spoken by espeak-ng, with pauses and some
# background noise mixed in by sox), runs the detector on it, prints the voice
# segments next to the sentences' known times and writes the plot.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
ensure_packages cmake g++ make pkg-config libsndfile1-dev libsoxr-dev espeak-ng sox

build=build/demo
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" --target velmora-vad -j "$(build_jobs)" >/dev/null
tool="$build/tools/velmora-vad"

# sox, repeatable and without dither: the same sample on every run.
sx() { sox -R -D "$@"; }

out="$build/sample"
rm -rf "$out"
mkdir -p "$out"
rate=16000
sentences=(
  "Voice activity detection decides, block by block, whether someone is speaking."
  "Between sentences the detector should fall back to silence."
  "The hangover keeps a short pause inside one segment."
)
# Leading silence, the pause after each sentence, in seconds. The detector
# reports its first 26 frames (0.83 s at 16 kHz) as voice while it learns the
# background, and keeps voice for its 45-frame hangover (1.44 s) after that.
lead=3.0
pauses=(2.5 2.5 2.0)

sx -n -r "$rate" -c 1 -b 16 "$out/lead.wav" trim 0 "$lead"
parts=("$out/lead.wav")
t="$lead"
spans=()
for i in "${!sentences[@]}"; do
  espeak-ng -s 150 -w "$out/spoken$i.wav" "${sentences[$i]}"
  # Resample, and trim espeak's own leading and trailing silence so that the
  # sentence's start and end are known exactly.
  sx "$out/spoken$i.wav" -r "$rate" -b 16 "$out/sentence$i.wav" \
    silence 1 0.01 0.3% reverse silence 1 0.01 0.3% reverse norm -6
  len=$(soxi -D "$out/sentence$i.wav")
  spans+=("$(awk -v a="$t" -v d="$len" 'BEGIN { printf "%.3f %.3f", a, a + d }')")
  sx -n -r "$rate" -c 1 -b 16 "$out/pause$i.wav" trim 0 "${pauses[$i]}"
  parts+=("$out/sentence$i.wav" "$out/pause$i.wav")
  t=$(awk -v a="$t" -v d="$len" -v p="${pauses[$i]}" 'BEGIN { printf "%.6f", a + d + p }')
done
sx "${parts[@]}" "$out/speech.wav"
# Pink noise mixed in, about 36 dB below the speech (RMS -62 dBFS against -26).
sx -n -r "$rate" -c 1 -b 16 "$out/noise.wav" synth "$(soxi -D "$out/speech.wav")" pinknoise vol 0.004
sx -m -v 1 "$out/speech.wav" -v 1 "$out/noise.wav" -b 16 "$out/sample.wav"

echo "Sample: $out/sample.wav ($(soxi -D "$out/sample.wav") s at $rate Hz)"
echo "Sentences spoken (start end, seconds):"
printf '  %s\n' "${spans[@]}"
echo "Voice segments found by velmora-vad (start end, seconds; with no option it"
echo "chooses its settings from the audio, drops the warm-up and keeps segments of"
echo "at least 250 ms, bridging pauses under 100 ms and padding each by 30 ms):"
"$tool" --plot "$out/plot.svg" "$out/sample.wav" | sed 's/^/  /'
echo "What the automatic settings chose (velmora-vad --auto says it on stderr):"
"$tool" --auto "$out/sample.wav" 2>&1 >/dev/null | sed 's/^/  /'
echo "With the device's fixed settings (velmora-vad --fixed: the first segment is the"
echo "detector's warm-up; each ends up to 1.44 s after its sentence, the 45-frame hangover):"
"$tool" --fixed "$out/sample.wav" | sed 's/^/  /'
echo "Plot (automatic settings): $out/plot.svg"
