#!/usr/bin/env bash
# Benchmark of the detector against WebRTC's VAD (preset perf: Release build in build/perf).
#
#   scripts/bench.sh [Google Benchmark options]
#
# Installs Google Benchmark and WebRTC's audio processing library if missing,
# builds bench/ and runs it; the summary after the run gives the CPU time per
# second of audio and the ratio to WebRTC's VAD. By default each benchmark runs
# three times and the summary uses the fastest run.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
ensure_packages cmake g++ make libbenchmark-dev libwebrtc-audio-processing1
cmake --preset perf >/dev/null
cmake --build --preset perf -j 4 --target velmora_bench
if [ $# -eq 0 ]; then
  set -- --benchmark_repetitions=3 --benchmark_min_time=0.2
fi
exec build/perf/bench/velmora_bench "$@"
