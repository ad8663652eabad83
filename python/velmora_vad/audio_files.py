"""Audio files in silero-vad's shape: ``read_audio`` and ``save_audio``,
through the ``soundfile`` module (libsndfile; Debian: ``python3-soundfile``),
an optional dependency that only these two functions need."""

from math import gcd
from typing import Any

import numpy as np


def _soundfile() -> Any:
    try:
        import soundfile
    except ImportError:
        raise ImportError(
            "read_audio and save_audio need the soundfile module (libsndfile): on Debian "
            "`apt-get install python3-soundfile`, elsewhere `pip install soundfile`") from None
    return soundfile


def resample(x: np.ndarray, rate: int, to_rate: int) -> np.ndarray:
    """Mono float samples at ``rate`` resampled to ``to_rate``: with the
    ``soxr`` module where it is installed (the library velmora-vad resamples
    with), else with scipy's polyphase filter (Debian: ``python3-scipy``)."""
    if rate == to_rate:
        return x
    try:
        import soxr
    except ImportError:
        soxr = None
    if soxr is not None:
        return np.asarray(soxr.resample(x, rate, to_rate), dtype=np.float32)
    try:
        from scipy.signal import resample_poly
    except ImportError:
        raise ImportError(
            f"read_audio needs a resampler for {rate} Hz to {to_rate} Hz: the soxr module "
            "(`pip install soxr`) or scipy (Debian: `apt-get install python3-scipy`); or give "
            f"sampling_rate={rate}, the file's own rate") from None
    g = gcd(rate, to_rate)
    return resample_poly(x, to_rate // g, rate // g).astype(np.float32)


def read_audio(path: str, sampling_rate: int = 16000) -> np.ndarray:
    """silero-vad's ``read_audio``: the file at ``path`` (any format
    libsndfile reads: WAV, FLAC, Ogg, MP3 with libsndfile 1.1 or later) as
    mono float32 samples in +-1.0 at ``sampling_rate`` (the channels
    averaged, then resampled when the file's rate differs; see
    ``resample``). A numpy array where silero-vad gives a torch tensor:
    every function of this package takes it."""
    data, rate = _soundfile().read(str(path), dtype="float32", always_2d=True)
    mono = data.mean(axis=1, dtype=np.float32) if data.shape[1] > 1 else data[:, 0]
    return np.ascontiguousarray(resample(mono, int(rate), int(sampling_rate)), dtype=np.float32)


def save_audio(path: str, tensor: Any, sampling_rate: int = 16000) -> None:
    """silero-vad's ``save_audio``: samples (float in +-1.0 or int16; mono,
    or frames x channels) written to ``path`` as 16-bit PCM WAV."""
    samples = np.asarray(tensor)
    if samples.dtype == np.int16:
        samples = samples.astype(np.float32) / 32768
    _soundfile().write(str(path), samples, int(sampling_rate), subtype="PCM_16")
