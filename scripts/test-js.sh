#!/usr/bin/env bash
# The npm package: built with Debian's emscripten (scripts/cross/build-wasm.sh),
# packed, installed into an empty folder and tested there with node --test
# against the native build's velmora-vad, including MicVAD in headless
# chromium (puppeteer-core from js/package-lock.json). The demo page's
# screenshot is left in build/js-test/demo.png.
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
cd js
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --silent --no-audit --no-fund
VELMORA_VAD_TOOL="$PWD/../build/native/tools/velmora-vad" npm test
