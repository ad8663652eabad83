#!/usr/bin/env bash
# Peak memory of `velmora-vad --auto --calibrate S -` on standard input: the
# lead-in a stream is measured over is held in memory, up to its ceiling
# (kMaxLeadInBytes in tools/velmora-vad/input/search_input.h). Feeds
# MEGABYTES of 8 kHz 16-bit mono WAV noise through a pipe with the largest
# --calibrate and prints the peak resident size (GNU time's %M).
#
#   scripts/measure/calibrate-memory.sh [megabytes [seconds]]
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
ensure_packages sox time
megabytes=${1:-1024}
calibrate=${2:-1e6}
tool=build/native/tools/velmora-vad
[ -x "$tool" ] || { cmake --preset native >/dev/null && cmake --build --preset native -j "$(build_jobs)" --target velmora-vad >/dev/null; }
seconds=$((megabytes * 1024 * 1024 / 16000))
echo "input: ${megabytes} MB on standard input (${seconds} s at 8000 Hz), --calibrate ${calibrate}"
sox -R -D -n -r 8000 -b 16 -c 1 -t wav - synth "$seconds" whitenoise vol 0.1 |
  /usr/bin/time -f "peak resident: %M KB, %e s" "$tool" --auto --calibrate "$calibrate" - \
    >/dev/null 2>/tmp/calibrate-memory.$$ || true
grep -v "^velmora-vad: standard input: --auto" /tmp/calibrate-memory.$$ || true
rm -f /tmp/calibrate-memory.$$
