"""Voice segments with silero-vad's post-processing: a whole recording at
once (``speech_timestamps``, also named ``get_speech_timestamps``) or a
stream in chunks (``VADIterator``), and ``collect_chunks``.

Both run the library's decider as ``velmora-vad`` does (fixed blocks of
``block_ms`` from the first sample, one decision per block) and apply its
segment rules to the runs of voice blocks, in silero-vad's order:

- ``min_silence_ms`` (silero's ``min_silence_duration_ms``, default 200): a
  silence shorter than this between two segments is bridged, and a segment
  followed by less than this before the end runs to the end;
- ``min_speech_ms`` (``min_speech_duration_ms``, default 250): segments not
  longer than this (after bridging) are dropped;
- ``max_speech_ms`` (``max_speech_duration_s`` in seconds; default 0, no
  limit): a longer segment is split at the longest silence inside it, else
  at the limit;
- ``pad_ms`` (``speech_pad_ms``, default 30): segments are widened by this on
  each side, within the audio; where two are closer than twice this, each
  takes half the silence between them;
- ``no_warmup``: no voice in the detector's warm-up (its first frames) and
  the hangover that follows it (on by default with the automatic settings).

The defaults are silero-vad's and come from the library's option table
(``option("min_speech_ms")``, ...); each rule given stays as given, 0
included. The automatic settings (``auto=True``, the default) choose the
detector settings not given from the audio's own levels
(docs/decisions.md): ``speech_timestamps`` measures the whole recording
first, as ``velmora-vad FILE``; ``VADIterator`` follows the stream as it
goes, as ``velmora-vad -`` on standard input. ``auto=False`` gives the
device's fixed settings.
"""

from numbers import Number
from typing import Any, Dict, List, Optional, Union

import numpy as np

from . import _core

Time = Union[int, float]
Event = Dict[str, Time]

# silero-vad's default sampling rate, taken when its model object is given
# in place of the rate.
SILERO_DEFAULT_RATE = 16000


def _is_model(x: Any) -> bool:
    # silero-vad's calls take the model second; any object that is not a
    # number stands for it (load_silero_vad() gives ours).
    return x is not None and not isinstance(x, Number)


def _rate(rate_or_model: Any, sampling_rate: Optional[int]) -> int:
    """The sampling rate of a call that takes ours (``sample_rate``, second)
    or silero-vad's shape (the model second, ``sampling_rate=``)."""
    if _is_model(rate_or_model):
        return SILERO_DEFAULT_RATE if sampling_rate is None else sampling_rate
    if rate_or_model is not None and sampling_rate is not None and rate_or_model != sampling_rate:
        raise TypeError(f"sample_rate {rate_or_model} and sampling_rate {sampling_rate} differ: "
                        "give one")
    rate = rate_or_model if rate_or_model is not None else sampling_rate
    if rate is None:
        raise TypeError("give the sampling rate: speech_timestamps(audio, 16000) or "
                        "sampling_rate=16000")
    return rate


def _samples(audio: Any) -> Any:
    """Audio as the extension takes it; a torch tensor (silero-vad's type) as
    its numpy array."""
    if type(audio).__module__.split(".")[0] == "torch":
        return audio.detach().cpu().numpy()
    return audio


def _time(sample: int, rate: int, seconds: bool, resolution: Optional[int]) -> Time:
    if not seconds:
        return sample
    t = sample / rate
    return round(t, resolution) if resolution is not None else t


def speech_timestamps(
    audio: Any,
    sample_rate: Any = None,
    *,
    sampling_rate: Optional[int] = None,
    return_seconds: bool = False,
    time_resolution: Optional[int] = None,
    **options: Any,
) -> List[Dict[str, Time]]:
    """The voice segments of ``audio``, ``[{"start": ..., "end": ...}, ...]``.

    audio: anything ``Vad.process`` takes (int16 or float PCM, bytes, mono or
        frames x 2 channels), at the sampling rate.
    sample_rate: the sampling rate; or, as silero-vad's
        ``get_speech_timestamps(audio, model, sampling_rate=16000, ...)``,
        the model object (``load_silero_vad()``), the rate then
        ``sampling_rate`` (default 16000, as silero-vad's).
    return_seconds: times in seconds (samples / rate, not rounded unless
        ``time_resolution`` gives the decimals) instead of samples; ``end``
        is one past the segment's last sample.
    options: the segment rules (module docstring: ``min_speech_ms``,
        ``min_silence_ms``, ``pad_ms``, ``max_speech_ms``, ``no_warmup``, or
        silero-vad's names), ``block_ms`` (the block length, rounded down to
        whole samples, as ``velmora-vad --block-ms``) and the detector
        settings of ``Vad`` (``auto``, ``mode``, ``attenuation``,
        ``threshold_db``, ``hangover``, ``input_gain``, ``threshold``).

    The segments equal ``velmora-vad --format csv`` for a file with the same
    samples, settings and rules (``auto=False``: ``--fixed``; two channels:
    ``--stereo apart``). The
    detector runs without the GIL.
    """
    rate = _rate(sample_rate, sampling_rate)
    spans = _core.speech_segments(_samples(audio), rate, **options)
    return [{"start": _time(s, rate, return_seconds, time_resolution),
             "end": _time(e, rate, return_seconds, time_resolution)} for s, e in spans]


