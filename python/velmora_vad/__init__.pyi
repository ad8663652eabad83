"""Type hints for velmora_vad. The keyword arguments of Vad, speech_timestamps
and VADIterator are the extension's KEYWORDS, with their defaults from the
library's option table; tests/test_keywords.py checks this file against
them."""

from typing import Any, Dict, List, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

Time = Union[int, float]
Event = Dict[str, Time]

__version__: str
SUPPORTED_RATES: Tuple[int, ...]
FRAME_DTYPE: np.dtype
KEYWORDS: Tuple[Tuple[str, Optional[str], Optional[str], float, str, bool, Any], ...]
DEFAULT_ATTENUATION: int
DEFAULT_HANGOVER: int
ATTENUATION_MIN_DB: int
ATTENUATION_MAX_DB: int
THRESHOLD_MIN_DB: float
THRESHOLD_MAX_DB: float
HANGOVER_MAX_FRAMES: int

def option(name: str) -> Dict[str, Any]: ...
def rate_frame_samples(sample_rate: int) -> int: ...
def rate_threshold(sample_rate: int) -> float: ...
def warmup_frames() -> int: ...
def to_pcm16(samples: Any) -> npt.NDArray[np.int16]: ...
def valid_rate_and_frame_length(rate: int, frame_length: int) -> bool: ...

class Vad:
    def __init__(
        self,
        mode_or_rate: Optional[int] = None,
        *,
        sample_rate: Optional[int] = None,
        mode: Optional[int] = None,
        auto: bool = True,
        attenuation: Optional[int] = None,
        threshold_db: Optional[float] = None,
        hangover: Optional[int] = None,
        input_gain: str = "handle",
        threshold: float = 0.5,
        speech_model: Optional[bool] = None,
    ) -> None: ...
    def process(self, samples: Any) -> bool: ...
    def is_speech(self, buf: Any, sample_rate: int, length: Optional[int] = None) -> bool: ...
    def reset(self) -> None: ...
    def set_mode(self, mode: Optional[int]) -> None: ...
    @property
    def sample_rate(self) -> Optional[int]: ...
    @property
    def frame_samples(self) -> int: ...
    @property
    def mode(self) -> Optional[int]: ...
    @property
    def auto(self) -> bool: ...
    attenuation: int
    threshold_db: float
    hangover: int
    input_gain: str
    threshold: float
    @property
    def frames(self) -> npt.NDArray[np.void]: ...
    @property
    def probability(self) -> Optional[float]: ...

def speech_timestamps(
    audio: Any,
    sample_rate: Any = None,
    *,
    sampling_rate: Optional[int] = None,
    return_seconds: bool = False,
    time_resolution: Optional[int] = None,
    mode: Optional[int] = None,
    auto: bool = True,
    attenuation: Optional[int] = None,
    threshold_db: Optional[float] = None,
    hangover: Optional[int] = None,
    input_gain: str = "handle",
    threshold: float = 0.5,
    speech_model: Optional[bool] = None,
    block_ms: float = 20.0,
    min_speech_ms: float = 250.0,
    min_speech_duration_ms: Optional[float] = None,
    min_silence_ms: float = 200.0,
    min_silence_duration_ms: Optional[float] = None,
    pad_ms: float = 30.0,
    speech_pad_ms: Optional[float] = None,
    max_speech_ms: float = 0.0,
    max_speech_duration_s: Optional[float] = None,
    no_warmup: Optional[bool] = None,
) -> List[Dict[str, Time]]: ...

get_speech_timestamps = speech_timestamps

def collect_chunks(
    tss: List[Dict[str, Time]], wav: Any, seconds: bool = False,
    sampling_rate: Optional[int] = None,
) -> np.ndarray: ...

class VADIterator:
    def __init__(
        self,
        sample_rate: Any = None,
        *,
        sampling_rate: Optional[int] = None,
        return_seconds: bool = False,
        time_resolution: Optional[int] = None,
        mode: Optional[int] = None,
        auto: bool = True,
        attenuation: Optional[int] = None,
        threshold_db: Optional[float] = None,
        hangover: Optional[int] = None,
        input_gain: str = "handle",
        threshold: float = 0.5,
        speech_model: Optional[bool] = None,
        block_ms: float = 20.0,
        min_speech_ms: float = 250.0,
        min_speech_duration_ms: Optional[float] = None,
        min_silence_ms: float = 200.0,
        min_silence_duration_ms: Optional[float] = None,
        pad_ms: float = 30.0,
        speech_pad_ms: Optional[float] = None,
        max_speech_ms: float = 0.0,
        max_speech_duration_s: Optional[float] = None,
        no_warmup: Optional[bool] = None,
    ) -> None: ...
    def __call__(
        self, chunk: Any, return_seconds: Optional[bool] = None,
        time_resolution: Optional[int] = None,
    ) -> Union[None, Event, List[Event]]: ...
    def events(
        self, chunk: Any, return_seconds: Optional[bool] = None,
        time_resolution: Optional[int] = None,
    ) -> List[Event]: ...
    def finish(
        self, return_seconds: Optional[bool] = None, time_resolution: Optional[int] = None,
    ) -> List[Event]: ...
    def reset_states(self) -> None: ...
    @property
    def position(self) -> int: ...
    @property
    def sampling_rate(self) -> int: ...

def read_audio(path: str, sampling_rate: int = 16000) -> npt.NDArray[np.float32]: ...
def save_audio(path: str, tensor: Any, sampling_rate: int = 16000) -> None: ...

class SpeechModel:
    def __call__(self, chunk: Any, sr: int) -> np.float64: ...
    def reset_states(self) -> None: ...

def load_silero_vad(onnx: bool = False, **settings: Any) -> SpeechModel: ...
