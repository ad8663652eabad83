"""The library's speech model inference (tools/model-features infer) equals
the training pipeline's integer reference (reference.py) bit for bit, on
the committed weights: on random features over the whole input range, on
extreme ones, and on the features of a generated recording; and the
logistic table the pipeline writes is the committed one."""
import os
import subprocess
import sys
import wave

import numpy as np
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.dirname(HERE))
import features  # noqa: E402
import reference  # noqa: E402
import write_weights  # noqa: E402

BUILD = os.environ.get("VELMORA_MODEL_BUILD", os.path.join(ROOT, "build", "native"))
WEIGHTS = os.path.join(ROOT, "src", "decisions", "model")


@pytest.fixture(scope="module")
def tool():
    path = features.tool_path(BUILD)
    if not os.path.exists(path):
        pytest.skip(f"{path} not built")
    return path


@pytest.fixture(scope="module")
def model():
    return write_weights.read(os.path.join(WEIGHTS, "model_weights.h"),
                              os.path.join(WEIGHTS, "model_weights.cpp"))


def test_sigmoid_table_is_the_pipelines(model):
    assert np.array_equal(model["sigmoid"], reference.sigmoid_table())


def test_inference_equals_the_reference(tool, model):
    rng = np.random.default_rng(5)
    random = rng.integers(-32767, 32768, size=(3000, features.FEATURES))
    near = model["mean"] + rng.integers(-3000, 3000, size=(3000, features.FEATURES))
    extreme = np.array([[v] * features.FEATURES for v in (-32767, -1, 0, 1, 32767)])
    f = np.clip(np.concatenate([random, near, extreme]), -32767, 32767)
    got = features.infer(tool, f)
    assert np.array_equal(got[:, 0], reference.logits_q8(model, f))
    assert np.array_equal(got[:, 1], reference.probabilities_q15(model, f))


def test_recording_probabilities_equal_the_reference(tool, model, tmp_path):
    wav = str(tmp_path / "s.wav")
    subprocess.run(["espeak-ng", "-w", str(tmp_path / "raw.wav"),
                    "Speech and music are not the same thing."], check=True)
    subprocess.run(["sox", str(tmp_path / "raw.wav"), "-r", "16000", "-b", "16", wav,
                    "pad", "1", "1"], check=True)
    rate, pcm = features.read_wav(wav)
    rec = features.frames_of_pcm(tool, rate, pcm)
    f = rec[:, features.FIRST_FEATURE:features.FIRST_FEATURE + features.FEATURES]
    assert len(rec) > 50
    assert np.array_equal(rec[:, -2], reference.logits_q8(model, f))
    assert np.array_equal(rec[:, -1], reference.probabilities_q15(model, f))
