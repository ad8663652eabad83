"""VADIterator against speech_timestamps: any chunking of a stream gives the
batch call's segments, and events come out while the stream runs."""

import numpy as np
import pytest

import velmora_vad as vv
from conftest import read_wav

# The fixed settings: a stream then decides as the whole (the automatic
# settings measure a whole recording first, and follow a stream as it goes).
CASES = [
    dict(auto=False),
    dict(auto=False, min_speech_ms=0, min_silence_ms=0, pad_ms=0),
    dict(auto=False, attenuation=24, threshold_db=3, hangover=3),
    dict(auto=False, attenuation=24, threshold_db=3, hangover=3, min_speech_ms=250,
         min_silence_ms=300, pad_ms=30, no_warmup=True),
    dict(auto=False, attenuation=24, threshold_db=3, hangover=0, min_silence_ms=100, pad_ms=200),
    dict(auto=False, attenuation=20, threshold_db=2, hangover=1, min_speech_ms=90, pad_ms=45,
         block_ms=10, max_speech_ms=700),
    dict(auto=False, attenuation=24, threshold_db=3, hangover=3, min_speech_ms=400,
         min_silence_ms=50, max_speech_duration_s=1.5),
]


def chunkings(n, seed):
    rng = np.random.default_rng(seed)
    yield [n]                                   # one call
    yield [1] * 500 + [n - 500]                 # single samples, then the rest
    yield rng.integers(1, 4000, size=n).tolist()  # random sizes
    yield [320] * (n // 320 + 1)                # the block size itself


def stream(it, audio, sizes):
    events, at, settled_before_end = [], 0, 0
    for size in sizes:
        if at >= len(audio):
            break
        events += it.events(audio[at:at + size])
        at += size
    settled_before_end = len(events)
    events += it.finish()
    return events, settled_before_end


def pairs(events):
    kinds = [next(iter(e)) for e in events]
    assert kinds == ["start", "end"] * (len(events) // 2), "events must alternate"
    return [{"start": events[i]["start"], "end": events[i + 1]["end"]}
            for i in range(0, len(events), 2)]


@pytest.mark.parametrize("case", CASES)
@pytest.mark.parametrize("rate", (8000, 16000))
def test_stream_equals_batch(recordings, case, rate):
    audio = read_wav(recordings.mono(rate))
    expected = vv.speech_timestamps(audio, rate, **case)
    assert expected
    it = vv.VADIterator(rate, **case)
    for seed, sizes in enumerate(chunkings(len(audio), seed=rate)):
        events, settled = stream(it, audio, sizes)
        assert pairs(events) == expected, (case, seed)
        # All but the last segment end long before the stream does.
        assert settled >= 2 * len(expected) - 2
        assert it.position == 0  # finish() ends the stream
        it.reset_states()  # and the next starts with a reset


def test_stream_of_two_channels_float_and_seconds(recordings):
    rate = 16000
    audio = read_wav(recordings.stereo(rate)).astype(np.float32) / 32768
    case = dict(auto=False, attenuation=24, threshold_db=3, hangover=3, pad_ms=30,
                return_seconds=True)
    it = vv.VADIterator(rate, **case)
    events, _ = stream(it, audio, [777] * (len(audio) // 777 + 1))
    assert pairs(events) == vv.speech_timestamps(audio, rate, **case)


def test_reset_states_drops_the_stream(recordings):
    rate = 16000
    audio = read_wav(recordings.mono(rate))
    it = vv.VADIterator(rate, auto=False, hangover=3)
    it(audio[: len(audio) // 2])
    it.reset_states()
    assert it.position == 0
    expected = vv.speech_timestamps(audio, rate, auto=False, hangover=3)
    assert pairs(stream(it, audio, [len(audio)])[0]) == expected


def bursts(rate, seed):
    """Noise bursts and pauses of random lengths (10 ms to 1 s)."""
    rng = np.random.default_rng(seed)
    parts = []
    for i in range(24):
        n = int(rate * rng.uniform(0.01, 1.0))
        level = 3000 if i % 2 else 3
        parts.append(rng.normal(0, level, n))
    return np.clip(np.concatenate(parts), -32768, 32767).astype(np.int16)


@pytest.mark.parametrize("seed", range(30))
def test_stream_equals_batch_random_settings(seed):
    rng = np.random.default_rng(1000 + seed)
    rate = int(rng.choice(vv.SUPPORTED_RATES))
    case = dict(auto=False, attenuation=int(rng.integers(12, 30)),
                threshold_db=int(rng.integers(0, 6)),
                hangover=int(rng.integers(0, 6)), block_ms=float(rng.choice([10, 20, 32.5])),
                min_speech_ms=float(rng.choice([0, rng.uniform(0, 500)])),
                min_silence_ms=float(rng.choice([0, rng.uniform(0, 500)])),
                pad_ms=float(rng.choice([0, rng.uniform(0, 300)])),
                max_speech_ms=float(rng.choice([0, rng.uniform(100, 2000)])),
                no_warmup=bool(rng.integers(2)))
    audio = bursts(rate, seed)
    expected = vv.speech_timestamps(audio, rate, **case)
    sizes = rng.integers(1, rate // 10, size=len(audio)).tolist()
    assert pairs(stream(vv.VADIterator(rate, **case), audio, sizes)[0]) == expected, case
