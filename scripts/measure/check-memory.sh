#!/usr/bin/env bash
# Peak memory (maximum resident set size, /usr/bin/time -v) of velmora-vad on
# long inputs, which must not depend on the input's length:
#   10 hours of 16 kHz mono from a file, from standard input (a pipe from
#   sox, so the WAV header has no length), with --plot, and with
#   --frames --format json; 10 minutes of 96 kHz stereo, resampled, from a
#   pipe. Each must stay within VELMORA_MEMORY_LIMIT_MB (default 25).
#
#   scripts/measure/check-memory.sh [HOURS]   (default 10)
#
# The audio is made by sox: a tone whose level swells and fades every 5 s,
# so that segments open and close all along. Release build in build/memory;
# the 10-hour file (1.2 GB) is written to a temporary directory and removed.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
ensure_packages cmake g++ make pkg-config libsndfile1-dev libsoxr-dev sox time
hours="${1:-10}"
limit_mb="${VELMORA_MEMORY_LIMIT_MB:-25}"
seconds=$((hours * 3600))

cmake -S . -B build/memory -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DVELMORA_MAN_PAGE=OFF >/dev/null
cmake --build build/memory --target velmora-vad -j "$(build_jobs)" >/dev/null
tool=build/memory/tools/velmora-vad
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# speech_like RATE CHANNELS SECONDS OUTPUT: the test signal, by sox.
speech_like() {
  sox -R -D -n -r "$1" -c "$2" -b 16 "$4" synth "$3" sine 300 vol 0.3 tremolo 0.2 100
}

failed=0
# measure NAME COMMAND...: runs the command under /usr/bin/time -v (through
# bash -c when it is a pipeline) and prints its peak RSS.
measure() {
  local name=$1
  shift
  /usr/bin/time -v -o "$tmp/time" bash -c "$*" >"$tmp/out" 2>"$tmp/err" || {
    echo "$name: failed" >&2
    cat "$tmp/err" >&2
    failed=1
    return
  }
  local kb
  kb=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$tmp/time")
  local summary
  summary=$(grep -E ': duration|"duration_s"' "$tmp/out" | tail -n 1 || true)
  printf '%-44s %8.1f MB  %s\n' "$name" "$(awk -v k="$kb" 'BEGIN { print k / 1024 }')" "$summary"
  if [ "$kb" -gt $((limit_mb * 1024)) ]; then
    echo "  above the limit of $limit_mb MB" >&2
    failed=1
  fi
}

echo "Making $hours h of 16 kHz mono ($((seconds * 32000 / 1000000)) MB)..."
speech_like 16000 1 "$seconds" "$tmp/long.wav"
echo "Peak resident memory of velmora-vad (limit $limit_mb MB):"
measure "${hours} h 16 kHz mono, file" "$tool '$tmp/long.wav'"
measure "${hours} h 16 kHz mono, standard input (sox pipe)" \
  "sox -R -D -n -r 16000 -c 1 -b 16 -t wav - synth $seconds sine 300 vol 0.3 tremolo 0.2 100 | $tool -"
measure "${hours} h 16 kHz mono, file, --plot" "$tool --plot '$tmp/plot.svg' '$tmp/long.wav'"
measure "${hours} h 16 kHz mono, --frames --format json" \
  "$tool --frames --format json '$tmp/long.wav'"
rm -f "$tmp/long.wav"
measure "10 min 96 kHz stereo, resampled, stdin" \
  "sox -R -D -n -r 96000 -c 2 -b 16 -t wav - synth 600 sine 300 vol 0.3 tremolo 0.2 100 | $tool -"
measure "10 min 96 kHz stereo, resampled, engine, --plot" \
  "sox -R -D -n -r 96000 -c 2 -b 16 -t wav - synth 600 sine 300 vol 0.3 tremolo 0.2 100 | $tool --stereo apart --plot '$tmp/plot96.svg' -"
exit "$failed"
