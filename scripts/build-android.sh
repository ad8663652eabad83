#!/usr/bin/env bash
# Android libraries for the five ABIs and the AAR, without an NDK: Debian's
# clang-14 and lld-14 (cmake/android-clang.cmake), linked against stub C and
# math libraries made from tests/abi/android_imports.txt.
#
#   scripts/build-android.sh [OUT]     (default build/android)
#
# Writes, for each ABI (armeabi armeabi-v7a arm64-v8a x86 x86_64):
#   OUT/<abi>/lib_VelmoraVAD_v01009.so   the legacy library
#   OUT/<abi>/libvelmora_vad.so          the instance library
#   OUT/<abi>/libvelmora_vad_jni.so      the Java binding (when java/jni/ exists)
# and OUT/velmora-vad-<version>.aar. Work files go to OUT/work/.
# VELMORA_ANDROID_ABIS="armeabi x86_64" builds a subset (no AAR then).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh

out=${1:-build/android}
read -r -a abis <<<"${VELMORA_ANDROID_ABIS:-armeabi armeabi-v7a arm64-v8a x86 x86_64}"
ensure_packages cmake make clang-14 lld-14 llvm-14 \
  gcc-arm-linux-gnueabi g++-arm-linux-gnueabi gcc-aarch64-linux-gnu g++-aarch64-linux-gnu \
  gcc-i686-linux-gnu g++-i686-linux-gnu g++ zip default-jdk-headless

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$out/work
toolchain=$PWD/cmake/android-clang.cmake
imports=$PWD/tests/abi/android_imports.txt
jobs=$(build_jobs)

for abi in "${abis[@]}"; do
  echo "=== $abi ==="
  stubs=$work/$abi/stubs
  mkdir -p "$stubs"
  common=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELMORA_ANDROID_ABI="$abi"
    -DVELMORA_ANDROID_STUB_DIR="$stubs" -DCMAKE_BUILD_TYPE=Release)
  cmake -S cmake/android-stubs -B "$work/$abi/stubs-build" "${common[@]}" \
    -DVELMORA_ANDROID_IMPORTS="$imports" >/dev/null
  cmake --build "$work/$abi/stubs-build" -j "$jobs" >/dev/null
  cmake -S . -B "$work/$abi/build" "${common[@]}" -DVELMORA_WERROR=ON \
    -DBUILD_TESTING=OFF -DVELMORA_BUILD_TOOLS=OFF >/dev/null
  cmake --build "$work/$abi/build" -j "$jobs" --target velmora_vad_legacy velmora_vad >/dev/null
  mkdir -p "$out/$abi"
  cp "$work/$abi/build/src/lib_VelmoraVAD_v01009.so" "$work/$abi/build/src/libvelmora_vad.so" \
    "$out/$abi/"
  ls -l "$out/$abi" | awk 'NR > 1 { printf "  %-28s %7d bytes\n", $9, $5 }'
done
