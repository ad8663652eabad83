#!/usr/bin/env bash
# Builds the libFuzzer targets and fuzzes each for a bounded time from its
# committed corpus (only read). Any crash, sanitizer report, violated
# invariant, timeout or excessive memory use fails the run; the offending
# input is left in build/fuzz/artifacts/<target>/.
#
#   velmora_vad_fuzz           both legacy function families, direct writes
#                              of the state, invariants after every call
#                              (fuzz/corpus, fuzz/regressions);
#   velmora_vad_instance_fuzz  the instance library against the legacy
#                              library on the same streams and settings
#                              (fuzz/instance_corpus);
#   velmora_input_fuzz         the tool's input path: libsndfile's virtual
#                              I/O, decoding, resampling, a detector, the
#                              reports and the plot (fuzz/corpus_input,
#                              fuzz/regressions_input);
#   velmora_labels_<format>_fuzz  each label reader (audacity, rttm, csv,
#                              json) on any bytes (fuzz/corpus_labels/<format>).
#
#   VELMORA_FUZZ_SECONDS         length of each run above (default 30)
#   VELMORA_LABELS_FUZZ_SECONDS  length of each label reader's run (default 15)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
# clang's fuzzer and sanitizer runtimes; what the tool's input path links.
ensure_packages cmake make clang libclang-rt-14-dev pkg-config libsndfile1-dev libsoxr-dev
seconds="${VELMORA_FUZZ_SECONDS:-30}"
labels_seconds="${VELMORA_LABELS_FUZZ_SECONDS:-15}"

cmake --preset fuzz
cmake --build --preset fuzz -j "$(build_jobs)"

# fuzz_target NAME MAX_LEN CORPUS...: every committed input once, then the
# bounded run on inputs of up to MAX_LEN bytes. New inputs go to a scratch
# corpus, never into the repository.
fuzz_target() {
  local name=$1 max_len=$2 run_seconds=${RUN_SECONDS:-$seconds}
  shift 2
  local fuzzer=build/fuzz/fuzz/$name
  local work=build/fuzz/corpus-ci/$name
  local artifacts=build/fuzz/artifacts/$name
  local log=build/fuzz/$name-ci.log
  rm -rf "$work" "$artifacts"
  mkdir -p "$work" "$artifacts"
  echo "=== $name"
  "$fuzzer" -runs=0 "$@"
  local status=0
  "$fuzzer" -max_total_time="$run_seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$work" "$@" >"$log" 2>&1 || status=$?
  # The progress lines are long; keep the summary and any report.
  grep -v -E '^(#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)|"|###### |[[:space:]]+NEW_FUNC)' "$log" | tail -n 40
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$artifacts")" ]; then
    echo "fuzzing $name failed (status $status): input in $artifacts/; replay it with" >&2
    echo "  VELMORA_FUZZ_TRACE=1 $fuzzer $artifacts/<file>" >&2
    echo "and add it to the target's regressions with the fix" >&2
    exit 1
  fi
  echo "$name: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') executions, no failure"
}

fuzz_target velmora_vad_fuzz 4096 fuzz/corpus fuzz/regressions
fuzz_target velmora_vad_instance_fuzz 4096 fuzz/instance_corpus
# libvorbis leaks on some malformed Ogg streams (see the suppressions file).
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fuzz_target velmora_input_fuzz 16384 fuzz/corpus_input fuzz/regressions_input
# The label readers: small text files, a shorter run each.
for format in audacity rttm csv json; do
  RUN_SECONDS=$labels_seconds fuzz_target "velmora_labels_${format}_fuzz" 4096 \
    "fuzz/corpus_labels/$format"
done
