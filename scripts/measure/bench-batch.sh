#!/usr/bin/env bash
# Throughput of the batch runner (velmora_vad.batch) against velmora-vad -j N
# on an archive of generated 30 s files (espeak-ng sentences in pink noise,
# 16 kHz FLAC; 1000 files, 8.3 hours, by default), in audio hours per second of
# wall time:
#
#   velmora-vad -j N over all the files;
#   the batch runner on a local cluster of 1, 2, 4 and N workers;
#   the batch runner on a separate scheduler with two loopback workers.
#
# Each batch figure is the runner's own, over every file, counted from the
# moment its cluster has started to its last result, so that start-up
# (reported on its own) is left out; the scheduler's
# overhead per file is the batch runner's wall time per file at one worker
# less the tool's own per file at -j 1.
#
#   scripts/measure/bench-batch.sh [FILES]        (N: the cores)
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
ensure_packages cmake g++ make pkg-config libsndfile1-dev libsoxr-dev espeak-ng sox flac \
  python3-dev python3-numpy python3-pybind11 python3-setuptools python3-pip python3-venv \
  python3-distributed python3-dask python3-tqdm python3-soundfile
files=${1:-1000}
cores=$(nproc)
work=build/bench-batch
tool=$work/release/tools/velmora-vad
mkdir -p "$work"
cmake -S . -B "$work/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/release" --target velmora-vad -j "$(build_jobs)" >/dev/null
if [ ! -x "$work/venv/bin/python" ]; then
  /usr/bin/python3 -m venv --system-site-packages "$work/venv"
fi
"$work/venv/bin/python" -m pip install -q --no-index --no-build-isolation ./python
python=$work/venv/bin/python
export VELMORA_VAD_TOOL=$PWD/$tool

# The archive: 20 distinct 30 s recordings, copied to FILES names.
archive=$work/archive-$files
if [ ! -f "$archive/.complete" ]; then
  rm -rf "$archive"
  mkdir -p "$archive/src"
  for k in $(seq 0 19); do
    espeak-ng -s $((150 + k * 3)) -w "$archive/src/s$k.wav" \
      "Recording number $k. The quick brown fox jumps over the lazy dog, and then it rests \
      for a while. Speech data is segmented before it is transcribed."
    sox -R -D "$archive/src/s$k.wav" -r 16000 "$archive/src/p$k.wav" pad 1 2 repeat 2
    sox -R -D -n -r 16000 -c 1 "$archive/src/n$k.wav" synth 30 pinknoise vol 0.03
    sox -R -D -m "$archive/src/p$k.wav" "$archive/src/n$k.wav" "$archive/src/m$k.flac" trim 0 30
  done
  for i in $(seq 0 $((files - 1))); do
    d=$archive/part$((i / 100))
    mkdir -p "$d"
    cp "$archive/src/m$((i % 20)).flac" "$d/f$i.flac"
  done
  rm -rf "$archive/src"
  touch "$archive/.complete"
fi
find "$archive" -name '*.flac' | sort >"$work/all.txt"
hours=$(awk -v n="$files" 'BEGIN { printf "%.3f", n * 30 / 3600 }')

now() { date +%s.%N; }
# seconds CMD...: the wall time of a command.
seconds() { local t0; t0=$(now); "$@" >/dev/null 2>&1 || true; awk -v a="$t0" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
# batch_rate [ARGS...]: "RATE STARTUP" of a batch run over every file: audio
# hours per second from the cluster's start to the last result, and the
# seconds the cluster took to start, as the runner's summary line gives them.
batch_rate() {
  rm -rf "$work/out"
  "$python" -m velmora_vad.batch --list "$work/all.txt" --out "$work/out" "$@" 2>&1 >/dev/null |
    tail -n 1 | sed -nE 's/.* ([0-9.]+) audio h\/s once started, ([0-9.]+) s to start.*/\1 \2/p'
}

echo "archive: $files files of 30 s ($hours audio hours, 16 kHz FLAC), $cores cores"
rm -rf "$work/tool-out"
t=$(seconds sh -c "xargs -a '$work/all.txt' '$tool' --auto --format csv -j $cores >'$work/tool.csv'")
tool_rate=$(awk -v h="$hours" -v t="$t" 'BEGIN { printf "%.2f", h / t }')
t=$(seconds sh -c "head -n 100 '$work/all.txt' | xargs '$tool' --auto --format csv -j 1 >/dev/null")
tool_file=$(awk -v t="$t" 'BEGIN { printf "%.4f", t / 100 }')
echo
echo "| run | audio hours / s | start-up (s) |"
echo "|---|---|---|"
echo "| velmora-vad -j $cores | $tool_rate | - |"
declare -A rate
for n in 1 2 4 "$cores"; do
  [ -n "${rate[$n]:-}" ] && continue
  read -r r s <<<"$(batch_rate --workers "$n")"
  rate[$n]=$r
  echo "| batch runner, local cluster, $n workers | $r | $s |"
done

# A scheduler and two workers of their own on 127.0.0.1.
port=$((20000 + RANDOM % 20000))
"$python" -m distributed.cli.dask_scheduler --host 127.0.0.1 --port "$port" \
  --dashboard-address :0 >"$work/scheduler.log" 2>&1 &
pids=($!)
for _ in 1 2; do
  "$python" -m distributed.cli.dask_worker "tcp://127.0.0.1:$port" --nthreads 1 --nworkers 1 \
    --host 127.0.0.1 --dashboard-address :0 >>"$work/workers.log" 2>&1 &
  pids+=($!)
done
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT
sleep 5
read -r r s <<<"$(batch_rate --scheduler "tcp://127.0.0.1:$port")"
echo "| batch runner, separate scheduler, 2 loopback workers | $r | $s |"

one=${rate[1]}
echo
awk -v one="$one" -v n="$cores" -v big="${rate[$cores]}" -v tool="$tool_rate" -v tf="$tool_file" '
BEGIN {
  printf "scaling at %d workers: %.0f %% of linear; batch runner at %d workers: %.0f %% of velmora-vad -j %d\n",
    n, 100 * big / (n * one), n, 100 * big / tool, n
  per_file = 30 / 3600 / one
  printf "scheduler overhead per file: %.1f ms (batch runner %.1f ms per file at 1 worker, the tool %.1f ms)\n",
    1000 * (per_file - tf), 1000 * per_file, 1000 * tf
  printf "projection: 100 cores at %.2f audio hours / s per core: 10,000 hours in %.1f minutes\n",
    one, 10000 / (100 * one) / 60
}'
