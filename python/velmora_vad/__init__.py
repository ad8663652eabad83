"""VelmoraVAD for Python: the bit-exact fixed-point voice activity detector.

- ``Vad(sample_rate, ...)``: one detector per stream; ``process(samples)`` and
  webrtcvad's ``is_speech(buf, sample_rate)`` return its decision, ``frames``
  holds the records of the frames the latest call decided.
- ``speech_timestamps(audio, sample_rate, ...)``: the voice segments of a
  whole recording, with silero-vad's post-processing, exactly as the
  ``velmora-vad`` tool reports them.
- ``VADIterator(sample_rate, ...)``: the same segments from a stream fed in
  chunks of any size, as ``{"start": t}`` / ``{"end": t}`` events.

The detector is compiled into this package's extension module (no system
library needed) and runs without the GIL.
"""

from ._core import (
    ATTENUATION_MAX_DB,
    ATTENUATION_MIN_DB,
    DEFAULT_ATTENUATION,
    DEFAULT_HANGOVER,
    FRAME_DTYPE,
    HANGOVER_MAX_FRAMES,
    SUPPORTED_RATES,
    THRESHOLD_MAX_DB,
    THRESHOLD_MIN_DB,
    Vad,
    __version__,
    rate_frame_samples,
    rate_threshold,
    to_pcm16,
    warmup_frames,
)
from .segments import VADIterator, speech_timestamps

__all__ = [
    "ATTENUATION_MAX_DB",
    "ATTENUATION_MIN_DB",
    "DEFAULT_ATTENUATION",
    "DEFAULT_HANGOVER",
    "FRAME_DTYPE",
    "HANGOVER_MAX_FRAMES",
    "SUPPORTED_RATES",
    "THRESHOLD_MAX_DB",
    "THRESHOLD_MIN_DB",
    "VADIterator",
    "Vad",
    "__version__",
    "rate_frame_samples",
    "rate_threshold",
    "speech_timestamps",
    "to_pcm16",
    "valid_rate_and_frame_length",
    "warmup_frames",
]


def valid_rate_and_frame_length(rate: int, frame_length: int) -> bool:
    """webrtcvad's check: True when ``rate`` is supported. Any frame length of
    one sample or more is valid here (blocks need not be 10, 20 or 30 ms)."""
    return rate in SUPPORTED_RATES and frame_length >= 1
