"""Per-frame features of audio files, computed by the library itself
(tools/model-features: the decider as the front ends run it), and the
frames' labels from a 10 ms label file."""
import os
import subprocess
import wave

import numpy as np

FEATURES = 35
# end, the level detector's decision, the decider's, features, logit,
# probability
RECORD = FEATURES + 5
FIRST_FEATURE = 3


def tool_path(build_dir):
    return os.path.join(build_dir, "tools", "velmora-model-features")


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 1:
            raise ValueError(f"{path}: not 16-bit mono")
        return w.getframerate(), w.readframes(w.getnframes())


def frames_of_pcm(tool, rate, pcm):
    """[frames, RECORD] int64: end sample, the level detector's decision,
    the decider's, the features, the C logit (Q8) and probability (Q15)."""
    out = subprocess.run([tool, "frames", str(rate)], input=pcm, capture_output=True, check=True)
    return np.frombuffer(out.stdout, dtype="<i4").reshape(-1, RECORD).astype(np.int64)


def frame_labels(ends, rate, label_text, span_ms=32):
    """Per frame: the share of speech among the 10 ms labels its last 32 ms
    (the frame's span) covers."""
    lab = np.array([c == "1" for c in label_text.strip()], dtype=np.float64)
    hop = rate // 100
    out = np.zeros(len(ends))
    for i, e in enumerate(ends):
        a = max(0, (e - rate * span_ms // 1000) // hop)
        b = max(a + 1, min(len(lab), -(-e // hop)))
        out[i] = lab[a:b].mean() if b <= len(lab) and a < len(lab) else 0.0
    return out


def infer(tool, features):
    """The C inference's (logit, probability) of an int32 [n, FEATURES] array."""
    data = np.ascontiguousarray(features, dtype="<i4").tobytes()
    out = subprocess.run([tool, "infer"], input=data, capture_output=True, check=True)
    return np.frombuffer(out.stdout, dtype="<i4").reshape(-1, 2).astype(np.int64)
