"""speech_timestamps, VADIterator and Vad.frames against velmora-vad on the same
files."""

import csv
import io
import subprocess

import numpy as np
import pytest

import velmora_vad as vv
from conftest import RATES, read_float_wav, read_wav

# Detector settings and segment rules as Python keywords; tool_args gives the
# tool's options for the same. FIXED: the device's fixed settings and no
# segment rules.
FIXED = dict(auto=False, min_speech_ms=0, min_silence_ms=0, pad_ms=0)
SETTINGS = [
    FIXED,
    dict(FIXED, attenuation=24, threshold_db=3, hangover=3),
    dict(FIXED, attenuation=12, threshold_db=-2.5, hangover=0, block_ms=30),
]
POSTPROCESSING = [
    dict(min_speech_ms=250, min_silence_ms=300, pad_ms=30, no_warmup=True),
    dict(min_silence_ms=100, pad_ms=200),
    dict(no_warmup=True),
    dict(min_silence_ms=50, max_speech_ms=1200),
]
# The package's segment defaults, as the option table gives them.
DEFAULT_RULES = {name: vv.option(name)["default"]
                 for name in ("min_speech_ms", "min_silence_ms", "pad_ms")}
# No segment rule: the runs of voice blocks themselves.
NO_RULES = dict.fromkeys(DEFAULT_RULES, 0)
TOOL_OPTIONS = {"attenuation": "--attenuation", "threshold_db": "--threshold",
                "hangover": "--hangover", "block_ms": "--block-ms",
                "min_speech_ms": "--min-speech", "min_silence_ms": "--min-silence",
                "pad_ms": "--pad", "max_speech_ms": "--max-speech"}


def tool_args(tool, py):
    """The tool's options for the Python keywords py: each one given, 0
    included, as the tool takes it (a value given stays as given)."""
    args = []
    for name, value in py.items():
        if name == "auto":
            args.append("--auto" if value else "--fixed")
        elif name == "no_warmup":
            args += ["--no-warmup"] if value else []
        elif name == "speech_model":
            args += [] if value else ["--no-model"]
        else:
            args += [TOOL_OPTIONS[name], f"{value:g}"]
    return args


_HELP = {}


def tool_help(tool):
    if tool not in _HELP:
        _HELP[tool] = subprocess.run([str(tool), "--help"], capture_output=True,
                                     text=True).stdout
    return _HELP[tool]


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
    for py in SETTINGS:
        expected = tool_segments(tool, path, rate, tool_args(tool, py))
        assert vv.speech_timestamps(audio, rate, **py) == expected, py
        assert len(expected) >= 2


@pytest.mark.parametrize("rate", RATES)
def test_postprocessed_segments_equal_the_tools(tool, recordings, rate):
    path = recordings.mono(rate)
    audio = read_wav(path)
    base = SETTINGS[1]
    for rules in POSTPROCESSING:
        py = dict(base, **rules)
        expected = tool_segments(tool, path, rate, tool_args(tool, py))
        assert vv.speech_timestamps(audio, rate, **py) == expected, rules
        # The post-processing changes these segments.
        assert expected != tool_segments(tool, path, rate, tool_args(tool, base))
    # The bypass decides no frames: no warm-up to remove, every block voice.
    py = dict(FIXED, attenuation=0, no_warmup=True)
    bypass = tool_segments(tool, path, rate, tool_args(tool, py))
    assert vv.speech_timestamps(audio, rate, **py) == bypass
    assert bypass == [{"start": 0, "end": len(audio)}]


def test_two_channels_apart_equal_the_tools(tool, recordings):
    rate = 16000
    path = recordings.stereo(rate)
    audio = read_wav(path)
    assert audio.shape[1] == 2
    py = SETTINGS[1]
    expected = tool_segments(tool, path, rate, ["--stereo", "apart", *tool_args(tool, py)])
    assert vv.speech_timestamps(audio, rate, **py) == expected
    # The tool's default, --stereo mix, mixes to mono first: the same as
    # mixing before the call.
    mixed = ((audio[:, 0].astype(np.int32) + audio[:, 1]) >> 1).astype(np.int16)
    assert vv.speech_timestamps(mixed, rate, **py) == tool_segments(tool, path, rate,
                                                                    tool_args(tool, py))


@pytest.mark.parametrize("rate", (11025, 48000))
def test_frames_equal_the_tools_trace(tool, recordings, rate):
    path = recordings.mono(rate)
    py = SETTINGS[1]
    rows = tool_csv(tool, path, ["--frames", *tool_args(tool, py)])
    vad = vv.Vad(rate, **{k: v for k, v in py.items() if not k.endswith("_ms")})
    vad.process(read_wav(path))
    f = vad.frames
    assert len(f) == len(rows) > 50
    np.testing.assert_array_equal(f["end_sample"], [round(float(r["time_s"]) * rate) for r in rows])
    for field in ("level_db", "background_db", "score_db"):
        np.testing.assert_allclose(f[field], [float(r[field]) for r in rows], rtol=0, atol=6e-7)
    for field in ("threshold_db", "hangover", "decision"):
        np.testing.assert_array_equal(f[field], [int(r[field]) for r in rows])


