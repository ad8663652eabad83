"""Type hints for the extension module velmora_vad._core."""

from typing import Any, List, Optional, Tuple

import numpy as np
import numpy.typing as npt

__version__: str
SUPPORTED_RATES: Tuple[int, ...]
FRAME_DTYPE: np.dtype
DEFAULT_ATTENUATION: int
DEFAULT_HANGOVER: int
ATTENUATION_MIN_DB: int
ATTENUATION_MAX_DB: int
THRESHOLD_MIN_DB: float
THRESHOLD_MAX_DB: float
HANGOVER_MAX_FRAMES: int

def rate_frame_samples(sample_rate: int) -> int: ...
def rate_threshold(sample_rate: int) -> float: ...
def warmup_frames() -> int: ...
def to_pcm16(samples: Any) -> npt.NDArray[np.int16]: ...

class Vad:
    def __init__(
        self,
        sample_rate: int,
        *,
        attenuation: Optional[int] = None,
        threshold: Optional[float] = None,
        hangover: Optional[int] = None,
        input_gain: str = "handle",
        auto: bool = False,
    ) -> None: ...
    def process(self, samples: Any) -> bool: ...
    def is_speech(self, buf: Any, sample_rate: int, length: Optional[int] = None) -> bool: ...
    def reset(self) -> None: ...
    @property
    def sample_rate(self) -> int: ...
    @property
    def frame_samples(self) -> int: ...
    attenuation: int
    threshold: float
    hangover: int
    input_gain: str
    @property
    def frames(self) -> npt.NDArray[np.void]: ...

def speech_segments(
    audio: Any,
    sample_rate: int,
    *,
    block_ms: float,
    min_speech_ms: float,
    min_silence_ms: float,
    pad_ms: float,
    no_warmup: bool,
    attenuation: Optional[int] = None,
    threshold: Optional[float] = None,
    hangover: Optional[int] = None,
    input_gain: str = "handle",
    auto: bool = False,
) -> List[Tuple[int, int]]: ...

class StreamSegmenter:
    def __init__(
        self,
        sample_rate: int,
        *,
        block_ms: float,
        min_speech_ms: float,
        min_silence_ms: float,
        pad_ms: float,
        no_warmup: bool,
        attenuation: Optional[int] = None,
        threshold: Optional[float] = None,
        hangover: Optional[int] = None,
        input_gain: str = "handle",
        auto: bool = False,
    ) -> None: ...
    def feed(self, samples: Any) -> List[Tuple[bool, int]]: ...
    def finish(self) -> List[Tuple[bool, int]]: ...
    def reset(self) -> None: ...
    @property
    def position(self) -> int: ...
