#!/usr/bin/env bash
# The Android stage: builds the Android libraries and the AAR
# (scripts/cross/build-android.sh), checks what Android's loader needs of every
# file (tests/android/check_android_elf.sh), then runs the test suites on
# those very files, linked into test programs of the cross toolchains:
#
#   armeabi      the legacy library's suites (unit, golden trace, load state,
#                stream properties), the instance library against the legacy
#                library and the C examples of the docs, under
#                qemu-arm -cpu arm926 (ARMv5TE)
#   armeabi-v7a  the same under qemu-arm -cpu cortex-a8
#   arm64-v8a    the same under qemu-aarch64
#   x86          the same, run by the build machine (libc6-i386)
#   x86_64       the same, run by the build machine
#
# and on every ABI the decision layer (automatic settings, segments)
# against the desktop build's on recordings made with espeak-ng and sox
# (tests/android/compare_decisions.sh).
#
# The Android libraries need libc.so, libm.so (and libdl.so): a shim folder
# per ABI maps these names onto the target's GNU C library, and the test
# programs find it through their DT_RPATH, which also applies to the
# libraries they load. Finally the AAR's libraries are compared byte for
# byte with the files the tests ran (tests/android/check_aar.sh).
#
#   scripts/test-android.sh [OUT]   (default build/android)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
ensure_packages cmake make g++ qemu-user googletest libgtest-dev libc6-i386 \
  g++-arm-linux-gnueabi g++-aarch64-linux-gnu g++-i686-linux-gnu binutils-arm-linux-gnueabi \
  llvm-14 unzip espeak-ng sox

out=${1:-build/android}
scripts/cross/build-android.sh "$out"
out=$(cd "$out" && pwd)
tests/android/check_android_elf.sh "$out"

jobs=$(build_jobs)

# The desktop's decision layer, for the comparisons, and their recordings.
desktop=$out/work/desktop
cmake -S . -B "$desktop" -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON \
  -DVELMORA_BUILD_TOOLS=OFF >/dev/null
cmake --build "$desktop" -j "$jobs" --target velmora_android_decider_trace >/dev/null
recordings=$out/work/recordings
java/src/test/make-recordings.sh "$recordings" 8000 16000 48000

# run_suites ABI BUILD C_LIBRARY_DIR TOOLCHAIN|- QEMU_CPU|-: every test
# program of the test build BUILD (the tool and the desktop's
# binary-interface checks left out), linked against OUT/ABI, and ctest over
# all of them. The two 32-bit ARM ABIs share one build of the armel test
# programs: the second only links them again, against its own libraries.
run_suites() {
  local abi=$1 build=$out/work/tests-$2 libc_dir=$3 toolchain=$4 cpu=$5
  local shim=$out/work/tests-$2/shim
  echo "=== $abi: the suites on $out/$abi ==="
  mkdir -p "$shim"
  ln -sfn "$libc_dir/libc.so.6" "$shim/libc.so"
  ln -sfn "$libc_dir/libm.so.6" "$shim/libm.so"
  ln -sfn "$libc_dir/libdl.so.2" "$shim/libdl.so"
  local args=(-S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON
    -DVELMORA_BUILD_TOOLS=OFF -DVELMORA_PREBUILT_LIBRARY_DIR="$out/$abi"
    -DVELMORA_ANDROID_RECORDINGS="$recordings"
    -DVELMORA_DESKTOP_DECIDER_TRACE="$desktop/tests/android/velmora_android_decider_trace"
    "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--disable-new-dtags -Wl,-rpath,$shim -Wl,-rpath-link,$shim")
  [ "$toolchain" != - ] && args+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/$toolchain")
  [ "$cpu" != - ] && args+=(-DVELMORA_QEMU_CPU="$cpu")
  cmake "${args[@]}" >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  (cd "$build" && ctest -j "$jobs" --output-on-failure --timeout 300)
}

run_suites armeabi arm /usr/arm-linux-gnueabi/lib arm-linux-gnueabi.cmake arm926
run_suites armeabi-v7a arm /usr/arm-linux-gnueabi/lib arm-linux-gnueabi.cmake cortex-a8
run_suites arm64-v8a arm64 /usr/aarch64-linux-gnu/lib aarch64-linux-gnu.cmake -
run_suites x86 x86 /lib32 i686-linux-gnu.cmake -
run_suites x86_64 x86_64 /lib/x86_64-linux-gnu - -
tests/android/check_aar.sh "$out"
