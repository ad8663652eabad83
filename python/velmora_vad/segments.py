"""Voice segments with silero-vad's post-processing: a whole recording at
once (``speech_timestamps``) or a stream in chunks (``VADIterator``).

Both run the library's decider as ``velmora-vad`` does (fixed blocks of
``block_ms`` from the first sample, one decision per block) and apply its
segment rules to the runs of voice blocks, in silero-vad's order:

- ``min_silence_ms``: a silence shorter than this between two segments is
  bridged, and a segment followed by less than this before the end runs to
  the end;
- ``min_speech_ms``: segments not longer than this (after bridging) are
  dropped;
- ``pad_ms``: segments are widened by this on each side, within the audio;
  where two are closer than twice this, each takes half the silence between
  them;
- ``no_warmup``: no voice in the detector's warm-up (its first frames) and
  the hangover that follows it.

All off by default: the segments are then the detector's own decisions.

``auto=True`` chooses the detector settings not given from the audio's own
levels (docs/decisions.md): ``speech_timestamps`` measures the whole
recording first, as ``velmora-vad --auto FILE``; ``VADIterator`` follows the
stream as it goes, as ``velmora-vad --auto -`` on standard input.
"""

from typing import Any, Dict, List, Union

from . import _core

Time = Union[int, float]

_SETTINGS = ("attenuation", "threshold", "hangover", "input_gain", "auto")


def _checked_settings(settings: Dict[str, Any]) -> Dict[str, Any]:
    unknown = sorted(set(settings) - set(_SETTINGS))
    if unknown:
        raise TypeError(
            f"unexpected keyword argument {unknown[0]!r}: the detector settings are "
            + ", ".join(_SETTINGS)
        )
    return settings


def _options(block_ms: float, min_speech_ms: float, min_silence_ms: float, pad_ms: float,
             no_warmup: bool, settings: Dict[str, Any]) -> Dict[str, Any]:
    """The keyword arguments of the extension's segment functions."""
    return dict(block_ms=block_ms, min_speech_ms=min_speech_ms, min_silence_ms=min_silence_ms,
                pad_ms=pad_ms, no_warmup=no_warmup, **_checked_settings(settings))


def _time(sample: int, sample_rate: int, seconds: bool) -> Time:
    return sample / sample_rate if seconds else sample


def speech_timestamps(
    audio: Any,
    sample_rate: int,
    *,
    block_ms: float = 20,
    min_speech_ms: float = 0,
    min_silence_ms: float = 0,
    pad_ms: float = 0,
    no_warmup: bool = False,
    return_seconds: bool = False,
    **settings: Any,
) -> List[Dict[str, Time]]:
    """The voice segments of ``audio``, ``[{"start": ..., "end": ...}, ...]``.

    audio: anything ``Vad.process`` takes (int16 or float PCM, bytes, mono or
        frames x 2 channels), at ``sample_rate``.
    block_ms: the block length (rounded down to whole samples), as
        ``velmora-vad --block-ms``.
    min_speech_ms, min_silence_ms, pad_ms, no_warmup: the post-processing
        (module docstring), as ``--min-speech``, ``--min-silence``, ``--pad``,
        ``--no-warmup``.
    return_seconds: times in seconds (samples / sample_rate, not rounded)
        instead of samples; ``end`` is one past the segment's last sample.
    settings: ``attenuation``, ``threshold``, ``hangover``, ``input_gain``, as
        for ``Vad``; ``auto=True``: the settings not given chosen from the
        levels of the whole of ``audio``.

    The segments equal ``velmora-vad --format csv`` for a file with the same
    samples, settings and post-processing (two channels: ``--api engine``;
    ``auto=True``: ``--auto``).
    The detector runs without the GIL.
    """
    spans = _core.speech_segments(
        audio, sample_rate,
        **_options(block_ms, min_speech_ms, min_silence_ms, pad_ms, no_warmup, settings))
    return [
        {"start": _time(s, sample_rate, return_seconds),
         "end": _time(e, sample_rate, return_seconds)}
        for s, e in spans
    ]


class VADIterator:
    """Streaming segments in the shape of silero-vad's ``VADIterator``.

    Feed chunks of any size (anything ``Vad.process`` takes); each call
    returns the events the chunk settles, in order: ``{"start": t}`` once the
    segment is sure to be kept (it has lasted longer than ``min_speech_ms``),
    ``{"end": t}`` once no later audio can change it (a later segment is sure
    to be kept, or the silence after it has lasted ``min_silence_ms`` and
    twice ``pad_ms``); the library's segmenter decides this. ``finish()``
    ends the stream and returns what is left. The events of a stream pair up
    into exactly the segments ``speech_timestamps`` gives for the whole of
    it, however it is chunked.

    Unlike silero's iterator, a call returns a list (a chunk may settle
    several events, or none), and the stream must be ended with
    ``finish()``; after it, the iterator raises ``RuntimeError`` until
    ``reset_states()`` starts a new stream (so that audio of one stream is
    not taken silently for the next). Calling ``__init__`` again starts
    afresh with the new arguments. The arguments are those of
    ``speech_timestamps``; with ``auto=True`` the settings follow the
    stream, as ``velmora-vad --auto -``.
    """

    def __init__(
        self,
        sample_rate: int,
        *,
        block_ms: float = 20,
        min_speech_ms: float = 0,
        min_silence_ms: float = 0,
        pad_ms: float = 0,
        no_warmup: bool = False,
        return_seconds: bool = False,
        **settings: Any,
    ) -> None:
        self._finished = False
        self._segmenter = _core.StreamSegmenter(
            sample_rate,
            **_options(block_ms, min_speech_ms, min_silence_ms, pad_ms, no_warmup, settings))
        self._rate = sample_rate
        self._seconds = return_seconds

    def _check_open(self) -> None:
        if self._finished:
            raise RuntimeError("the stream was ended by finish(): call reset_states() to start "
                               "a new one")

    def _events(self, raw: List[Any]) -> List[Dict[str, Time]]:
        return [
            {("start" if is_start else "end"): _time(sample, self._rate, self._seconds)}
            for is_start, sample in raw
        ]

    def __call__(self, chunk: Any) -> List[Dict[str, Time]]:
        """The events settled by ``chunk``."""
        self._check_open()
        return self._events(self._segmenter.feed(chunk))

    def finish(self) -> List[Dict[str, Time]]:
        """Ends the stream: its remaining events. Calls then raise
        ``RuntimeError`` until ``reset_states()``."""
        self._check_open()
        events = self._events(self._segmenter.finish())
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
