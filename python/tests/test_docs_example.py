"""The Python snippets of README.md and docs/*.md run, and the Python page's
example prints speech_timestamps' segments.

Every ```python block runs (```python norun leaves one out), each in a fresh
namespace holding the names the snippets use for their input: ``audio``, a
16 kHz mono int16 recording of speech, ``block`` and ``frame``, its first
20 ms as an array and as bytes; ``sys.argv[1]`` is that recording's WAV file.
"""

import re
import subprocess
import sys

import pytest

import velmora_vad as vv
from conftest import REPO, read_wav

PAGES = [REPO / "README.md", *sorted((REPO / "docs").glob("*.md"))]


def python_blocks():
    """(page:line, code) of every ```python block not marked norun."""
    blocks = []
    for page in PAGES:
        text = page.read_text()
        for m in re.finditer(r"^```python([^\n]*)\n(.*?)^```", text, re.S | re.M):
            if "norun" in m.group(1):
                continue
            line = text.count("\n", 0, m.start()) + 2
            blocks.append((f"{page.relative_to(REPO)}:{line}", m.group(2)))
    return blocks


BLOCKS = python_blocks()


def test_pages_have_python_snippets():
    assert BLOCKS, "no ```python block in README.md or docs/: nothing would be tested"


@pytest.mark.parametrize("where,code", BLOCKS, ids=[where for where, _ in BLOCKS])
def test_snippet_runs(where, code, recordings, monkeypatch, capsys):
    wav = recordings.mono(16000)
    audio = read_wav(wav)
    monkeypatch.setattr(sys, "argv", [where, str(wav)])
    namespace = {"__name__": "__main__", "audio": audio, "block": audio[:320],
                 "frame": audio[:320].tobytes()}
    exec(compile(code, where, "exec"), namespace)  # noqa: S102 - the page's own example
    capsys.readouterr()


def test_python_page_example_prints_the_segments(recordings, tmp_path):
    page = (REPO / "docs" / "python.md").read_text()
    example = re.search(r"```python\n(.*?)```", page, re.S).group(1)
    assert len(example.strip().splitlines()) <= 12
    script = tmp_path / "example.py"
    script.write_text(example)
    wav = recordings.mono(16000)
    out = subprocess.run([sys.executable, str(script), str(wav)], check=True, capture_output=True,
                         text=True).stdout
    segments = vv.speech_timestamps(read_wav(wav), 16000, return_seconds=True)
    assert out.splitlines() == [f"{s['start']:.3f} {s['end']:.3f}" for s in segments]
    assert len(segments) >= 2
