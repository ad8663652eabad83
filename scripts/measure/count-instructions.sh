#!/usr/bin/env bash
# Deterministic cost of the detector per input sample, static memory and heap
# use of the library.
#
#   scripts/measure/count-instructions.sh [native] [arm] [android] [memory]
#                                 (default: native, arm and memory)
#
# native  x86-64 (or the build machine's) Release build (preset perf), counted
#         by valgrind --tool=callgrind;
# arm     ARMv5TE Release build (preset perf-arm), every guest instruction
#         executed under qemu-arm -cpu arm926 -singlestep -d nochain,exec
#         logged as one line and counted;
# android the same count on the armeabi Android libraries
#         (scripts/cross/build-android.sh, into build/android), the driver built by
#         the armel cross compiler against them (build/perf-android), beside
#         the armel build's figures and their ratio;
# memory  static data of the library (size -A / readelf sections of the .so)
#         and a valgrind memcheck run showing the heap allocations made while
#         the detector runs (the driver itself allocates nothing).
#
# The driver (bench/count_driver.cpp) runs a fixed stretch of speech-like audio
# PASSES times, in 20 ms blocks, through the handle family, the engine call or
# the instance library's velmora_vad_process (VELMORA_COUNT_PATHS selects them,
# also among decider, level and fixed: the decisions layer with automatic
# settings, as the front ends run it (with the speech model), the same
# without the model, and at the detector's fixed defaults; default handle,
# engine and instance).
# Each figure is (count at 3 passes - count at 1 pass) / (samples of 2
# stretches): 1 s stretches under callgrind, 250 ms under qemu (whose
# per-instruction log is slow), so start-up and signal generation cancel. The
# handle figures include the handle's 1.8 copy.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh

