"""The Python page's example runs and prints speech_timestamps' segments."""

import re
import subprocess
import sys

import velmora_vad as vv
from conftest import REPO, read_wav


def test_readme_example(recordings, tmp_path):
    page = (REPO / "docs" / "python.md").read_text()
    example = re.search(r"```python\n(.*?)```", page, re.S).group(1)
    assert len(example.strip().splitlines()) <= 12
    script = tmp_path / "example.py"
    script.write_text(example)
    wav = recordings.mono(16000)
    out = subprocess.run([sys.executable, str(script), str(wav)], check=True, capture_output=True,
                         text=True).stdout
    segments = vv.speech_timestamps(read_wav(wav), 16000, hangover=3, pad_ms=30,
                                    return_seconds=True)
    assert out.splitlines() == [f"{s['start']:.3f} {s['end']:.3f}" for s in segments]
    assert len(segments) >= 2
