#!/usr/bin/env bash
# Benchmark of the detector against WebRTC's VAD (preset perf: Release build in build/perf).
#
#   scripts/measure/bench.sh [Google Benchmark options]
#
# Installs Google Benchmark and WebRTC's audio processing library if missing,
# builds bench/ and runs first the time ratio against WebRTC's VAD
# (velmora_ratio_bench: handle family, instance library and WebRTC's VAD in
# alternating runs in one process, CPU time, medians of 9 rounds), then the
# Google Benchmark program, whose summary gives the CPU time per second of
# audio of every configuration. By default each benchmark runs three times
# and the summary uses the fastest run.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
ensure_packages cmake g++ make libbenchmark-dev libwebrtc-audio-processing1
cmake --preset perf >/dev/null
cmake --build --preset perf -j 4 --target velmora_bench velmora_ratio_bench
build/perf/bench/velmora_ratio_bench
if [ $# -eq 0 ]; then
  set -- --benchmark_repetitions=3 --benchmark_min_time=0.2
fi
exec build/perf/bench/velmora_bench "$@"
