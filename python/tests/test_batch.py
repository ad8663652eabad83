"""The batch runner (velmora_vad.batch) on a folder of files made as users
make them (espeak-ng sentences, converted by sox to several formats, rates and
channel counts, two of them broken): every output equals velmora-vad's for
that file, on a local cluster and on a real one on 127.0.0.1, through a
worker killed mid-run and a client interrupted and run again."""

import csv
import os
import signal
import socket
import subprocess
import sys
import time
from pathlib import Path

import pytest

distributed = pytest.importorskip("distributed")

from velmora_vad import batch  # noqa: E402

FORMATS = ("wav", "flac", "ogg", "aiff", "au")
RATES = (8000, 11025, 16000, 22050, 32000, 44100, 48000, 14000)  # 14000 Hz is resampled
BROKEN = ("broken/not-audio.wav", "broken/truncated-header.flac")


def _sox(*args) -> None:
    subprocess.run(["sox", "-R", "-D", *map(str, args)], check=True)


@pytest.fixture(scope="module")
def archive(tmp_path_factory) -> Path:
    """About 200 short files in nested folders, and the two broken ones."""
    root = tmp_path_factory.mktemp("archive")
    spoken = root / "spoken.wav"
    subprocess.run(["espeak-ng", "-w", str(spoken), "One short sentence. And another one."],
                   check=True)
    padded, noise = root / "padded.wav", root / "noise.wav"
    _sox(spoken, padded, "pad", "0.7", "0.4")
    sources = []
    for k, kind in enumerate(("whitenoise", "pinknoise", "brownnoise")):
        src = root / f"src{k}.wav"
        _sox("-n", "-r", "22050", "-c", "1", noise, "synth", "1", kind, "vol", "0.02")
        _sox("-m", padded, noise, src)
        sources.append(src)
    for i in range(198):
        fmt, rate = FORMATS[i % len(FORMATS)], RATES[i % len(RATES)]
        channels = 2 if i % 3 == 0 else 1
        out = root / "in" / f"speaker{i % 4}" / f"take{i:03d}.{fmt}"
        out.parent.mkdir(parents=True, exist_ok=True)
        _sox(sources[i % len(sources)], "-r", rate, "-c", channels, out, "vol", f"{0.5 + i % 5 * 0.3}")
    (root / "in" / "broken").mkdir()
    (root / "in" / BROKEN[0]).write_bytes(b"RIFF....WAVEjunk")
    (root / "in" / BROKEN[1]).write_bytes(b"fLaC\x00\x00\x00\x22" + bytes(20))
    for src in (spoken, padded, noise, *sources):
        src.unlink()
    return root / "in"


def _expected(tool: Path, path: Path) -> bytes:
    """What velmora-vad writes for one file with the batch runner's defaults."""
    done = subprocess.run([str(tool), "--auto", "--format", "csv", str(path)],
                          capture_output=True, check=False)
    assert done.returncode == 0, done.stderr
    return done.stdout


def _run(args, tool: Path, cwd: Path, **kw) -> subprocess.CompletedProcess:
    env = dict(os.environ, VELMORA_VAD_TOOL=str(tool))
    return subprocess.run([sys.executable, "-m", "velmora_vad.batch", *map(str, args)],
                          cwd=cwd, env=env, capture_output=True, text=True, **kw)


def _manifest(out: Path) -> dict:
    with open(out / "manifest.csv", newline="") as f:
        return {row["path"]: row for row in csv.DictReader(f)}


def _check_outputs(given: Path, out: Path, tool: Path, inputs) -> None:
    """Every good input's output (named by its path below the folder given)
    equals the tool's, no temporary file is left, and the manifest has the
    input's row."""
    rows = _manifest(out)
    for path in inputs:
        rel = path.relative_to(given)
        assert (out / f"{rel}.csv").read_bytes() == _expected(tool, path), rel
        assert rows[str(path)]["status"] in ("done", "skipped"), rows[str(path)]
    assert not [p for p in out.rglob("*") if batch.TEMP_MARK in p.name]


def _good(archive: Path):
    return sorted(p for p in archive.rglob("*") if p.is_file() and "broken" not in p.parts)


def test_local_run_equals_the_tool_and_records_failures(archive, tool, tmp_path):
    out = tmp_path / "out"
    done = _run([archive, "--out", out, "--workers", "3"], tool, tmp_path, timeout=300)
    assert done.returncode == 1, done.stderr
    assert done.stderr.splitlines()[-1].startswith("velmora-vad-batch: 198 done, 0 skipped, "
                                                   "2 failed of 200 inputs")
    _check_outputs(archive, out, tool, _good(archive))
    rows = _manifest(out)
    for name in BROKEN:
        row = rows[str(archive / name)]
        assert row["status"] == "failed" and row["error"] and "\n" not in row["error"]
        assert not (out / f"{name}.csv").exists()
    good = rows[str(archive / "speaker0" / "take000.wav")]
    seconds = float(subprocess.run(["soxi", "-D", str(archive / "speaker0" / "take000.wav")],
                                   capture_output=True, text=True, check=True).stdout)
    assert float(good["duration_s"]) == pytest.approx(seconds, abs=1e-5)
    assert int(good["segments"]) >= 1 and 0 < float(good["speech_s"]) < seconds

    # A rerun skips everything that is complete and unchanged, and redoes
    # what changed: a touched input, and every input under other options.
    touched = archive / "speaker1" / "take001.flac"
    os.utime(touched)
    again = _run([archive, "--out", out, "--workers", "2"], tool, tmp_path, timeout=300)
    assert "1 done, 197 skipped, 2 failed of 200" in again.stderr.splitlines()[-1]
    other = _run([archive / "speaker2", "--out", out / "other", "--format", "json",
                  "--min-silence-ms", "0"], tool, tmp_path, timeout=300)
    assert other.returncode == 0, other.stderr
    assert " 0 skipped, 0 failed of 49 inputs" in other.stderr.splitlines()[-1]


