"""The argument types Vad and speech_timestamps take, and their errors."""

import array
import math

import numpy as np
import pytest

import velmora_vad as vv

RATE = 16000


def signal(seconds=2.0, rate=RATE, seed=7):
    """Noise bursts and pauses, loud enough to be voice at the default settings."""
    rng = np.random.default_rng(seed)
    n = int(seconds * rate)
    x = rng.normal(0, 2500, n)
    x[n // 3: n // 2] *= 0.002
    return np.clip(x, -32768, 32767).astype(np.int16)


def run(samples, **settings):
    vad = vv.Vad(RATE, **settings)
    return vad.process(samples), vad.frames


X = signal()
REF_DECISION, REF_FRAMES = run(X)


@pytest.mark.parametrize("make", [
    pytest.param(lambda x: x.astype("<i2").tobytes(), id="bytes"),
    pytest.param(lambda x: bytearray(x.astype("<i2").tobytes()), id="bytearray"),
    pytest.param(lambda x: memoryview(x.astype("<i2").tobytes()), id="memoryview-bytes"),
    pytest.param(lambda x: memoryview(bytes(1) + x.astype("<i2").tobytes())[1:],
                 id="bytes-odd-address"),
    pytest.param(lambda x: array.array("h", x.tolist()), id="array-h"),
    pytest.param(lambda x: x.copy(), id="int16"),
    pytest.param(lambda x: np.repeat(x, 3)[::3], id="int16-strided"),
    pytest.param(lambda x: x.reshape(-1, 1), id="int16-frames-x-1"),
    pytest.param(lambda x: x.astype(np.float32) / 32768, id="float32"),
    pytest.param(lambda x: x.astype(np.float64) / 32768, id="float64"),
])
def test_sample_types_give_the_int16_results(make):
    decision, frames = run(make(X))
    assert decision == REF_DECISION
    np.testing.assert_array_equal(frames, REF_FRAMES)


def test_two_equal_channels_decide_as_mono_and_any_layout_works():
    # The two-channel path averages the channels: equal channels are mono.
    stereo = np.stack([X, X], axis=1)
    for layout in (stereo, np.asfortranarray(stereo), stereo.astype(np.float32) / 32768):
        np.testing.assert_array_equal(run(layout)[1], REF_FRAMES)
    # Different channels: the layouts agree with each other, not with mono.
    other = np.stack([X, signal(seed=8)], axis=1)
    c_order = run(other)[1]
    np.testing.assert_array_equal(run(np.asfortranarray(other))[1], c_order)
    assert not np.array_equal(c_order, REF_FRAMES)


@pytest.mark.parametrize("value, pcm", [
    (0.25, 8192), (-0.25, -8192),
    (0.5 / 32768, 0), (1.5 / 32768, 2), (2.5 / 32768, 2), (-1.5 / 32768, -2),  # ties to even
    (0.7 / 32768, 1), (-0.7 / 32768, -1),
    (32767 / 32768, 32767), (1.0, 32767), (1.5, 32767), (math.inf, 32767),  # clipped
    (-1.0, -32768), (-3.0, -32768), (-math.inf, -32768),
    (math.nan, 0),
])
def test_float_conversion(value, pcm):
    for dtype in (np.float64, np.float32):
        x = np.array([value], dtype=dtype)
        if dtype == np.float32 and float(x[0]) != value and not math.isnan(value):
            continue  # not representable in float32
        assert vv.to_pcm16(x).tolist() == [pcm]


@pytest.mark.parametrize("samples, error, text", [
    ([1, 2, 3], TypeError, "not list"),
    ("abc", TypeError, "not str"),
    (np.zeros(4, np.int32), TypeError, "format 'i'"),
    (np.zeros(4, ">i2"), TypeError, "format '>h'"),
    (b"abc", ValueError, "even number of bytes"),
    (np.zeros((4, 3), np.int16), ValueError, "shape (4, 3)"),
    (np.zeros((2, 2, 2), np.int16), ValueError, "shape (2, 2, 2)"),
])
def test_bad_samples(samples, error, text):
    vad = vv.Vad(RATE)
    with pytest.raises(error) as e:
        vad.process(samples)
    assert text in str(e.value)


ATT = f"({vv.ATTENUATION_MIN_DB} to {vv.ATTENUATION_MAX_DB} dB)"
THR = f"({vv.THRESHOLD_MIN_DB:g} to {vv.THRESHOLD_MAX_DB:g} dB)"
HANG = f"(0 to {vv.HANGOVER_MAX_FRAMES} frames)"
RATES = ", ".join(map(str, vv.SUPPORTED_RATES))


@pytest.mark.parametrize("kwargs, error, text", [
    (dict(sample_rate=44000), ValueError, f"44000 Hz is not supported ({RATES})"),
    (dict(sample_rate=3), ValueError, f"sample_rate 3 Hz is not supported ({RATES})"),
    (dict(sample_rate=16000.0), TypeError, ""),
    (dict(attenuation=vv.ATTENUATION_MAX_DB + 1), ValueError,
     f"attenuation {vv.ATTENUATION_MAX_DB + 1} dB is out of range {ATT}"),
    (dict(attenuation=vv.ATTENUATION_MIN_DB - 1), ValueError, ATT),
    (dict(attenuation=3.5), TypeError, ""),
    (dict(threshold_db=math.nan), ValueError, f"threshold_db nan dB is out of range {THR}"),
    (dict(threshold_db=math.inf), ValueError, "threshold_db inf dB"),
    (dict(threshold_db=vv.THRESHOLD_MAX_DB + 0.5), ValueError,
     f"{vv.THRESHOLD_MAX_DB + 0.5:g} dB"),
    (dict(threshold_db="high"), TypeError, "threshold_db must be a number, not str"),
    (dict(threshold=1.5), ValueError, "threshold 1.5 is out of range (0 to 1)"),
    (dict(hangover=vv.HANGOVER_MAX_FRAMES + 1), ValueError,
     f"hangover {vv.HANGOVER_MAX_FRAMES + 1} frames is out of range {HANG}"),
    (dict(hangover=-1), ValueError, HANG),
    (dict(input_gain="double"), ValueError, "'double' is not one of 'handle', 'none'"),
    (dict(mode=4), ValueError, "mode 4 is out of range (-1 to 3)"),
    (dict(auto=1), TypeError, "auto must be True or False"),
    (dict(pad_ms=30), TypeError, "unexpected keyword argument 'pad_ms': the settings are mode,"),
])
def test_bad_settings(kwargs, error, text):
    with pytest.raises(error) as e:
        vv.Vad(**{"sample_rate": RATE, **kwargs})
    assert text in str(e.value)


def test_settings_read_back_and_bad_values_change_nothing():
    for rate in vv.SUPPORTED_RATES:
        vad = vv.Vad(rate, auto=False)
        assert (vad.sample_rate, vad.threshold_db, vad.frame_samples) == (
            rate, vv.rate_threshold(rate), vv.rate_frame_samples(rate))
        assert (vad.attenuation, vad.hangover, vad.input_gain) == (
            vv.DEFAULT_ATTENUATION, vv.DEFAULT_HANGOVER, "handle")
    vad = vv.Vad(RATE, attenuation=24, threshold_db=0, hangover=0, input_gain="none")
    assert (vad.attenuation, vad.threshold_db, vad.hangover, vad.input_gain) == (24, 0.0, 0, "none")
    vad.threshold_db = 3.7
    for name, bad in (("attenuation", vv.ATTENUATION_MAX_DB + 1), ("threshold_db", math.nan),
                      ("hangover", vv.HANGOVER_MAX_FRAMES + 1), ("input_gain", "x")):
        with pytest.raises(ValueError):
            setattr(vad, name, bad)
    assert (vad.attenuation, vad.threshold_db, vad.hangover, vad.input_gain) == (
        24, 3.7, 0, "none")
    # Settings changed on an object act as settings given at creation.
    vad = vv.Vad(RATE)
    vad.attenuation, vad.threshold_db, vad.hangover = 24, 3, 2
    np.testing.assert_array_equal(run(X, attenuation=24, threshold_db=3, hangover=2)[1],
                                  (vad.process(X), vad.frames)[1])


def test_is_speech_reset_and_frames():
    vad = vv.Vad(RATE)
    block = 320
    decisions = [vad.is_speech(X[i:i + block].tobytes(), RATE) for i in range(0, len(X), block)]
    assert decisions[-1] == REF_DECISION
    # Frames run across calls: each call reports the frames it decided.
    assert len(vad.frames) <= 1
    vad.reset()
    frames = []
    for i in range(0, len(X), 1000):
        vad.process(X[i:i + 1000])
        frames.append(vad.frames)
    np.testing.assert_array_equal(np.concatenate(frames), REF_FRAMES)
    warmup = REF_FRAMES["warmup"]
    assert warmup[:vv.warmup_frames()].all() and not warmup[vv.warmup_frames():].any()
    assert vad.is_speech(X.tobytes(), RATE, length=0) == vad.process(X[:0])
    with pytest.raises(ValueError, match="differs from this Vad's 16000 Hz"):
        vad.is_speech(X.tobytes(), 8000)
    with pytest.raises(ValueError, match="not within"):
        vad.is_speech(X[:10].tobytes(), RATE, length=11)
    assert vv.valid_rate_and_frame_length(RATE, 160)
    assert not vv.valid_rate_and_frame_length(16001, 160)


@pytest.mark.parametrize("kwargs, error, text", [
    (dict(block_ms=0.01), ValueError, "block_ms 0.01 ms is out of range (0.125 to 341.3125 ms)"),
    (dict(block_ms=math.nan), ValueError, "block_ms nan ms is out of range"),
    (dict(min_speech_ms=-1), ValueError, "min_speech_ms -1 ms is out of range (0 to 3600000 ms)"),
    (dict(min_speech_duration_ms=-1), ValueError, "min_speech_duration_ms -1 ms is out of range"),
    (dict(min_silence_ms=math.inf), ValueError, "min_silence_ms inf ms is out of range"),
    (dict(pad_ms=-0.5), ValueError, "pad_ms -0.5 ms is out of range"),
    (dict(max_speech_duration_s=3601), ValueError,
     "max_speech_duration_s 3601 (3601000 ms) is out of range (0 to 3600000 ms)"),
    (dict(pad_ms=30, speech_pad_ms=30), TypeError, "speech_pad_ms and pad_ms are the same"),
    (dict(hangover=-1), ValueError, "hangover -1"),
    (dict(frames=3), TypeError, "unexpected keyword argument 'frames'"),
])
def test_bad_segment_arguments(kwargs, error, text):
    for call in (lambda: vv.speech_timestamps(X, RATE, **kwargs),
                 lambda: vv.VADIterator(RATE, **kwargs)):
        with pytest.raises(error) as e:
            call()
        assert text in str(e.value)


def test_timestamps_in_samples_and_seconds():
    segs = vv.speech_timestamps(X, RATE, auto=False, hangover=2, min_silence_ms=100)
    secs = vv.speech_timestamps(X, RATE, auto=False, hangover=2, min_silence_ms=100,
                                return_seconds=True)
    assert len(segs) >= 2 and all(isinstance(s["start"], int) for s in segs)
    assert secs == [{"start": s["start"] / RATE, "end": s["end"] / RATE} for s in segs]