@pytest.mark.parametrize("rate", (8000, 44100))
def test_probability_equals_the_tools(tool, recordings, rate):
    """The speech model's probability (the automatic settings' default) of
    the latest frame of each 20 ms call is the tool's --frames column for
    that frame on standard input; with fixed settings there is none."""
    path = recordings.mono(rate)
    out = subprocess.run([str(tool), "--format", "csv", "--frames", "--auto", "-"],
                         input=path.read_bytes(), check=True, capture_output=True).stdout.decode()
    rows = {round(float(r["time_s"]) * rate): float(r["probability"])
            for r in csv.DictReader(io.StringIO(out))}
    ends = sorted(rows)
    audio = read_wav(path)
    block = rate // 50
    vad = vv.Vad(rate)
    compared = 0
    for at in range(0, len(audio), block):
        vad.process(audio[at:at + block])
        p = vad.probability
        latest = [e for e in ends if at < e <= at + block]
        if latest:
            assert abs(p - rows[latest[-1]]) <= 5.01e-6
            compared += 1
    assert compared > 50
    fixed = vv.Vad(rate, auto=False)
    fixed.process(audio[:block * 20])
    assert fixed.probability is None


def test_float_file_equals_the_tool(tool, recordings):
    rate = 16000
    path = recordings.float32(rate)
    audio = read_float_wav(path)
    assert audio.dtype == np.float32 and np.abs(audio).max() > 0.1
    py = SETTINGS[1]
    assert vv.speech_timestamps(audio, rate, **py) == tool_segments(tool, path, rate,
                                                                    tool_args(tool, py))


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
    """The automatic settings (the default) are the library's, as
    velmora-vad --auto has them: a Vad fed 20 ms blocks and a VADIterator
    follow the stream as the tool does on standard input; speech_timestamps
    measures the whole recording first, as the tool does on a file. The
    segment defaults are those the tool is given here."""
    path = recordings.mono(rate)
    audio = read_wav(path)
    block = rate // 50
    vad = vv.Vad(rate)
    decisions = [vad.process(audio[at:at + block]) for at in range(0, len(audio), block)]
    stream = tool_stdin_segments(tool, path, rate, ["--auto", *tool_args(tool, NO_RULES)])
    assert block_runs(decisions, block, len(audio)) == stream
    assert vad.attenuation != vv.DEFAULT_ATTENUATION
    rules = POSTPROCESSING[0]
    # With these rules, and with the defaults (no option on either side).
    for given, args in ((rules, ["--auto", *tool_args(tool, rules)]), ({}, [])):
        it = vv.VADIterator(rate, **given)
        events = []
        for at in range(0, len(audio), 777):
            events += it.events(audio[at:at + 777])
        events += it.finish()
        pairs = [{"start": s["start"], "end": e["end"]}
                 for s, e in zip(events[::2], events[1::2])]
        assert pairs == tool_stdin_segments(tool, path, rate, args), given
    for py in ({}, rules, dict(hangover=0), dict(min_speech_duration_ms=100, speech_pad_ms=60)):
        given = {**DEFAULT_RULES, **py}
        silero = {"min_speech_duration_ms": "min_speech_ms", "speech_pad_ms": "pad_ms"}
        given = {silero.get(k, k): v for k, v in given.items()}
        offline = tool_segments(tool, path, rate, ["--auto", *tool_args(tool, given)])
        assert vv.speech_timestamps(audio, rate, **py) == offline, py
        assert len(offline) >= 2
    # The defaults are the tool's: no option on either side.
    assert vv.speech_timestamps(audio, rate) == tool_segments(tool, path, rate, [])


@pytest.mark.parametrize("py, args", [
    (dict(threshold=0.8), ["--speech-threshold", "0.8"]),
    (dict(threshold=0.0), ["--speech-threshold", "0"]),
    (dict(speech_model=False), ["--no-model"]),
])
def test_speech_model_settings_equal_the_tools(tool, recordings, py, args):
    """The speech model's line and switch, where the library has the model."""
    if "--speech-threshold" not in tool_help(tool):
        pytest.skip("this build's library has no speech model")
    rate = 16000
    path = recordings.mono(rate)
    audio = read_wav(path)
    expected = tool_segments(tool, path, rate, ["--auto", *args, *tool_args(tool, DEFAULT_RULES)])
    assert vv.speech_timestamps(audio, rate, **py) == expected
    assert len(expected) >= 2
