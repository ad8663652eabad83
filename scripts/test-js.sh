#!/usr/bin/env bash
# The npm package: built with Debian's emscripten (scripts/cross/build-wasm.sh),
# packed, installed into an empty folder and tested there with node --test
# against the native build's velmora-vad, including MicVAD in headless
# chromium (puppeteer-core from js/package-lock.json). The demo page's
# screenshot is left in build/js-test/demo.png. First, the WebAssembly SIMD
# passes against the scalar code (tests/wasm/simd_kernels_test.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
ensure_packages cmake g++ make pkg-config libsndfile1-dev libsoxr-dev help2man espeak-ng sox emscripten \
  chromium
# Debian's nodejs and npm, unless a Node with its own npm is installed.
command -v node >/dev/null || ensure_packages nodejs
command -v npm >/dev/null || ensure_packages npm

# The tool the tests compare with (up to date after the native stage).
cmake --preset native >/dev/null
cmake --build --preset native --target velmora-vad -j "$(build_jobs)" >/dev/null

scripts/cross/build-wasm.sh

export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}  # emscripten's tools (build-wasm.sh)
mkdir -p build/wasm-test
em++ -std=c++20 -O2 -msimd128 -Wall -Wextra -Werror -fno-exceptions -fno-rtti -sSTANDALONE_WASM=1 \
  --no-entry -Isrc/engine -Iinclude tests/wasm/simd_kernels_test.cpp -o build/wasm-test/simd_kernels_test.wasm
node -e '
const m = new WebAssembly.Instance(new WebAssembly.Module(require("fs").readFileSync(process.argv[1])), {});
m.exports._initialize?.();
const bad = ["sum_of_squares", "output_gain", "conditioning"].filter((k, i) => m.exports.differences(i) !== 0);
if (bad.length) { console.error("error: the SIMD passes differ from the scalar code: " + bad.join(", ")); process.exit(1); }
console.log("the WebAssembly SIMD passes equal the scalar code");' build/wasm-test/simd_kernels_test.wasm

cd js
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --silent --no-audit --no-fund
VELMORA_VAD_TOOL="$PWD/../build/native/tools/velmora-vad" npm test
