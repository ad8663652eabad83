#!/usr/bin/env bash
# Builds the npm package's contents into js/dist/: velmora-vad.wasm (the
# instance library and the decision layer, with the glue in js/wasm/, linked
# by Debian's emscripten through the project's own CMake lists), the same
# with WebAssembly SIMD as velmora-vad-simd.wasm (the package picks one at
# load), and the JavaScript modules and their declarations from js/src/.
#
#   scripts/cross/build-wasm.sh        then: cd js && npm pack
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
ensure_packages emscripten esbuild cmake make g++

# Debian's emscripten runs its JavaScript tools with the system's Node and
# finds their modules (acorn) under /usr/share/nodejs; another Node first on
# PATH does not look there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

version=$(sed -n 's/^project(VelmoraVAD VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
package_version=$(sed -n 's/^  "version": "\([^"]*\)".*/\1/p' js/package.json)
if [ "$version" != "$package_version" ]; then
  echo "error: js/package.json has version $package_version, the project $version" >&2
  exit 1
fi

build=build/wasm
mkdir -p "$build/generated"
# The attenuation gain's table, from the engine's formula on this machine's
# math library (see js/wasm/attenuation_gain_table.cpp).
c++ -std=c++20 -O2 -ffp-contract=off -fno-exceptions -fno-rtti -Wall -Wextra -Werror \
  -Isrc/engine -Isrc/handle -Iinclude js/wasm/attenuation_gain_table.cpp \
  -o "$build/attenuation_gain_table"
"$build/attenuation_gain_table" "$build/generated/attenuation_gain_table.h"
# The scalar module and the SIMD one, each in a build folder of its own.
for variant in scalar simd; do
  dir=$build
  flags=()
  if [ "$variant" = simd ]; then
    dir=$build-simd
    flags=("-DCMAKE_CXX_FLAGS=-msimd128 -msign-ext -mnontrapping-fptoint -mbulk-memory")
  fi
  log="$dir/configure.log"
  mkdir -p "$dir"
  if ! emcmake cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON "${flags[@]}" \
    -DVELMORA_ATTENUATION_GAIN_TABLE_DIR="$PWD/$build/generated" >"$log" 2>&1; then
    cat "$log" >&2
    echo "error: configuring the WebAssembly build ($variant) failed" >&2
    exit 1
  fi
  cmake --build "$dir" --target velmora_vad_wasm -j "$(build_jobs)" >/dev/null
done

rm -rf js/dist
mkdir -p js/dist
cp "$build/js/velmora-vad.wasm" "$build-simd/js/velmora-vad-simd.wasm" js/dist/
cp js/src/*.d.ts LICENSE js/dist/
# The entry points (browser, Node, the AudioWorklet) bundled and minified by
# esbuild, the code two or three of them share split into common modules
# (named by their content's hash) that each imports: a page loads every
# byte, and the page and its worklet load the shared ones once. The
# modules' `new URL(..., import.meta.url)` are kept as written, so the wasm
# and the worklet stay next to the code that names them. The sources in
# js/src/ are the readable ones.
esbuild js/src/browser.js js/src/node.js js/src/worklet.js --bundle --splitting --format=esm \
  --platform=neutral '--external:node:*' --minify --chunk-names='shared-[hash]' \
  --log-level=warning --outdir=js/dist
echo "js/dist: $(find js/dist -type f | wc -l) files, velmora-vad.wasm $(wc -c <js/dist/velmora-vad.wasm)" \
  "bytes, velmora-vad-simd.wasm $(wc -c <js/dist/velmora-vad-simd.wasm) bytes"
