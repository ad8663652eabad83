"""A silero-vad script (silero_example.py) runs with only its import line
changed, and gives what velmora-vad gives for the same file and rules."""

import json
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import velmora_vad as vv
from conftest import read_wav, sox
from test_tool_equality import tool_args, tool_segments

HERE = Path(__file__).resolve().parent
RATE = 16000
SILERO_RULES = dict(min_speech_ms=250, min_silence_ms=100, pad_ms=30)


def test_silero_script_runs_with_its_import_changed(tool, recordings, tmp_path):
    pytest.importorskip("soundfile", reason="read_audio needs python3-soundfile")
    source = (HERE / "silero_example.py").read_text()
    assert "from silero_vad import" in source
    script = tmp_path / "example.py"
    script.write_text(source.replace("from silero_vad import", "from velmora_vad import", 1))
    path = recordings.mono(RATE)
    out = subprocess.run([sys.executable, str(script), str(path), str(tmp_path)], check=True,
                         capture_output=True, text=True).stdout
    printed = {}
    for line in out.splitlines():
        printed.update(json.loads(line))

    # The file's own samples: 16-bit at 16 kHz, read back exactly.
    audio = read_wav(path)
    expected = tool_segments(tool, path, RATE, ["--auto", *tool_args(tool, SILERO_RULES)])
    assert len(expected) >= 2
    assert printed["timestamps"] == [{"start": s["start"] / RATE, "end": s["end"] / RATE}
                                     for s in expected]
    # The call with no rules takes the package's defaults, the tool's own.
    by_default = tool_segments(tool, path, RATE, ["--auto"])
    speech = read_wav(tmp_path / "only_speech.wav")
    np.testing.assert_array_equal(speech, np.concatenate([audio[s["start"]:s["end"]]
                                                          for s in by_default]))
    # The iterator's events (silero's iterator: min silence and pad, our
    # min speech default too) pair up into the stream's segments, less the
    # last end (the loop ends without finish()).
    it = vv.VADIterator(RATE)
    events = it.events(audio[:len(audio) // 512 * 512]) + it.finish()
    assert [e for e in printed["events"]] == [
        {k: v / RATE for k, v in e.items()} for e in events][:len(printed["events"])]
    assert len(printed["events"]) >= 2 * len(by_default) - 1
    assert len(printed["probabilities"]) == len(audio) // 512
    assert all(0 <= p <= 1 for p in printed["probabilities"])
    assert 0 < np.mean(printed["probabilities"]) < 1


def test_read_audio_mixes_and_resamples(recordings, tmp_path):
    pytest.importorskip("soundfile", reason="read_audio needs python3-soundfile")
    stereo = recordings.stereo(RATE)
    pcm = read_wav(stereo).astype(np.float32) / 32768
    np.testing.assert_array_equal(vv.read_audio(stereo, RATE), pcm.mean(axis=1, dtype=np.float32))
    # 48 kHz read at 16 kHz: the same length, and the same speech as the
    # 16 kHz file (to a few blocks).
    high = vv.read_audio(recordings.mono(48000), RATE)
    low = vv.read_audio(recordings.mono(RATE), RATE)
    assert abs(len(high) - len(low)) <= 1
    a, b = vv.speech_timestamps(high, RATE), vv.speech_timestamps(low, RATE)
    assert len(a) == len(b) >= 2
    assert all(abs(x["start"] - y["start"]) <= 3 * 320 for x, y in zip(a, b))


def test_collect_chunks_in_samples_and_seconds():
    wav = np.arange(100, dtype=np.float32)
    tss = [{"start": 10, "end": 20}, {"start": 50, "end": 55}]
    joined = vv.collect_chunks(tss, wav)
    np.testing.assert_array_equal(joined, np.r_[wav[10:20], wav[50:55]])
    secs = [{"start": s["start"] / 100, "end": s["end"] / 100} for s in tss]
    np.testing.assert_array_equal(vv.collect_chunks(secs, wav, seconds=True, sampling_rate=100),
                                  joined)
    assert vv.collect_chunks([], wav).shape == (0,)
    with pytest.raises(TypeError, match="needs sampling_rate"):
        vv.collect_chunks(secs, wav, seconds=True)


def test_iterator_gives_a_dict_or_none_per_chunk(recordings):
    audio = read_wav(recordings.mono(RATE))
    it = vv.VADIterator(RATE)
    got = [it(audio[i:i + 512]) for i in range(0, len(audio), 512)]
    assert all(g is None or isinstance(g, dict) for g in got)
    assert sum(g is not None for g in got) >= 3
    # A chunk settling several events gives their list.
    it.reset_states()
    assert isinstance(it(audio), list)
