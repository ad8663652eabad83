#!/usr/bin/env bash
# Builds the libFuzzer targets and fuzzes each for a bounded time from its
# committed corpus (only read):
#   velmora_vad_fuzz    sequences of detector calls; fuzz/corpus, fuzz/regressions
#   velmora_input_fuzz  the tool's input path (libsndfile virtual I/O, decoding,
#                       resampling, detector, reports, plot); fuzz/corpus_input,
#                       fuzz/regressions_input
# Any crash, sanitizer report, violated invariant, timeout or excessive memory
# use fails the run; the offending input is left in build/fuzz/artifacts/.
#
#   VELMORA_FUZZ_SECONDS  length of each target's run (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
# clang's fuzzer and sanitizer runtimes; what the tool's input path links.
ensure_packages cmake make clang libclang-rt-14-dev pkg-config libsndfile1-dev libsoxr-dev
seconds="${VELMORA_FUZZ_SECONDS:-60}"

cmake --preset fuzz
cmake --build --preset fuzz -j "$(build_jobs)"

artifacts=build/fuzz/artifacts
rm -rf "$artifacts"
mkdir -p "$artifacts"

# fuzz_target NAME MAX_LEN CORPUS...: every committed input once, then the
# bounded run. New inputs go to a scratch corpus, never into the repository.
fuzz_target() {
  local name=$1 max_len=$2
  shift 2
  local fuzzer="build/fuzz/fuzz/$name" work="build/fuzz/corpus-ci-$name"
  local log="build/fuzz/fuzz-ci-$name.log" status=0
  rm -rf "$work"
  mkdir -p "$work"
  "$fuzzer" -runs=0 "$@"
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$work" "$@" >"$log" 2>&1 || status=$?
  # The progress lines are long; keep the summary and any report.
  grep -v -E '^(#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)|"|###### |[[:space:]]+NEW_FUNC)' "$log" | tail -n 80
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$artifacts")" ]; then
    echo "fuzzing $name failed (status $status): input in $artifacts/; replay it with" >&2
    echo "  VELMORA_FUZZ_TRACE=1 $fuzzer $artifacts/<file>" >&2
    echo "and add it to the target's regressions folder with the fix" >&2
    exit 1
  fi
  echo "fuzzing $name: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') executions, no failure"
}

fuzz_target velmora_vad_fuzz 4096 fuzz/corpus fuzz/regressions
# libvorbis leaks on some malformed Ogg streams (see the suppressions file).
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fuzz_target velmora_input_fuzz 16384 fuzz/corpus_input fuzz/regressions_input
