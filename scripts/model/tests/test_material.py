"""The training and development sets' smoke runs: every clip's labels cover
exactly its 10 ms frames, two runs (on 4 processes and on 1) give the same
bytes, and the dev split shares no file with the training split."""
import csv
import filecmp
import os
import subprocess
import sys
import wave

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
MODEL = os.path.dirname(HERE)
sys.path.insert(0, MODEL)
import corpus  # noqa: E402


def _run(script, out, jobs):
    subprocess.run([sys.executable, os.path.join(MODEL, script), "--out", str(out), "--smoke",
                    "--jobs", str(jobs)], check=True, stdout=subprocess.DEVNULL)


def _same_trees(a, b):
    cmp = filecmp.dircmp(a, b)
    assert not cmp.left_only and not cmp.right_only
    _, mismatch, errors = filecmp.cmpfiles(a, b, cmp.common_files, shallow=False)
    assert not mismatch and not errors
    for d in cmp.common_dirs:
        _same_trees(os.path.join(a, d), os.path.join(b, d))


def _frames(path, rate):
    with wave.open(path, "rb") as w:
        assert (w.getframerate(), w.getnchannels(), w.getsampwidth()) == (rate, 1, 2)
        return w.getnframes() * corpus.FRAMES_PER_SECOND // rate


@pytest.fixture(scope="module")
def material():
    try:
        m = corpus.Material()
    except corpus.MissingMaterial as e:
        pytest.fail(str(e))
    yield m
    m.close()


def test_the_dev_split_is_its_own(material):
    for items, key in ((material.prompts, lambda p: p.lang), (material.tracks, lambda t: t.package)):
        train = {it.rel for it in items if it.split == "train"}
        dev = {it.rel for it in items if it.split == "dev"}
        assert train and dev and not train & dev
        for group in {key(it) for it in items}:
            mine = [it for it in items if key(it) == group]
            share = sum(it.split == "dev" for it in mine) / len(mine)
            assert abs(share - corpus.DEV_SHARE) <= 1 / len(mine)


def test_training_set_labels_cover_the_audio_and_repeat(tmp_path):
    a, b = tmp_path / "a", tmp_path / "b"
    # The same bytes whatever the number of processes.
    _run("make_training_set.py", a, 4)
    _run("make_training_set.py", b, 1)
    _same_trees(a, b)
    with open(a / "index.csv", newline="", encoding="ascii") as f:
        rows = list(csv.DictReader(f))
    assert rows and list(rows[0]) == ["file", "rate", "kind", "snr_db", "gain_db"]
    speech = 0
    for r in rows:
        labels = (a / r["file"]).with_suffix(".lab").read_text(encoding="ascii")
        assert len(labels) == _frames(str(a / r["file"]), int(r["rate"]))
        assert set(labels) <= {"0", "1"}
        speech += ("speech" in r["kind"]) and "1" in labels
    assert speech > 0


def test_devsets_labels_cover_the_audio_and_repeat(tmp_path):
    a, b = tmp_path / "a", tmp_path / "b"
    # The same bytes whatever the number of processes.
    _run("make_devsets.py", a, 4)
    _run("make_devsets.py", b, 1)
    _same_trees(a, b)
    sets = sorted(os.listdir(a))
    assert sets
    for s in sets:
        with open(a / s / "index.csv", newline="", encoding="ascii") as f:
            rows = list(csv.DictReader(f))
        assert rows
        for r in rows:
            base = os.path.splitext(r["file"])[0]
            frames = _frames(str(a / s / r["file"]), int(r["rate"]))
            spans = corpus.read_audacity(str(a / s / (base + ".txt")))
            runs = corpus.read_audacity(str(a / s / "frames" / (base + ".txt")))
            assert all(0 <= x < y <= frames / corpus.FRAMES_PER_SECOND for x, y in spans + runs)
            # Every labelled frame lies within an utterance.
            inside = corpus.frames_of_spans(spans, frames)
            labelled = corpus.frames_of_spans(runs, frames)
            assert not (labelled & ~inside).any()
            assert labelled.any() == ("speech" in r["kind"])
