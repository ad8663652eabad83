#!/usr/bin/env bash
# Speed of the WebAssembly detector under Node against the native instance
# library (Release build), in one run on the same audio: generated speech at
# 16 kHz in 20 ms blocks (320 samples), median CPU time of 7 alternating rounds
# each of the native library, the SIMD module and the scalar one, and their
# ratios (native time / wasm time: the wasm's share of native speed). MODE: plain (the detector alone, the default) or auto (the
# decisions layer with automatic settings, the package's default). Also how
# many detectors of each kind one module holds (js/bench/capacity.js).
# Builds js/dist first.
#
#   scripts/measure/bench-wasm.sh [RATE [BLOCK_SAMPLES [MODE]]]
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
ensure_packages cmake g++ make espeak-ng sox
command -v node >/dev/null || ensure_packages nodejs
rate=${1:-16000}
block=${2:-$((rate / 50))}
mode=${3:-plain}
case $mode in
  plain) native_mode=plain ;;
  auto) native_mode=auto ;;
  *) echo "error: MODE is plain or auto, not $mode" >&2; exit 2 ;;
esac
scripts/cross/build-wasm.sh >/dev/null

build=build/wasm-bench-native
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVELMORA_BUILD_TOOLS=OFF \
  -DVELMORA_WERROR=ON >/dev/null
cmake --build "$build" --target velmora_vad_static -j "$(build_jobs)" >/dev/null
cc -O2 -std=c99 -Wall -Wextra -Werror -D_POSIX_C_SOURCE=199309L -Iinclude bench/block_speed.c \
  "$build/src/libvelmora_vad.a" -lm -o "$build/velmora_block_speed"

# What a page loads: the browser entry, the modules it names (imports and
# the worklet's URL) and theirs, and one of the two wasm modules, each
# gzipped (-9) as a server would send it.
page=() todo=(browser.js)
while [ ${#todo[@]} -gt 0 ]; do
  f=${todo[0]}
  todo=("${todo[@]:1}")
  case " ${page[*]} " in *" $f "*) continue ;; esac
  page+=("$f")
  while read -r name; do todo+=("$name"); done < <(grep -o '"\./[A-Za-z0-9_-]*\.js"' "js/dist/$f" |
    sed 's|^"\./||; s|"$||')
done
raw=0 gz=0
for f in "${page[@]}"; do
  raw=$((raw + $(wc -c <"js/dist/$f")))
  gz=$((gz + $(gzip -9c "js/dist/$f" | wc -c)))
done
for wasm in velmora-vad-simd.wasm velmora-vad.wasm; do
  echo "page load (${page[*]} $wasm): $((raw + $(wc -c <"js/dist/$wasm"))) bytes," \
    "$((gz + $(gzip -9c "js/dist/$wasm" | wc -c))) bytes gzipped" \
    "($wasm $(wc -c <"js/dist/$wasm"), $(gzip -9c "js/dist/$wasm" | wc -c) gzipped)"
done

(cd js && node bench/capacity.js)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
espeak-ng -w "$scratch/speech.wav" "The detector runs in the browser as well as in Node. \
It decides every block of twenty milliseconds. Speech and pauses alternate here."
sox -q "$scratch/speech.wav" -r "$rate" -b 16 -c 1 -t raw "$scratch/speech.raw" pad 0.5 0.5 \
  repeat 3

# Alternating rounds, so that both see the same machine load.
native=() simd=() scalar=()
for _ in 1 2 3 4 5 6 7; do
  native+=("$("$build/velmora_block_speed" "$scratch/speech.raw" "$rate" "$block" 1 "$native_mode")")
  simd+=("$(cd js && node bench/speed.js "$scratch/speech.raw" "$rate" "$block" 1 "$mode" simd)")
  scalar+=("$(cd js && node bench/speed.js "$scratch/speech.raw" "$rate" "$block" 1 "$mode" scalar)")
done
median() { printf '%s\n' "$@" | awk '{ print $1 }' | sort -g | sed -n 4p; }
n=$(median "${native[@]}")
echo "native library:      $n us per second of audio (median of 7 rounds)"
for module in simd scalar; do
  declare -n times=$module
  w=$(median "${times[@]}")
  echo "wasm $module in Node: $w us per second of audio ($(node --version))"
  awk -v n="$n" -v w="$w" -v rate="$rate" -v block="$block" -v mode="$mode" -v m="$module" 'BEGIN {
    printf "wasm %s speed / native speed at %d Hz, %d-sample blocks, %s: %.2f\n", m, rate, block, mode, n / w }'
done
