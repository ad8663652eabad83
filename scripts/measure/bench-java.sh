#!/usr/bin/env bash
# The cost of one block through the Java binding, per buffer form
# (java/src/bench: wall time per block, median of rounds, one thread), on a
# Release build of the java preset's sources in build/java-perf.
#
#   scripts/measure/bench-java.sh [rate [block samples [rounds]]]
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
ensure_packages cmake g++ make default-jdk-headless
build=build/java-perf
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BUILD_JAVA=ON -DBUILD_TESTING=OFF \
  -DVELMORA_BUILD_TOOLS=OFF -DVELMORA_WERROR=ON >/dev/null
cmake --build "$build" -j "$(build_jobs)" --target velmora_vad_bench_jar >/dev/null
exec java -Djava.library.path="$build/src:$build/java" \
  -cp "$build/java/velmora-vad.jar:$build/java/velmora-vad-bench.jar" \
  com.velmora.vad.BlockCostBench "$@"
