#!/usr/bin/env bash
# Speed of the WebAssembly detector under Node against the native instance
# library (Release build), in one run on the same audio: generated speech at
# 16 kHz in 20 ms blocks (320 samples), median CPU time of 7 rounds each,
# and their ratio (native time / wasm time: the wasm's share of native
# speed). Builds js/dist first when it is missing.
#
#   scripts/bench-wasm.sh [RATE [BLOCK_SAMPLES]]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
ensure_packages cmake g++ make espeak-ng sox
command -v node >/dev/null || ensure_packages nodejs
rate=${1:-16000}
block=${2:-$((rate / 50))}
[ -f js/dist/velmora-vad.wasm ] || scripts/build-wasm.sh

build=build/wasm-bench-native
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVELMORA_BUILD_TOOLS=OFF \
  -DVELMORA_WERROR=ON >/dev/null
cmake --build "$build" --target velmora_vad_static -j "$(build_jobs)" >/dev/null
cc -O2 -std=c99 -Wall -Wextra -Werror -D_POSIX_C_SOURCE=199309L -Iinclude bench/block_speed.c \
  "$build/src/libvelmora_vad.a" -lm -o "$build/velmora_block_speed"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
espeak-ng -w "$scratch/speech.wav" "The detector runs in the browser as well as in Node. \
It decides every block of twenty milliseconds. Speech and pauses alternate here."
sox -q "$scratch/speech.wav" -r "$rate" -b 16 -c 1 -t raw "$scratch/speech.raw" pad 0.5 0.5 \
  repeat 3

native=$("$build/velmora_block_speed" "$scratch/speech.raw" "$rate" "$block" 7)
wasm=$(cd js && node bench/speed.js "$scratch/speech.raw" "$rate" "$block" 7)
echo "native: $native"
echo "wasm:   $wasm ($(node --version))"
awk -v n="${native%% *}" -v w="${wasm%% *}" \
  'BEGIN { printf "wasm speed / native speed: %.2f\n", n / w }'
