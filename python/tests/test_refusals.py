"""What the package refuses, with which exception and message, on the
recordings users make (espeak-ng speech through sox); and that a refused
call changes nothing."""

import array
import math

import numpy as np
import pytest

import velmora_vad as vv
from conftest import read_wav

RATE = 16000
RATES = ", ".join(map(str, vv.SUPPORTED_RATES))
ACCEPTED = "give bytes of 16-bit little-endian PCM"


@pytest.fixture(scope="module")
def speech(recordings):
    return read_wav(recordings.mono(RATE))


def as_uint8(x):
    return (x.astype(np.int32) // 256 + 128).astype(np.uint8)


# Each row: what is called on (a Vad at RATE, the speech), the exception and
# a part of its message.
CASES = [
    # Samples of any other type than int16, float32, float64 or PCM bytes.
    ("uint8 array", lambda v, x: v.process(as_uint8(x)), TypeError,
     "8-bit numbers (buffer format 'B')"),
    ("int8 array", lambda v, x: v.process(as_uint8(x).view(np.int8)), TypeError,
     "8-bit numbers (buffer format 'b')"),
    ("array('B')", lambda v, x: v.process(array.array("B", [1, 2, 3, 4])), TypeError, ACCEPTED),
    ("memoryview of uint8", lambda v, x: v.process(memoryview(as_uint8(x))), TypeError,
     ACCEPTED),
    ("int32 array", lambda v, x: v.process(x.astype(np.int32)), TypeError, "format 'i'"),
    ("float16 array", lambda v, x: v.process(x.astype(np.float16)), TypeError, "format 'e'"),
    ("uint8 to speech_timestamps", lambda v, x: vv.speech_timestamps(as_uint8(x), RATE),
     TypeError, "8-bit numbers"),
    ("uint8 to to_pcm16", lambda v, x: vv.to_pcm16(as_uint8(x)), TypeError, "8-bit numbers"),
    # Out of range, NaN included, with the range.
    ("pad_ms huge", lambda v, x: vv.speech_timestamps(x, RATE, pad_ms=1e9), ValueError,
     "pad_ms 1000000000 ms is out of range (0 to 3600000 ms)"),
    ("min_silence_ms NaN", lambda v, x: vv.VADIterator(RATE, min_silence_ms=math.nan),
     ValueError, "min_silence_ms nan ms is out of range (0 to 3600000 ms)"),
    ("min_speech_ms negative", lambda v, x: vv.speech_timestamps(x, RATE, min_speech_ms=-1),
     ValueError, "min_speech_ms -1 ms is out of range"),
    ("block_ms huge", lambda v, x: vv.speech_timestamps(x, RATE, block_ms=1e9), ValueError,
     "block_ms 1000000000 ms is out of range (0.125 to 341.3125 ms)"),
    ("threshold_db NaN", lambda v, x: setattr(v, "threshold_db", math.nan), ValueError,
     "threshold_db nan dB is out of range (-1000 to 1000 dB)"),
    ("threshold over 1", lambda v, x: setattr(v, "threshold", 1.01), ValueError,
     "threshold 1.01 is out of range (0 to 1)"),
    ("mode 4", lambda v, x: v.set_mode(4), ValueError, "mode 4 is out of range (-1 to 3)"),
    ("stereo after mono", lambda v, x: v.process(np.stack([x, x], axis=1)), ValueError,
     "mono and two-channel input in one stream"),
    ("iterator: stereo after mono",
     lambda v, x: (lambda it: (it(x[:320]), it(np.stack([x, x], axis=1))))(vv.VADIterator(RATE)),
     ValueError, "mono and two-channel input in one stream"),
    ("attenuation", lambda v, x: vv.Vad(RATE, attenuation=vv.ATTENUATION_MAX_DB + 1), ValueError,
     f"attenuation {vv.ATTENUATION_MAX_DB + 1} dB is out of range "
     f"({vv.ATTENUATION_MIN_DB} to {vv.ATTENUATION_MAX_DB} dB)"),
    ("hangover", lambda v, x: setattr(v, "hangover", 999), ValueError,
     "hangover 999 frames is out of range (0 to 998 frames)"),
    # An unknown rate, wherever a rate is taken.
    ("rate_threshold", lambda v, x: vv.rate_threshold(44000), ValueError,
     f"sample_rate 44000 Hz is not supported ({RATES})"),
    ("rate_frame_samples", lambda v, x: vv.rate_frame_samples(0), ValueError,
     "sample_rate 0 Hz is not supported"),
    ("Vad", lambda v, x: vv.Vad(sample_rate=44000), ValueError, "44000 Hz is not supported"),
    ("Vad neither mode nor rate", lambda v, x: vv.Vad(44000), ValueError,
     f"Vad takes an aggressiveness mode (0 to 3, as py-webrtcvad's Vad(mode)) or a sampling "
     f"rate ({RATES} Hz), not 44000"),
    ("Vad without a rate", lambda v, x: vv.Vad(3).process(x), RuntimeError,
     "this Vad has no sampling rate yet"),
    ("re-initialised Vad", lambda v, x: v.__init__(RATE, hangover=-1), ValueError,
     "hangover -1 frames is out of range"),
]


@pytest.mark.parametrize("call, error, text", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_refused_and_nothing_changed(speech, call, error, text):
    vad = vv.Vad(RATE, hangover=3)
    before = vad.process(speech[:RATE])
    with pytest.raises(error) as e:
        call(vad, speech)
    assert text in str(e.value)
    # The detector goes on as if nothing had been called.
    ref = vv.Vad(RATE, hangover=3)
    ref.process(speech[:RATE])
    assert repr(vad) == repr(ref)
    assert vad.process(speech[RATE:]) == ref.process(speech[RATE:])
    np.testing.assert_array_equal(vad.frames, ref.frames)
    assert before in (True, False)


def test_rate_facts_for_every_supported_rate():
    for rate in vv.SUPPORTED_RATES:
        assert vv.rate_frame_samples(rate) > 0
        assert math.isfinite(vv.rate_threshold(rate))


def test_iterator_after_finish_raises_until_reset(speech):
    it = vv.VADIterator(RATE, hangover=3)
    first = it.events(speech) + it.finish()
    for call in (lambda: it(speech[:320]), it.finish):
        with pytest.raises(RuntimeError, match=r"ended by finish\(\): call reset_states\(\)"):
            call()
    it.reset_states()
    assert it.events(speech) + it.finish() == first


def test_initialising_again_starts_over(speech):
    vad = vv.Vad(RATE, hangover=3)
    vad.process(speech)
    vad.__init__(8000, hangover=7)
    fresh = vv.Vad(8000, hangover=7)
    assert repr(vad) == repr(fresh)
    low = speech[::2].copy()
    assert vad.process(low) == fresh.process(low)
    np.testing.assert_array_equal(vad.frames, fresh.frames)

    it = vv.VADIterator(RATE, hangover=3)
    it(speech[: len(speech) // 2])
    it.__init__(RATE, auto=False, hangover=10)
    assert it.position == 0
    whole = vv.speech_timestamps(speech, RATE, auto=False, hangover=10)
    events = it.events(speech) + it.finish()
    assert [e.get("start", e.get("end")) for e in events] == [
        t for s in whole for t in (s["start"], s["end"])]
