"""``Vad``: one detector for one stream, in py-webrtcvad's shape."""

from typing import Any, Optional

from . import _core


class Vad(_core.Detector):
    """One voice activity detector for one stream of audio.

    ``Vad(mode_or_rate=None, *, sample_rate=None, **settings)``

    mode_or_rate: an aggressiveness mode, 0 (least aggressive: most voice)
        to 3 (most aggressive), as py-webrtcvad's ``Vad(mode)``, or a
        sampling rate, one of ``SUPPORTED_RATES`` (8000 to 48000 Hz); any
        other value raises ``ValueError``. A Vad made without a rate takes
        the rate of its first ``is_speech(buf, sample_rate)`` call.
    settings (keywords, ``None`` for "not given"):
        auto: the library's automatic settings (default ``True``): the noise
            floor and speech level are tracked through the detector's own
            filter and the settings not given chosen from them, again every
            few frames, so that they follow the background (as
            ``velmora-vad --auto`` on standard input). ``auto=False``: the
            device's fixed settings (attenuation 36 dB, the rate's
            threshold, hangover 45 frames), decided bit for bit as the C
            library and ``velmora-vad`` decide them.
        mode: the same preset as the first argument; with the automatic
            settings, margins over their choice (``set_mode`` changes it).
        attenuation: input attenuation in dB (0: the bypass, every block is
            voice).
        threshold_db: the detector's threshold in dB (truncated toward zero).
        hangover: frames still voice after the last frame above the
            threshold.
        input_gain: ``"handle"``, the audio client's fixed gain of 1.8 (the
            default, as the device applies it), or ``"none"``.
        threshold: the speech model's line, 0 to 1, as silero-vad's
            ``threshold`` (the option table's ``speech_threshold``).
        speech_model: the speech model on (``True``) or off (``False``: the
            level detector alone); ``None``: on with the automatic settings.

    A setting given always stays, 0 included; the automatic settings choose
    only those not given. Out-of-range values raise ``ValueError`` with the
    range from the library's option table (``option(name)``). Each Vad is
    independent: threads with a Vad each run in parallel (the detector runs
    without the GIL). Calling ``__init__`` again starts afresh.
    """

    def __init__(self, mode_or_rate: Optional[int] = None, *, sample_rate: Optional[int] = None,
                 **settings: Any) -> None:
        # Makes the C++ object once (pybind11 ignores it on a constructed
        # object); _configure starts over every time.
        super().__init__()
        self._configure(mode_or_rate, sample_rate=sample_rate, **settings)
