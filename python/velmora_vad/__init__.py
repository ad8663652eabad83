"""VelmoraVAD for Python: the bit-exact fixed-point voice activity detector.

- ``Vad(mode_or_rate, ...)``: one detector per stream, in py-webrtcvad's
  shape (``Vad(3)``, ``set_mode``, ``is_speech(buf, sample_rate)``);
  ``process(samples)`` returns its decision, ``frames`` holds the records of
  the frames the latest call decided.
- ``speech_timestamps(audio, sample_rate, ...)`` (also
  ``get_speech_timestamps``): the voice segments of a whole recording, with
  silero-vad's post-processing and defaults, exactly as the ``velmora-vad``
  tool reports them.
- ``VADIterator(sample_rate, ...)``: the same segments from a stream fed in
  chunks of any size, as ``{"start": t}`` / ``{"end": t}`` events.
- silero-vad's helpers: ``read_audio``, ``save_audio``, ``collect_chunks``,
  ``load_silero_vad``.

Everything uses the library's automatic settings unless ``auto=False``. The
detector is compiled into this package's extension module (no system
library needed) and runs without the GIL.
"""

from typing import Any, Dict

from . import _core
from ._core import (
    ATTENUATION_MAX_DB,
    ATTENUATION_MIN_DB,
    DEFAULT_ATTENUATION,
    DEFAULT_HANGOVER,
    FRAME_DTYPE,
    HANGOVER_MAX_FRAMES,
    KEYWORDS,
    SUPPORTED_RATES,
    THRESHOLD_MAX_DB,
    THRESHOLD_MIN_DB,
    __version__,
    rate_frame_samples,
    rate_threshold,
    to_pcm16,
    warmup_frames,
)
from .audio_files import read_audio, save_audio
from .detector import Vad
from .segments import VADIterator, collect_chunks, get_speech_timestamps, speech_timestamps
from .silero import SpeechModel, load_silero_vad

__all__ = [
    "ATTENUATION_MAX_DB",
    "ATTENUATION_MIN_DB",
    "DEFAULT_ATTENUATION",
    "DEFAULT_HANGOVER",
    "FRAME_DTYPE",
    "HANGOVER_MAX_FRAMES",
    "KEYWORDS",
    "SUPPORTED_RATES",
    "SpeechModel",
    "THRESHOLD_MAX_DB",
    "THRESHOLD_MIN_DB",
    "VADIterator",
    "Vad",
    "__version__",
    "collect_chunks",
    "get_speech_timestamps",
    "load_silero_vad",
    "option",
    "rate_frame_samples",
    "rate_threshold",
    "read_audio",
    "save_audio",
    "speech_timestamps",
    "to_pcm16",
    "valid_rate_and_frame_length",
    "warmup_frames",
]


def option(name: str) -> Dict[str, Any]:
    """The library's meaning of one setting (velmora/options.h), by the
    option table's name (``"min_silence_ms"``, ``"attenuation_db"``, ...):
    ``name``, ``unit``, ``min``, ``max``, ``default``, ``integer``,
    ``summary`` and ``range`` (as the error messages write it)."""
    return _core.option(name)


def valid_rate_and_frame_length(rate: int, frame_length: int) -> bool:
    """webrtcvad's check: True when ``rate`` is supported. Any frame length of
    one sample or more is valid here (blocks need not be 10, 20 or 30 ms)."""
    return rate in SUPPORTED_RATES and frame_length >= 1