def _free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture
def cluster(tmp_path):
    """A scheduler and two workers on 127.0.0.1, each in a process of its own
    (started as on any machine of a cluster); stopped by the test."""
    port = _free_port()
    address = f"tcp://127.0.0.1:{port}"
    common = dict(cwd=tmp_path, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                  start_new_session=True)
    procs = [subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_scheduler",
                               "--host", "127.0.0.1", "--port", str(port),
                               "--dashboard-address", ":0"], **common)]
    for _ in range(2):
        procs.append(subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker",
                                       address, "--nthreads", "1", "--nworkers", "1",
                                       "--host", "127.0.0.1", "--dashboard-address", ":0"],
                                      **common))
    client = distributed.Client(address, timeout="60s")
    client.wait_for_workers(2, timeout=60)
    client.close()
    yield address, procs
    for p in procs:
        if p.poll() is None:
            os.killpg(p.pid, signal.SIGKILL)
        p.wait()


def _slow_tool(tmp_path: Path, tool: Path) -> Path:
    """The tool behind a short pause, so that a run lasts long enough to be
    interrupted part way."""
    wrapper = tmp_path / "slow-velmora-vad"
    wrapper.write_text(f"#!/bin/sh\n[ \"$1\" = --version ] || sleep 0.15\nexec {tool} \"$@\"\n")
    wrapper.chmod(0o755)
    return wrapper


def _wait_for_rows(out: Path, count: int, timeout: float = 120.0) -> None:
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            if len((out / "manifest.csv").read_text().splitlines()) > count:
                return
        except FileNotFoundError:
            pass
        time.sleep(0.05)
    pytest.fail(f"no {count} manifest rows within {timeout} s")


def test_cluster_run_survives_a_killed_worker(archive, tool, tmp_path, cluster):
    address, procs = cluster
    inputs = archive / "speaker3"
    out = tmp_path / "out"
    slow = _slow_tool(tmp_path, tool)
    run = subprocess.Popen([sys.executable, "-m", "velmora_vad.batch", inputs, "--out", out,
                            "--scheduler", address, "--tool", slow], cwd=tmp_path,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    _wait_for_rows(out, 8)
    os.killpg(procs[1].pid, signal.SIGKILL)  # one worker and its nanny, mid-run
    _, err = run.communicate(timeout=300)
    assert run.returncode == 0, err
    assert "0 failed of 49 inputs" in err.splitlines()[-1]
    good = sorted(p for p in inputs.rglob("*") if p.is_file())
    _check_outputs(inputs, out, tool, good)
    lines = (out / "manifest.csv").read_text().splitlines()
    assert len(lines) == 1 + len(good)  # each input recorded once


def test_interrupted_client_continues_without_redoing(archive, tool, tmp_path):
    inputs = archive / "speaker1"
    out = tmp_path / "out"
    slow = _slow_tool(tmp_path, tool)
    run = subprocess.Popen([sys.executable, "-m", "velmora_vad.batch", inputs, "--out", out,
                            "--workers", "2", "--tool", slow], cwd=tmp_path,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    _wait_for_rows(out, 10)
    run.send_signal(signal.SIGINT)
    _, err = run.communicate(timeout=120)
    assert run.returncode == 130, err
    assert "interrupted" in err.splitlines()[-1]
    assert not [p for p in out.rglob("*") if batch.TEMP_MARK in p.name]
    finished = {path: os.stat(row["output"]).st_mtime_ns for path, row in _manifest(out).items()
                if row["status"] == "done"}
    good = sorted(p for p in inputs.rglob("*") if p.is_file())
    assert 10 <= len(finished) < len(good)

    again = _run([inputs, "--out", out, "--workers", "2"], tool, tmp_path, timeout=300)
    assert again.returncode == 0, again.stderr
    assert f"{len(finished)} skipped" in again.stderr.splitlines()[-1]
    for path, mtime in finished.items():
        assert os.stat(_manifest(out)[path]["output"]).st_mtime_ns == mtime
    _check_outputs(inputs, out, tool, good)


@pytest.mark.parametrize("args, message", [
    (["--out", "o"], "no input"),
    (["missing.wav", "--out", "o"], "missing.wav: no such file or folder"),
    (["*.nothing", "--out", "o"], "*.nothing: no file matches"),
    (["--out", "o", "--list", "nope.txt"], "--list nope.txt"),
    ([".", "--out", "/proc/velmora-out"], "/proc/velmora-out: "),
])
def test_refusals_name_the_problem(args, message, tool, tmp_path):
    done = _run(args, tool, tmp_path, timeout=60)
    assert done.returncode == 2
    assert message in done.stderr.splitlines()[-1]
