#!/usr/bin/env bash
# The speech model's training pipeline, in one command: installs the
# recorded material's Debian packages (scripts/model/packages.txt) and
# python3-torch, builds the library's features tool, makes the training
# mixtures (make_training_set.py), trains (train.py: CPU, one thread, a
# fixed seed) and writes the quantised weights as the library's generated
# source, src/decisions/model/model_weights.{h,cpp}, and the golden trace
# every target compares with, tests/golden/model_expected.txt.
#
#   scripts/model/train.sh [--smoke] [--seed N] [--hours H]
#
# --smoke: a few seconds of data and one pass, the weights written to a
# scratch folder (the committed ones are kept); for CI. The same seed gives
# byte-identical weights.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
# shellcheck disable=SC2046
ensure_packages cmake g++ make pkg-config libsndfile1-dev libsoxr-dev sox python3-numpy \
  python3-torch $(sed 's/#.*//' scripts/model/packages.txt)

smoke=()
seed=1
hours=4
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=(--smoke); shift ;;
    --seed) seed="$2"; shift 2 ;;
    --hours) hours="$2"; shift 2 ;;
    *) echo "usage: $0 [--smoke] [--seed N] [--hours H]" >&2; exit 2 ;;
  esac
done

cmake --preset native >/dev/null
cmake --build --preset native --target velmora-model-features -j "$(build_jobs)" >/dev/null
work=build/model
out=src/decisions/model
if [ ${#smoke[@]} -gt 0 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  out=$work/weights
fi
mkdir -p "$work"
rm -rf "$work/train"
/usr/bin/python3 scripts/model/make_training_set.py --out "$work/train" --seed "$seed" \
  --hours "$hours" "${smoke[@]}"
/usr/bin/python3 scripts/model/train.py --train "$work/train" --build build/native --out "$out" \
  --seed "$seed" "${smoke[@]}"
if [ ${#smoke[@]} -eq 0 ]; then
  # The golden trace of the new weights, which every target's test run
  # compares with (tests/golden/model_trace.cpp).
  cmake --build --preset native --target velmora_model_golden_trace -j "$(build_jobs)" >/dev/null
  build/native/tests/golden/velmora_model_golden_trace >tests/golden/model_expected.txt
fi