what=("$@")
[ ${#what[@]} -eq 0 ] && what=(native arm memory)
QEMU_BUILD=perf-arm
want() { local w; for w in "${what[@]}"; do [ "$w" = "$1" ] && return 0; done; return 1; }

read -r -a RATES <<<"${VELMORA_COUNT_RATES:-8000 16000 48000}"
read -r -a PATHS <<<"${VELMORA_COUNT_PATHS:-handle engine instance}"
JOBS=4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

build_native() {
  ensure_packages cmake g++ make valgrind
  cmake --preset perf >/dev/null
  cmake --build --preset perf -j "$JOBS" --target velmora_count_driver >/dev/null
}

build_arm() {
  ensure_packages cmake make gcc-arm-linux-gnueabi g++-arm-linux-gnueabi \
    binutils-arm-linux-gnueabi qemu-user
  cmake --preset perf-arm >/dev/null
  cmake --build --preset perf-arm -j "$JOBS" --target velmora_count_driver >/dev/null
}

# callgrind_count PATH RATE PASSES: instructions of the whole run.
callgrind_count() {
  local out="$tmp/cg.$1.$2.$3"
  valgrind --tool=callgrind --callgrind-out-file="$out" \
    build/perf/bench/velmora_count_driver "$1" "$2" $(($2 / 50)) "$3" 1000 >/dev/null 2>"$out.log"
  sed -n 's/^summary: *//p' "$out"
}

# The armeabi Android libraries, and the driver linked against them; their
# C and math libraries (libc.so, libm.so) are the armel ones, through a shim
# folder that the driver's DT_RPATH names.
build_android() {
  build_arm
  VELMORA_ANDROID_ABIS=armeabi scripts/cross/build-android.sh build/android >/dev/null
  local shim=$PWD/build/perf-android/shim
  mkdir -p "$shim"
  ln -sfn /usr/arm-linux-gnueabi/lib/libc.so.6 "$shim/libc.so"
  ln -sfn /usr/arm-linux-gnueabi/lib/libm.so.6 "$shim/libm.so"
  cmake -S . -B build/perf-android -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/arm-linux-gnueabi.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVELMORA_WERROR=ON -DVELMORA_BUILD_BENCH=ON \
    -DVELMORA_BUILD_TOOLS=OFF -DBUILD_TESTING=OFF \
    -DVELMORA_PREBUILT_LIBRARY_DIR="$PWD/build/android/armeabi" \
    "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--disable-new-dtags -Wl,-rpath,$shim -Wl,-rpath-link,$shim" \
    >/dev/null
  cmake --build build/perf-android -j "$JOBS" --target velmora_count_driver >/dev/null
}

# qemu_count PATH RATE PASSES: guest instructions of the whole run of the
# driver of build/$QEMU_BUILD (default perf-arm). The driver runs under the
# build's own emulator command (qemu-arm, its CPU and target root, from the
# toolchain file), with every executed instruction logged.
qemu_count() {
  local build=build/${QEMU_BUILD:-perf-arm} emulator
  local fifo="$tmp/q.${QEMU_BUILD:-perf-arm}.$1.$2.$3"
  mapfile -t emulator <"$build/bench/emulator.txt"
  mkfifo "$fifo"
  wc -l <"$fifo" >"$fifo.n" &
  local counter=$!
  "${emulator[@]}" -singlestep -d nochain,exec -D "$fifo" \
    "$build/bench/velmora_count_driver" "$1" "$2" $(($2 / 50)) "$3" 250 >/dev/null
  wait "$counter"
  cat "$fifo.n"
}

# table TITLE COUNTER P1 P2 STRETCH_MS: one line per path and rate.
table() {
  local title=$1 counter=$2 p1=$3 p2=$4 ms=$5
  export -f callgrind_count qemu_count
  export tmp QEMU_BUILD
  local jobs=()
  for path in "${PATHS[@]}"; do
    for rate in "${RATES[@]}"; do
      jobs+=("$path $rate $p1" "$path $rate $p2")
    done
  done
  printf '%s\n' "${jobs[@]}" |
    xargs -P "$JOBS" -L 1 bash -c "$counter \"\$0\" \"\$1\" \"\$2\" >\"$tmp/n.\$0.\$1.\$2\""
  echo "$title"
  printf '  %-8s %6s %14s\n' path rate instr/sample
  for path in "${PATHS[@]}"; do
    for rate in "${RATES[@]}"; do
      local a b
      a=$(cat "$tmp/n.$path.$rate.$p1")
      b=$(cat "$tmp/n.$path.$rate.$p2")
      awk -v p="$path" -v r="$rate" -v a="$a" -v b="$b" -v d=$((p2 - p1)) -v ms="$ms" \
        'BEGIN { printf "  %-8s %6d %14.1f\n", p, r, (b - a) / (d * int(r * ms / 1000 / (r / 50)) * (r / 50)) }'
    done
  done
}

# static_memory SO READELF: the allocated sections of SO that are not code.
static_memory() {
  local so=$1 readelf=$2
  echo "Static memory of $so (allocated sections, bytes):"
  # Sections that occupy memory at run time and are not code: writable ones
  # (W flag) and read-only data.
  "$readelf" -SW "$so" | awk '
    function hex(s,   i, v) {
      v = 0
      for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
      return v
    }
    /^ *\[ *[0-9]+\]/ {
      sub(/^ *\[ *[0-9]+\] */, "")
      name = $1; size = hex($5); flags = $7
      if (flags !~ /A/ || flags ~ /X/) next
      if (flags ~ /W/) { w += size; wl = wl sprintf("    %-20s %6d\n", name, size) }
      else { r += size; rl = rl sprintf("    %-20s %6d\n", name, size) }
      if (name == ".data" || name == ".bss" || name == ".rodata") own += size
    }
    END {
      printf "  writable  %6d\n%s", w, wl
      printf "  read-only %6d  (loader tables .dynsym/.dynstr/.hash etc. included)\n%s", r, rl
      printf "  detector state and tables (.data + .bss + .rodata): %d\n", own
    }'
}

memory() {
  ensure_packages valgrind binutils
  cmake --build build/perf -j "$JOBS" --target velmora_vad velmora_count_driver >/dev/null
  static_memory build/perf/src/lib_VelmoraVAD_v01009.so readelf
  if [ -f build/perf-arm/src/lib_VelmoraVAD_v01009.so ] && command -v arm-linux-gnueabi-readelf >/dev/null; then
    echo
    static_memory build/perf-arm/src/lib_VelmoraVAD_v01009.so arm-linux-gnueabi-readelf
  fi
  echo
  echo "Heap use while the detector runs (valgrind memcheck, handle family, 16000 Hz, 3 s):"
  valgrind --tool=memcheck build/perf/bench/velmora_count_driver handle 16000 320 3 2>&1 >/dev/null |
    grep -E 'total heap usage|in use at exit' | sed 's/^==[0-9]*== */  /'
}

if want native; then
  build_native
  table "x86-64 (callgrind), instructions per sample, 20 ms blocks:" callgrind_count 1 3 1000
fi
if want arm; then
  build_arm
  table "ARMv5TE (qemu-arm -cpu arm926), executed instructions per sample, 20 ms blocks:" \
    qemu_count 1 3 250
fi
if want android; then
  build_android
  # The same counts on both builds, then their ratio.
  table "ARMv5TE armel build (qemu-arm -cpu arm926), executed instructions per sample:" \
    qemu_count 1 3 250 | tee "$tmp/armel.txt"
  QEMU_BUILD=perf-android
  table "armeabi Android libraries (qemu-arm -cpu arm926), executed instructions per sample:" \
    qemu_count 1 3 250 | tee "$tmp/android.txt"
  QEMU_BUILD=perf-arm
  echo "Android / armel:"
  awk 'NR == FNR { if ($2 ~ /^[0-9]+$/) armel[$1 " " $2] = $3; next }
       $2 ~ /^[0-9]+$/ { printf "  %-8s %6d %14.3f\n", $1, $2, $3 / armel[$1 " " $2] }' \
    "$tmp/armel.txt" "$tmp/android.txt"
fi
if want memory; then
  build_native
  memory
fi
