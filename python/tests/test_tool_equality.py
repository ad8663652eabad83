"""speech_timestamps and Vad.frames against velmora-vad on the same files."""

import csv
import io
import subprocess

import numpy as np
import pytest

import velmora_vad as vv
from conftest import RATES, read_float_wav, read_wav

# (Python keyword arguments, the tool's options), detector settings and
# post-processing.
SETTINGS = [
    ({}, []),
    (dict(attenuation=24, threshold=3, hangover=3),
     ["--attenuation", "24", "--threshold", "3", "--hangover", "3"]),
    (dict(attenuation=12, threshold=-2.5, hangover=0, block_ms=30),
     ["--attenuation", "12", "--threshold", "-2.5", "--hangover", "0", "--block-ms", "30"]),
]
POSTPROCESSING = [
    (dict(min_speech_ms=250, min_silence_ms=300, pad_ms=30, no_warmup=True),
     ["--min-speech", "250", "--min-silence", "300", "--pad", "30", "--no-warmup"]),
    (dict(min_silence_ms=100, pad_ms=200), ["--min-silence", "100", "--pad", "200"]),
    (dict(no_warmup=True), ["--no-warmup"]),
]


def tool_csv(tool, path, args):
    out = subprocess.run([str(tool), "--format", "csv", *args, str(path)], check=True,
                         capture_output=True, text=True).stdout
    return list(csv.DictReader(io.StringIO(out)))


def tool_segments(tool, path, rate, args):
    return [{"start": round(float(r["start_s"]) * rate), "end": round(float(r["end_s"]) * rate)}
            for r in tool_csv(tool, path, args)]


@pytest.mark.parametrize("rate", RATES)
def test_segments_equal_the_tools(tool, recordings, rate):
    path = recordings.mono(rate)
    audio = read_wav(path)
    for py, args in SETTINGS:
        expected = tool_segments(tool, path, rate, args)
        assert vv.speech_timestamps(audio, rate, **py) == expected, args
        assert len(expected) >= 2


@pytest.mark.parametrize("rate", RATES)
def test_postprocessed_segments_equal_the_tools(tool, recordings, rate):
    path = recordings.mono(rate)
    audio = read_wav(path)
    base_py, base_args = SETTINGS[1]
    for py, args in POSTPROCESSING:
        expected = tool_segments(tool, path, rate, base_args + args)
        assert vv.speech_timestamps(audio, rate, **base_py, **py) == expected, args
        # The post-processing changes these segments.
        assert expected != tool_segments(tool, path, rate, base_args)
    # The bypass decides no frames: no warm-up to remove, every block voice.
    bypass = tool_segments(tool, path, rate, ["--attenuation", "0", "--no-warmup"])
    assert vv.speech_timestamps(audio, rate, attenuation=0, no_warmup=True) == bypass
    assert bypass == [{"start": 0, "end": len(audio)}]


def test_two_channels_equal_the_tools_engine_path(tool, recordings):
    rate = 16000
    path = recordings.stereo(rate)
    audio = read_wav(path)
    assert audio.shape[1] == 2
    py, args = SETTINGS[1]
    expected = tool_segments(tool, path, rate, ["--api", "engine", *args])
    assert vv.speech_timestamps(audio, rate, **py) == expected
    # The handle path mixes to mono first: a different input, as the tool's.
    mixed = ((audio[:, 0].astype(np.int32) + audio[:, 1]) >> 1).astype(np.int16)
    assert vv.speech_timestamps(mixed, rate, **py) == tool_segments(tool, path, rate, args)


@pytest.mark.parametrize("rate", (11025, 48000))
def test_frames_equal_the_tools_trace(tool, recordings, rate):
    path = recordings.mono(rate)
    py, args = SETTINGS[1]
    rows = tool_csv(tool, path, ["--frames", *args])
    vad = vv.Vad(rate, **py)
    vad.process(read_wav(path))
    f = vad.frames
    assert len(f) == len(rows) > 50
    np.testing.assert_array_equal(f["end_sample"], [round(float(r["time_s"]) * rate) for r in rows])
    for field in ("level_db", "background_db", "score_db"):
        np.testing.assert_allclose(f[field], [float(r[field]) for r in rows], rtol=0, atol=6e-7)
    for field in ("threshold_db", "hangover", "decision"):
        np.testing.assert_array_equal(f[field], [int(r[field]) for r in rows])