get_speech_timestamps = speech_timestamps


def collect_chunks(tss: List[Dict[str, Time]], wav: Any, seconds: bool = False,
                   sampling_rate: Optional[int] = None) -> np.ndarray:
    """silero-vad's ``collect_chunks``: the audio of the segments ``tss``
    (from ``speech_timestamps``) joined, as one array of ``wav``'s type;
    ``seconds=True`` for segments in seconds, with ``sampling_rate``."""
    wav = np.asarray(_samples(wav))
    if seconds and sampling_rate is None:
        raise TypeError("collect_chunks with seconds=True needs sampling_rate")
    parts = []
    for ts in tss:
        start, end = ts["start"], ts["end"]
        if seconds:
            start, end = round(start * sampling_rate), round(end * sampling_rate)
        parts.append(wav[int(start):int(end)])
    return np.concatenate(parts) if parts else wav[:0].copy()


class VADIterator:
    """Streaming segments in the shape of silero-vad's ``VADIterator``.

    ``VADIterator(sample_rate, **options)``, or silero-vad's
    ``VADIterator(model, sampling_rate=16000, threshold=0.5,
    min_silence_duration_ms=100, speech_pad_ms=30)``; the options are those
    of ``speech_timestamps``, with the same defaults.

    Feed chunks of any size (anything ``Vad.process`` takes, 512-sample
    chunks as silero-vad's users do, or any other): each call returns the
    event the chunk settles, ``{"start": t}`` once the segment is sure to be
    kept (it has lasted longer than ``min_speech_ms``) or ``{"end": t}``
    once no later audio can change it, or ``None`` when it settles none;
    a chunk that settles several (a long one) gives their list, in order.
    ``events(chunk)`` always gives a list. The library's segmenter decides
    this; the events of a stream pair up into exactly the segments
    ``speech_timestamps`` gives for the whole of it, however it is chunked.

    ``finish()`` ends the stream and returns the events left (the end of a
    segment still open); after it, calls raise ``RuntimeError`` until
    ``reset_states()`` starts a new stream (so that audio of one stream is
    not taken silently for the next). Calling ``__init__`` again starts
    afresh with the new arguments. The automatic settings follow the
    stream, as ``velmora-vad -`` on standard input.
    """

    def __init__(self, sample_rate: Any = None, *, sampling_rate: Optional[int] = None,
                 return_seconds: bool = False, time_resolution: Optional[int] = None,
                 **options: Any) -> None:
        self._finished = False
        self._rate = _rate(sample_rate, sampling_rate)
        self._segmenter = _core.StreamSegmenter(self._rate, **options)
        self._seconds = return_seconds
        self._resolution = time_resolution

    def _check_open(self) -> None:
        if self._finished:
            raise RuntimeError("the stream was ended by finish(): call reset_states() to start "
                               "a new one")

    def _events(self, raw: List[Any], seconds: Optional[bool],
                resolution: Optional[int]) -> List[Event]:
        seconds = self._seconds if seconds is None else seconds
        resolution = self._resolution if resolution is None else resolution
        return [{("start" if is_start else "end"): _time(sample, self._rate, seconds, resolution)}
                for is_start, sample in raw]

    def events(self, chunk: Any, return_seconds: Optional[bool] = None,
               time_resolution: Optional[int] = None) -> List[Event]:
        """The events settled by ``chunk``, as a list."""
        self._check_open()
        return self._events(self._segmenter.feed(_samples(chunk)), return_seconds,
                            time_resolution)

    def __call__(self, chunk: Any, return_seconds: Optional[bool] = None,
                 time_resolution: Optional[int] = None) -> Union[None, Event, List[Event]]:
        """The event settled by ``chunk``, ``None``, or a list of several."""
        events = self.events(chunk, return_seconds, time_resolution)
        if not events:
            return None
        return events[0] if len(events) == 1 else events

    def finish(self, return_seconds: Optional[bool] = None,
               time_resolution: Optional[int] = None) -> List[Event]:
        """Ends the stream: its remaining events. Calls then raise
        ``RuntimeError`` until ``reset_states()``."""
        self._check_open()
        events = self._events(self._segmenter.finish(), return_seconds, time_resolution)
        self._finished = True
        return events

    def reset_states(self) -> None:
        """Drops the stream in progress (detector, position, pending events)
        and starts a new one, also after ``finish()``."""
        self._segmenter.reset()
        self._finished = False

    @property
    def position(self) -> int:
        """Samples fed since the stream started."""
        return self._segmenter.position

    @property
    def sampling_rate(self) -> int:
        """The sampling rate in Hz."""
        return self._rate
