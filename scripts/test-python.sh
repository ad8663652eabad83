#!/usr/bin/env bash
# The Python package: built from this tree and installed into a temporary
# virtual environment on Debian's python3 (with Debian's numpy, pybind11 and
# pytest, nothing downloaded), then its tests, which compare it with the
# native build's velmora-vad; the batch runner's with Debian's Dask (a local
# cluster, and a scheduler with two workers on 127.0.0.1); and the speech
# model's scripts (scripts/model/tests: the data scripts' smoke runs on the
# recorded material, the training's smoke run, the C inference against the
# pipeline's integer reference).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
ensure_packages cmake g++ make pkg-config libsndfile1-dev libsoxr-dev espeak-ng sox \
  python3-dev python3-numpy python3-pybind11 python3-pytest python3-setuptools python3-pip \
  python3-venv python3-distributed python3-dask python3-tqdm python3-soundfile python3-scipy
# The recorded material of the speech model's training and development sets.
# shellcheck disable=SC2046
ensure_packages $(sed 's/#.*//' scripts/model/packages.txt)

# The tool the tests compare with (up to date after the native stage).
cmake --preset native >/dev/null
cmake --build --preset native --target velmora-vad -j "$(build_jobs)" >/dev/null

# Debian's interpreter: the one its python3-* packages are for.
python=${VELMORA_PYTHON:-/usr/bin/python3}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$python" -m venv --system-site-packages "$scratch/venv"
rm -rf python/build
VELMORA_WERROR=1 "$scratch/venv/bin/python" -m pip install -q --no-index --no-build-isolation \
  ./python
# From outside the source folder, so that the installed package is tested.
cd python/tests
VELMORA_VAD_TOOL="$PWD/../../build/native/tools/velmora-vad" \
  "$scratch/venv/bin/python" -m pytest -q -p no:cacheprovider -rs
cd ../..
# The speech model's pipeline in its smoke mode (which builds the features
# tool that its tests compare the reference with).
scripts/model/train.sh --smoke >/dev/null
"$python" -m pytest -q -p no:cacheprovider -rs scripts/model/tests
