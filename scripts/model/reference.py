"""The speech model's integer inference, as the library computes it
(src/decisions/model/speech_inference.cpp): the pipeline's own reference,
which the C inference must equal bit for bit (test_reference.py).

A model is a dict of integer arrays:
  mean, scale   [inputs], within +-32767 and 0..32767:
                x = clamp16(((f - mean) * scale) >> 12)
  layers        [(weight int8 [out, in], bias int32 [out], shift)], hidden
                layers rectified, the last one not (its one output is the
                logit in Q8)
  sigmoid       int16 [SIGMOID_ENTRIES]: the probability table
"""
import math

import numpy as np

FEATURE_Q = 8  # activations and the logit: Q8
SIGMOID_RANGE = 8  # the table spans logits of -8 to 8
SIGMOID_STEP_BITS = 4  # 16 entries per unit of logit
SIGMOID_ENTRIES = 2 * SIGMOID_RANGE * (1 << SIGMOID_STEP_BITS) + 1
PROBABILITY_ONE = 32768  # Q15


def sigmoid_table():
    """round(32767 * sigmoid(x)) at x = -8, -8 + 1/16, ..., 8."""
    step = 1.0 / (1 << SIGMOID_STEP_BITS)
    return np.array([int(math.floor(32767.0 / (1.0 + math.exp(-(-SIGMOID_RANGE + i * step))) + 0.5))
                     for i in range(SIGMOID_ENTRIES)], dtype=np.int64)


def probability_q15(logit_q8, table):
    """The table's value at a Q8 logit, linearly between its entries."""
    lo = -SIGMOID_RANGE << FEATURE_Q
    hi = (SIGMOID_RANGE << FEATURE_Q) - 1
    v = np.clip(np.asarray(logit_q8, dtype=np.int64), lo, hi) - lo
    shift = FEATURE_Q - SIGMOID_STEP_BITS
    i = v >> shift
    frac = v & ((1 << shift) - 1)
    return table[i] + (((table[i + 1] - table[i]) * frac) >> shift)


def normalise(features, mean, scale):
    f = np.asarray(features, dtype=np.int64)
    product = (f - mean) * scale
    assert np.all(np.abs(product) < 2**31), "a normalised feature beyond 32 bits"
    return np.clip(product >> 12, -32767, 32767)


def dense(x, weight, bias, shift, rectified):
    s = x @ weight.astype(np.int64).T + bias.astype(np.int64)
    assert np.all(np.abs(s) < 2**31), "a layer's sum beyond 32 bits"
    v = (s + (1 << (shift - 1))) >> shift
    return np.clip(v, 0 if rectified else -32767, 32767)


def logits_q8(model, features):
    """Q8 logits of a [frames, inputs] array of integer features."""
    x = normalise(features, model["mean"], model["scale"])
    layers = model["layers"]
    for n, (w, b, shift) in enumerate(layers):
        x = dense(x, w, b, shift, n + 1 < len(layers))
    return x[:, 0]


def probabilities_q15(model, features):
    return probability_q15(logits_q8(model, features), model["sigmoid"])
