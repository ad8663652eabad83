"""Shared fixtures: the velmora-vad tool, and recordings made the way users
make them (sentences spoken by espeak-ng, noise and resampling by sox),
read back with the standard wave module."""

import os
import shutil
import subprocess
import wave
from pathlib import Path

import numpy as np
import pytest

import velmora_vad as vv

REPO = Path(__file__).resolve().parents[2]
RATES = tuple(vv.SUPPORTED_RATES)  # every rate the detector has a profile for


@pytest.fixture(scope="session")
def tool() -> Path:
    path = Path(os.environ.get("VELMORA_VAD_TOOL", REPO / "build/native/tools/velmora-vad"))
    if not path.is_file():
        pytest.fail(f"velmora-vad not found at {path}: build it (scripts/test-python.sh does) "
                    "or set VELMORA_VAD_TOOL")
    return path


def sox(*args) -> None:
    # Repeatable and without dither: the same files on every run.
    subprocess.run(["sox", "-R", "-D", *map(str, args)], check=True)


def read_wav(path: Path) -> np.ndarray:
    """int16 samples, frames x channels for more than one channel."""
    with wave.open(str(path), "rb") as w:
        assert w.getsampwidth() == 2
        pcm = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
        return pcm.reshape(-1, w.getnchannels()) if w.getnchannels() > 1 else pcm


def read_float_wav(path: Path) -> np.ndarray:
    """float32 samples of a mono IEEE-float WAV (which the wave module does not read)."""
    data = path.read_bytes()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE"
    at, fmt = 12, None
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], int.from_bytes(data[at + 4:at + 8], "little")
        body = data[at + 8:at + 8 + size]
        if cid == b"fmt ":
            fmt = body
        elif cid == b"data":
            tag, channels, bits = (int.from_bytes(fmt[0:2], "little"),
                                   int.from_bytes(fmt[2:4], "little"),
                                   int.from_bytes(fmt[14:16], "little"))
            assert tag in (3, 0xFFFE) and channels == 1 and bits == 32
            return np.frombuffer(body, dtype="<f4")
        at += 8 + size + (size & 1)
    raise AssertionError(f"no data chunk in {path}")


class Recordings:
    """Speech with pauses and background noise, at every rate in RATES."""

    def __init__(self, folder: Path):
        for prog in ("espeak-ng", "sox"):
            if shutil.which(prog) is None:
                pytest.fail(f"{prog} is needed (Debian package {prog})")
        self.folder = folder
        spoken = []
        for i, text in enumerate(("The detector decides block by block.",
                                  "Then it falls back to silence.")):
            raw = folder / f"spoken{i}.wav"
            subprocess.run(["espeak-ng", "-s", "160", "-w", str(raw), text], check=True)
            spoken.append(raw)
        pause = folder / "pause.wav"
        sox("-n", "-r", 22050, "-c", 1, "-b", 16, pause, "trim", 0, 1.6)
        speech = folder / "speech.wav"
        sox(pause, spoken[0], pause, spoken[1], pause, speech)
        length = subprocess.run(["soxi", "-D", str(speech)], check=True, capture_output=True,
                                text=True).stdout.strip()
        noise = folder / "noise.wav"
        sox("-n", "-r", 22050, "-c", 1, "-b", 16, noise, "synth", length, "pinknoise", "vol", 0.01)
        self.mixed = folder / "mixed.wav"
        sox("-m", speech, noise, "-b", 16, self.mixed)

    def mono(self, rate: int) -> Path:
        path = self.folder / f"mono-{rate}.wav"
        if not path.exists():
            sox(self.mixed, "-r", rate, "-b", 16, path)
        return path

    def stereo(self, rate: int) -> Path:
        """Left: the recording; right: the same 10 dB lower in white noise."""
        path = self.folder / f"stereo-{rate}.wav"
        if not path.exists():
            noise = self.folder / f"white-{rate}.wav"
            length = subprocess.run(["soxi", "-D", str(self.mono(rate))], check=True,
                                    capture_output=True, text=True).stdout.strip()
            sox("-n", "-r", rate, "-c", 1, "-b", 16, noise, "synth", length, "whitenoise",
                "vol", 0.02)
            right = self.folder / f"right-{rate}.wav"
            sox("-m", "-v", 0.3, self.mono(rate), "-v", 1, noise, "-b", 16, right)
            sox("-M", self.mono(rate), right, "-b", 16, path)
        return path

    def float32(self, rate: int) -> Path:
        path = self.folder / f"float-{rate}.wav"
        if not path.exists():
            sox(self.mixed, "-r", rate, "-e", "floating-point", "-b", 32, path)
        return path


@pytest.fixture(scope="session")
def recordings(tmp_path_factory) -> Recordings:
    return Recordings(tmp_path_factory.mktemp("recordings"))