@pytest.mark.parametrize("rate", (8000, 44100))
def test_frames_probability_equals_the_tools(tool, recordings, rate):
    """The speech model's probability (auto=True, as --auto) in Vad.frames
    is the tool's --frames column; without the automatic settings it is -1."""
    path = recordings.mono(rate)
    # A Vad follows the stream as the tool does on standard input.
    out = subprocess.run([str(tool), "--format", "csv", "--frames", "--auto", "-"],
                         input=path.read_bytes(), check=True, capture_output=True).stdout.decode()
    rows = list(csv.DictReader(io.StringIO(out)))
    vad = vv.Vad(rate, auto=True)
    vad.process(read_wav(path))
    p = vad.frames["probability"]
    assert len(p) == len(rows) > 50 and p.min() >= 0 and p.max() < 32768 and p.max() > p.min()
    np.testing.assert_allclose(p / 32768, [float(r["probability"]) for r in rows], rtol=0,
                               atol=5.01e-6)
    fixed = vv.Vad(rate)
    fixed.process(read_wav(path))
    assert np.all(fixed.frames["probability"] == -1)


def test_float_file_equals_the_tool(tool, recordings):
    rate = 16000
    path = recordings.float32(rate)
    audio = read_float_wav(path)
    assert audio.dtype == np.float32 and np.abs(audio).max() > 0.1
    py, args = SETTINGS[1]
    assert vv.speech_timestamps(audio, rate, **py) == tool_segments(tool, path, rate, args)


def tool_stdin_segments(tool, path, rate, args):
    out = subprocess.run([str(tool), "--format", "csv", *args, "-"], input=path.read_bytes(),
                         check=True, capture_output=True).stdout.decode()
    return [{"start": round(float(r["start_s"]) * rate), "end": round(float(r["end_s"]) * rate)}
            for r in csv.DictReader(io.StringIO(out))]


def block_runs(decisions, block, total):
    """The runs of voice blocks as segments, as the tool reports them."""
    runs = []
    for b, voice in enumerate(decisions):
        start, end = b * block, min(total, (b + 1) * block)
        if not voice:
            continue
        if runs and runs[-1]["end"] == start:
            runs[-1]["end"] = end
        else:
            runs.append({"start": start, "end": end})
    return runs


@pytest.mark.parametrize("rate", (8000, 16000, 48000))
def test_auto_equals_the_tools(tool, recordings, rate):
    """auto=True is the library's automatic settings as velmora-vad --auto has
    them: a Vad fed 20 ms blocks and a VADIterator follow the stream as the
    tool does on standard input; speech_timestamps measures the whole
    recording first, as the tool does on a file."""
    path = recordings.mono(rate)
    audio = read_wav(path)
    block = rate // 50
    vad = vv.Vad(rate, auto=True)
    decisions = [vad.process(audio[at:at + block]) for at in range(0, len(audio), block)]
    # The blocks' own runs, which the tool's segments bridge where the
    # automatic settings' minimum silence says (the speech model leaves such
    # pauses): each segment runs from a run's start to a later run's end and
    # holds every run in between.
    stream = tool_stdin_segments(tool, path, rate, ["--auto"])
    runs = block_runs(decisions, block, len(audio))
    assert runs and stream
    for seg in stream:
        inside = [r for r in runs if r["start"] >= seg["start"] and r["end"] <= seg["end"]]
        assert inside and inside[0]["start"] == seg["start"] and inside[-1]["end"] == seg["end"]
    assert all(any(s["start"] <= r["start"] and r["end"] <= s["end"] for s in stream)
               for r in runs if r["end"] - r["start"] > rate // 4)
    assert vad.attenuation != vv.DEFAULT_ATTENUATION
    rules, args = POSTPROCESSING[0]
    it = vv.VADIterator(rate, auto=True, **rules)
    events = []
    for at in range(0, len(audio), 777):
        events += it(audio[at:at + 777])
    events += it.finish()
    pairs = [{"start": s["start"], "end": e["end"]} for s, e in zip(events[::2], events[1::2])]
    assert pairs == tool_stdin_segments(tool, path, rate, ["--auto", *args])
    for py, args in [({}, []), (rules, args), (dict(hangover=0), ["--hangover", "0"])]:
        offline = tool_segments(tool, path, rate, ["--auto", *args])
        assert vv.speech_timestamps(audio, rate, auto=True, **py) == offline, args
        assert len(offline) >= 2
