#!/usr/bin/env bash
# Builds the libFuzzer target and fuzzes for a bounded time from the committed
# corpus (fuzz/corpus and fuzz/regressions, both only read). Any crash,
# sanitizer report, violated invariant, timeout or excessive memory use fails
# the run; the offending input is left in build/fuzz/artifacts/.
#
#   VELMORA_FUZZ_SECONDS  length of the run (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
ensure_packages cmake make clang libclang-rt-14-dev
seconds="${VELMORA_FUZZ_SECONDS:-60}"

cmake --preset fuzz
cmake --build --preset fuzz -j "$(build_jobs)"

fuzzer=build/fuzz/fuzz/velmora_vad_fuzz
work=build/fuzz/corpus-ci
artifacts=build/fuzz/artifacts
log=build/fuzz/fuzz-ci.log
rm -rf "$work" "$artifacts"
mkdir -p "$work" "$artifacts"

# Every committed input once, then the bounded run. New inputs go to the
# scratch corpus, never into the repository.
"$fuzzer" -runs=0 fuzz/corpus fuzz/regressions
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" \
  "$work" fuzz/corpus fuzz/regressions >"$log" 2>&1 || status=$?
# The progress lines are long; keep the summary and any report.
grep -v -E '^(#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)|"|###### )' "$log" | tail -n 80
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$artifacts")" ]; then
  echo "fuzzing failed (status $status): input in $artifacts/; replay it with" >&2
  echo "  VELMORA_FUZZ_TRACE=1 $fuzzer $artifacts/<file>" >&2
  echo "and add it to fuzz/regressions/ with the fix" >&2
  exit 1
fi
echo "fuzzing: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') executions, no failure"
