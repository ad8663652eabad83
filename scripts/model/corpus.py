"""The recorded material the speech model is trained and developed on, and the
means to make labelled mixtures of it: the one place that knows where the
recordings are, how they are split and how a clip is put together.

Material (the Debian packages of packages.txt beside this file, nothing else):
  speech  asterisk-core-sounds-{en,fr,es,it,ru}-wav: studio voice prompts,
          8 kHz 16-bit mono, one speaker per language (the silence/ folder
          and the beeps and tones among them left out);
  music   drascula-music, fb-music-high, nexuiz-music: game soundtracks in
          Ogg Vorbis (nexuiz's inside its music.pk3, a zip), decoded by sox;
          files of identical content taken once, tracks under 20 s (sound
          effects) left out.

Split: a file belongs to "dev" when it is among the first 20 % of its package
by the SHA-256 of its path relative to the package's folder (whole prompts and
whole tracks: nothing of a dev file is ever trained on), otherwise to "train".

Everything random comes from a numpy Generator the caller seeds; sox runs
repeatably (-R) without dither (-D), so the same seed gives the same samples.
Samples are float64 in [-1, 1] (full scale 1.0) unless said otherwise.
"""
import hashlib
import os
import subprocess
import tempfile
import wave
import zipfile
from dataclasses import dataclass

import numpy as np

# The rates the detector supports (include/velmora/vad.h).
RATES = (8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000)
PROMPT_RATE = 8000
FRAMES_PER_SECOND = 100  # labels: one per 10 ms
SPEECH_FLOOR_DB = 35.0  # a frame is speech within this of the clip's loudest


def _material_packages():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "packages.txt")
    with open(path, encoding="utf-8") as f:
        return [w for w in (line.split("#")[0].strip() for line in f) if w]


_SPEECH_PREFIX, _SPEECH_SUFFIX = "asterisk-core-sounds-", "-wav"
SPEECH_PACKAGES = tuple(p for p in _material_packages() if p.startswith(_SPEECH_PREFIX))
LANGUAGES = tuple(p[len(_SPEECH_PREFIX):-len(_SPEECH_SUFFIX)] for p in SPEECH_PACKAGES)
MUSIC_PACKAGES = tuple(p for p in _material_packages() if p not in SPEECH_PACKAGES)
PACKAGES = SPEECH_PACKAGES + MUSIC_PACKAGES + ("sox", "python3-numpy")
DEV_SHARE = 0.2
MIN_TRACK_S = 20.0
# Prompts that are not speech.
_NOT_SPEECH = {"beep.wav", "beeperr.wav", "ascending-2tone.wav", "descending-2tone.wav"}
NOISES = ("white", "pink", "brown", "hum", "room", "babble", "synth", "events")
# The level mixtures are made at before their gain: active speech (or, with
# no speech, the whole clip) at this RMS.
NOMINAL_DB = -26.0


class MissingMaterial(RuntimeError):
    pass


def install_hint():
    return ("sudo apt-get install -y " + " ".join(PACKAGES))


def _package_files(package):
    try:
        out = subprocess.run(["dpkg-query", "-L", package], check=True, capture_output=True,
                             text=True).stdout
    except (OSError, subprocess.CalledProcessError):
        raise MissingMaterial(f"package {package} is not installed (install the material with: "
                              f"{install_hint()})") from None
    return [line for line in out.splitlines() if os.path.isfile(line)]


def _digest(text):
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


def _split(items, key):
    """items with .split set: the first DEV_SHARE of them by the hash of key(item)."""
    ranked = sorted(items, key=lambda it: _digest(key(it)))
    dev = int(round(DEV_SHARE * len(ranked)))
    return [(it, "dev" if i < dev else "train") for i, it in enumerate(ranked)]


@dataclass(frozen=True)
class Prompt:
    lang: str
    rel: str  # e.g. "en/digits/1.wav"
    path: str
    samples: int  # at PROMPT_RATE
    split: str


@dataclass(frozen=True)
class Track:
    package: str
    rel: str  # e.g. "nexuiz-music/sound/cdtracks/stairs.ogg"
    path: str  # a file sox can read (nexuiz's tracks extracted)
    seconds: float
    split: str


def _wav_samples(path):
    with wave.open(path, "rb") as w:
        if w.getframerate() != PROMPT_RATE or w.getnchannels() != 1 or w.getsampwidth() != 2:
            return None
        return w.getnframes()


def load_prompt(prompt):
    """A prompt's samples at PROMPT_RATE."""
    with wave.open(prompt.path, "rb") as w:
        data = w.readframes(w.getnframes())
    return np.frombuffer(data, dtype="<i2").astype(np.float64) / 32768.0


def find_prompts():
    """Every speech prompt, sorted by rel."""
    prompts = []
    for lang, package in zip(LANGUAGES, SPEECH_PACKAGES):
        found = []
        for path in _package_files(package):
            parts = path.split("/")
            if not path.endswith(".wav") or "sounds" not in parts:
                continue
            inner = parts[parts.index("sounds") + 2:]  # below the voice's folder
            if not inner or inner[0] == "silence" or inner[-1] in _NOT_SPEECH:
                continue
            n = _wav_samples(path)
            if n and n >= PROMPT_RATE // 5:
                found.append((lang + "/" + "/".join(inner), path, n))
        for (rel, path, n), split in _split(found, key=lambda f: f[0]):
            prompts.append(Prompt(lang, rel, path, n, split))
    return sorted(prompts, key=lambda p: p.rel)


def _sox_seconds(path):
    out = subprocess.run(["soxi", "-D", path], check=True, capture_output=True, text=True).stdout
    return float(out)


def find_tracks(scratch):
    """Every music track, sorted by rel; nexuiz's tracks are extracted into
    the folder scratch, which must outlive their use."""
    tracks = []
    for package in MUSIC_PACKAGES:
        found, seen = [], set()
        for path in sorted(_package_files(package)):
            members = []
            if path.endswith(".ogg"):
                with open(path, "rb") as f:
                    members.append((path, path, f.read()))
            elif path.endswith(".pk3"):
                with zipfile.ZipFile(path) as z:
                    for name in sorted(z.namelist()):
                        if name.endswith(".ogg"):
                            members.append((path + "/" + name, name, z.read(name)))
            for full, name, data in members:
                digest = hashlib.sha256(data).hexdigest()
                if digest in seen:
                    continue
                seen.add(digest)
                if full == path:
                    readable = path
                else:
                    readable = os.path.join(scratch, package + "-" + digest[:16] + ".ogg")
                    with open(readable, "wb") as f:
                        f.write(data)
                seconds = _sox_seconds(readable)
                if seconds >= MIN_TRACK_S:
                    found.append((package + "/" + _rel_in_package(full, name), readable, seconds))
        for (rel, path, seconds), split in _split(found, key=lambda f: f[0]):
            tracks.append(Track(package, rel, path, seconds, split))
    return sorted(tracks, key=lambda t: t.rel)


def _rel_in_package(full, name):
    if full.endswith(".ogg") and "/" in name and not name.startswith("/"):
        return name  # a zip member
    return os.path.basename(full)


class Material:
    """The prompts and tracks of the installed packages, by split."""

    def __init__(self):
        self._scratch = tempfile.TemporaryDirectory(prefix="velmora-corpus-")
        self.prompts = find_prompts()
        self.tracks = find_tracks(self._scratch.name)

    def close(self):
        self._scratch.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def prompts_of(self, split, langs=LANGUAGES):
        return [p for p in self.prompts if p.split == split and p.lang in langs]

    def tracks_of(self, split):
        return [t for t in self.tracks if t.split == split]

    def summary(self):
        lines = []
        for split in ("train", "dev"):
            for lang in LANGUAGES:
                ps = self.prompts_of(split, (lang,))
                lines.append(f"{split} speech {lang}: {len(ps)} prompts, "
                             f"{sum(p.samples for p in ps) / PROMPT_RATE / 60:.1f} min")
            ts = self.tracks_of(split)
            lines.append(f"{split} music: {len(ts)} tracks, "
                         f"{sum(t.seconds for t in ts) / 60:.1f} min")
        return "\n".join(lines)


# --- sox ------------------------------------------------------------------

_RAW = ["-t", "raw", "-e", "floating-point", "-b", "32", "-L", "-c", "1"]


def _sox(args, data=None):
    r = subprocess.run(["sox", "-R", "-D", "-V1"] + args, input=data, capture_output=True,
                       check=False)
    if r.returncode != 0:
        raise RuntimeError("sox " + " ".join(args) + ": " + r.stderr.decode(errors="replace"))
    return np.frombuffer(r.stdout, dtype="<f4").astype(np.float64)


def resample(x, rate_in, rate_out):
    """x from rate_in to rate_out (sox's rate effect, high quality); n samples
    out for n_in * rate_out / rate_in, rounded."""
    if rate_in == rate_out:
        return x.copy()
    want = int(round(len(x) * rate_out / rate_in))
    y = _sox(_RAW + ["-r", str(rate_in), "-"] + _RAW + ["-r", str(rate_out), "-", "rate", "-h"],
             x.astype("<f4").tobytes())
    return fit_length(y, want)


def fit_length(x, n):
    if len(x) >= n:
        return x[:n]
    return np.concatenate([x, np.zeros(n - len(x))])


def load_music(track, rate, start_s, samples):
    """samples of track from start_s at rate, mono (channels averaged)."""
    y = _sox([track.path] + _RAW + ["-r", str(rate), "-", "trim", f"{start_s:.6f}",
                                     f"{samples}s"])
    return fit_length(y, samples)


def music_plan(rng, tracks, seconds):
    """Where seconds of music come from, whatever the rate: (track, start_s,
    length_s) parts, a random stretch of a random track followed by the start
    of another when the track ends first."""
    plan, have = [], 0.0
    while have < seconds - 1e-9:
        t = tracks[rng.integers(len(tracks))]
        usable = t.seconds - 0.1
        need = seconds - have
        start = float(rng.uniform(0, max(0.0, usable - need))) if not plan else 0.0
        take = min(need, max(1.0, usable - start))
        plan.append((t, round(start, 3), take))
        have += take
    return plan


def load_music_plan(plan, rate, samples):
    parts = [load_music(t, rate, start, int(round(length * rate))) for t, start, length in plan]
    return fit_length(np.concatenate(parts), samples)


def music_excerpt(rng, tracks, rate, samples):
    """samples of music at rate (music_plan's)."""
    return load_music_plan(music_plan(rng, tracks, samples / rate), rate, samples)


# --- levels and frames ----------------------------------------------------

def db_to_gain(db):
    return 10.0 ** (db / 20.0)


def frame_bounds(samples, rate):
    """The 10 ms frames of samples at rate: (count, start sample of each and
    the end of the last), frame k covering [k * rate // 100, (k+1) * rate // 100)."""
    count = samples * FRAMES_PER_SECOND // rate
    edges = (np.arange(count + 1, dtype=np.int64) * rate) // FRAMES_PER_SECOND
    return count, edges


def samples_for_frames(frames, rate):
    """The fewest samples that make exactly frames 10 ms frames at rate."""
    return -(-frames * rate // FRAMES_PER_SECOND)


def frame_energies(x, rate):
    count, edges = frame_bounds(len(x), rate)
    c = np.concatenate([[0.0], np.cumsum(x[:edges[-1]] ** 2)])
    return c[edges[1:]] - c[edges[:-1]]


def frame_labels(clean_speech, rate):
    """One bool per 10 ms frame: the clean speech's energy in it is non-zero and
    within SPEECH_FLOOR_DB of the loudest frame's (unsmoothed)."""
    e = frame_energies(clean_speech, rate)
    if len(e) == 0 or e.max() <= 0:
        return np.zeros(len(e), dtype=bool)
    return (e > 0) & (e >= e.max() * 10.0 ** (-SPEECH_FLOOR_DB / 10.0))


def labels_text(labels):
    """The labels as ASCII '0'/'1', one a frame, no line end."""
    return "".join("1" if v else "0" for v in labels)


def runs(labels):
    """(first, end) frame index pairs of the runs of True."""
    v = np.concatenate([[False], np.asarray(labels, dtype=bool), [False]]).astype(np.int8)
    d = np.diff(v)
    return list(zip(np.flatnonzero(d == 1).tolist(), np.flatnonzero(d == -1).tolist()))


def frames_of_spans(spans_s, frames):
    """One bool per 10 ms frame: its midpoint within one of spans_s (as the
    tool scores against labels)."""
    mid = (np.arange(frames) + 0.5) / FRAMES_PER_SECOND
    v = np.zeros(frames, dtype=bool)
    for a, b in spans_s:
        v |= (mid >= a) & (mid < b)
    return v


def read_audacity(path):
    """(start_s, end_s) pairs of an Audacity label track."""
    spans = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            cols = line.split("\t")
            if len(cols) >= 2 and cols[0].strip():
                spans.append((float(cols[0]), float(cols[1])))
    return spans


def audacity_labels(spans_s, name="speech"):
    """Audacity label track text from (start_s, end_s) pairs."""
    return "".join(f"{a:.6f}\t{b:.6f}\t{name}\n" for a, b in spans_s)


def active_rms(x, labels, rate):
    """RMS of x over the labelled frames (all of x when none are)."""
    e = frame_energies(x, rate)
    count, edges = frame_bounds(len(x), rate)
    if labels is None or not np.any(labels):
        n = edges[-1]
        return float(np.sqrt(e.sum() / max(1, n)))
    lens = np.diff(edges)
    return float(np.sqrt(e[labels].sum() / max(1, lens[labels].sum())))


def rms(x):
    return float(np.sqrt(np.mean(x ** 2))) if len(x) else 0.0


def to_pcm16(x):
    """float samples as int16, rounded; beyond full scale clipped."""
    return np.clip(np.rint(x * 32768.0), -32768, 32767).astype("<i2")


def write_wav(path, x, rate):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(to_pcm16(x).tobytes())


# --- noise ----------------------------------------------------------------

def _shaped(rng, samples, rate, slope, low_hz=20.0):
    """Gaussian noise whose power falls as f^-slope above low_hz, unit RMS."""
    n = max(2, samples)
    spectrum = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1.0 / rate)
    shape = np.zeros_like(f)
    keep = f >= low_hz
    shape[keep] = f[keep] ** (-slope / 2.0)
    y = np.fft.irfft(spectrum * shape, n)[:samples]
    return y / max(rms(y), 1e-12)


def _lowpassed(x, rate, hz):
    spectrum = np.fft.rfft(x)
    f = np.fft.rfftfreq(len(x), 1.0 / rate)
    spectrum[f > hz] *= (hz / f[f > hz]) ** 4
    y = np.fft.irfft(spectrum, len(x))
    return y / max(rms(y), 1e-12)


def white(rng, samples, rate):
    return rng.standard_normal(samples)


def pink(rng, samples, rate):
    return _shaped(rng, samples, rate, 1.0)


def brown(rng, samples, rate):
    return _shaped(rng, samples, rate, 2.0)


def room(rng, samples, rate):
    """Room tone: brown and pink noise rolled off above 2 to 4 kHz."""
    y = brown(rng, samples, rate) + 0.4 * pink(rng, samples, rate)
    return _lowpassed(y, rate, float(rng.uniform(2000, 4000)))


def hum(rng, samples, rate):
    """Mains hum: 50 or 60 Hz and its harmonics up to 1 kHz (odd ones
    stronger), drifting slightly, over a little white noise."""
    f0 = 50.0 if rng.random() < 0.5 else 60.0
    t = np.arange(samples) / rate
    drift = 1.0 + 0.002 * np.sin(2 * np.pi * rng.uniform(0.05, 0.3) * t + rng.uniform(0, 6.3))
    phase = 2 * np.pi * f0 * np.cumsum(drift) / rate
    y = np.zeros(samples)
    for h in range(1, int(1000 // f0) + 1):
        a = (1.0 if h % 2 else 0.4) / h ** rng.uniform(0.5, 1.2)
        y += a * np.sin(h * phase + rng.uniform(0, 2 * np.pi))
    y /= max(rms(y), 1e-12)
    return y + 0.01 * rng.standard_normal(samples)


_NOTE = 440.0 * 2.0 ** ((np.arange(36, 84) - 69) / 12.0)  # C2 to B5


def synth(rng, samples, rate):
    """Synthesised music: notes of a few harmonics with plucked or held
    envelopes, chords and a melody on a random tempo."""
    y = np.zeros(samples)
    beat = int(rate * rng.uniform(0.18, 0.5))
    pos = 0
    root = int(rng.integers(0, 12))
    scale = np.array([0, 2, 4, 5, 7, 9, 11])
    while pos < samples:
        length = beat * int(rng.integers(1, 5))
        chord = root + scale[(int(rng.integers(0, 7)) + np.array([0, 2, 4])) % 7]
        notes = [12 + c for c in chord] + [24 + int(rng.choice(scale)) + root]
        plucked = rng.random() < 0.6
        for k, note in enumerate(notes):
            f = _NOTE[min(len(_NOTE) - 1, note)]
            n = min(length + beat, samples - pos)
            t = np.arange(n) / rate
            if plucked:
                env = np.exp(-t * rng.uniform(3, 9))
            else:
                env = np.minimum(1.0, t / 0.03) * np.minimum(1.0, (n - np.arange(n)) / (0.05 * rate))
            tone = np.zeros(n)
            for h in range(1, 7):
                if f * h < rate / 2 - 200:
                    tone += np.sin(2 * np.pi * f * h * t + rng.uniform(0, 6.3)) / h ** 1.3
            y[pos:pos + n] += (0.6 if k < 3 else 0.9) * env * tone
        pos += length
    y /= max(rms(y), 1e-12)
    return y + 0.003 * rng.standard_normal(samples)


def babble(rng, samples, rate, prompts, talkers=None):
    """Several talkers at once, each a run of prompts without pauses (from
    prompts, the caller's split), mixed at random levels: a crowd, not a
    voice to follow (non-speech)."""
    talkers = talkers or int(rng.integers(5, 9))
    n8 = samples_for_frames(samples * FRAMES_PER_SECOND // rate + 1, PROMPT_RATE)
    mix = np.zeros(n8)
    for _ in range(talkers):
        parts, have = [], 0
        while have < n8 + PROMPT_RATE:
            x = load_prompt(prompts[rng.integers(len(prompts))])
            x = x / max(rms(x), 1e-9)
            parts.append(x)
            have += len(x)
        run = np.concatenate(parts)
        off = int(rng.integers(0, len(run) - n8 + 1))
        mix += db_to_gain(rng.uniform(-6, 0)) * run[off:off + n8]
    y = fit_length(resample(mix, PROMPT_RATE, rate), samples)
    return y / max(rms(y), 1e-12)


def _burst(rng, kind, n, rate, prompts):
    """One event of n samples, unit RMS, faded in and out."""
    if kind == "click":  # a key or a tap: a few ms of high-passed noise
        x = np.diff(rng.standard_normal(n + 1)) * np.exp(-np.arange(n) / (0.002 * rate))
    elif kind == "thump":  # a door or a knock: low noise, fast decay
        x = _lowpassed(rng.standard_normal(n), rate, float(rng.uniform(150, 500)))
        x *= np.exp(-np.arange(n) / (float(rng.uniform(0.03, 0.15)) * rate))
    elif kind == "babble":
        x = babble(rng, n, rate, prompts)
    else:
        x = noise(kind, rng, n, rate, prompts)
    fade = max(1, min(n // 4, int(rate * float(rng.uniform(0.002, 0.05)))))
    ramp = np.linspace(0.0, 1.0, fade)
    x[:fade] *= ramp
    x[n - fade:] *= ramp[::-1]
    return x / max(rms(x), 1e-12)


BURSTS = ("click", "thump", "white", "pink", "brown", "synth", "babble")
_BURST_S = {"click": (0.005, 0.03), "thump": (0.1, 0.5)}


def events(rng, samples, rate, prompts, per_s=0.4, kinds=BURSTS):
    """Noises that come and go: events of kinds (clicks and thumps short,
    the others 0.2 to 2.5 s) starting at random, per_s a second on average,
    each at its own level (within 12 dB); unit RMS over the events."""
    y = np.zeros(samples)
    count = int(rng.poisson(per_s * samples / rate)) + 1
    for _ in range(count):
        kind = str(kinds[rng.integers(len(kinds))])
        lo, hi = _BURST_S.get(kind, (0.2, 2.5))
        n = min(samples, max(8, int(float(rng.uniform(lo, hi)) * rate)))
        at = int(rng.integers(0, samples - n + 1))
        y[at:at + n] += db_to_gain(float(rng.uniform(-12, 0))) * _burst(rng, kind, n, rate, prompts)
    on = np.abs(y) > 0
    return y / max(float(np.sqrt(np.mean(y[on] ** 2))) if on.any() else 0.0, 1e-12)


def noise(kind, rng, samples, rate, prompts=None):
    """samples of noise kind (NOISES) at rate, unit RMS (events: over the
    events)."""
    if kind == "babble":
        return babble(rng, samples, rate, prompts)
    if kind == "events":
        return events(rng, samples, rate, prompts)
    return {"white": white, "pink": pink, "brown": brown, "hum": hum, "room": room,
            "synth": synth}[kind](rng, samples, rate)


# --- speech ---------------------------------------------------------------

@dataclass
class SpeechTrack:
    """Prompts laid end to end with gaps, at PROMPT_RATE: x the samples,
    placed (prompt, start sample, level dB) of each."""
    x: np.ndarray
    placed: list


def speech_track(rng, prompts, samples8, gap_s=(0.1, 2.0), lead_s=(0.1, 2.0),
                 level_db=(-6.0, 6.0), speakers=None, turn=(1, 1), long_gap=(0.0, 0.0, 0.0)):
    """About samples8 samples at PROMPT_RATE of prompts laid end to end: a
    lead-in silence of lead_s, then prompts each at its own level within
    level_db (relative to the others) with silences of gap_s (log-uniform)
    between them, ending with a silence. The prompts' own pauses are kept as
    recorded (near digital silence).

    speakers: lists of prompts taking turns (a dialogue) instead of prompts;
    a turn is turn[0] to turn[1] prompts of one, its gaps gap_s, the gaps
    between turns long_gap[1:] (or gap_s). long_gap (share, lo_s, hi_s): that
    share of the gaps are long pauses of lo_s to hi_s instead."""
    def draw(lo_hi):
        return float(np.exp(rng.uniform(np.log(lo_hi[0]), np.log(lo_hi[1]))))

    x = np.zeros(samples8)
    placed = []
    pos = int(draw(lead_s) * PROMPT_RATE)
    who, left = 0, int(rng.integers(turn[0], turn[1] + 1))
    while True:
        pool = prompts if speakers is None else speakers[who]
        room = samples8 - PROMPT_RATE // 10 - pos
        p = pool[rng.integers(len(pool))]
        if p.samples > room:
            # Near the end: one of the prompts that still fit, if any.
            fits = [q for q in pool if q.samples <= room]
            if not fits or (placed and rng.random() < 0.5):
                break
            p = fits[rng.integers(len(fits))]
        level = float(rng.uniform(*level_db))
        x[pos:pos + p.samples] = db_to_gain(level) * load_prompt(p)
        placed.append((p, pos, level))
        gap = draw(gap_s)
        left -= 1
        if speakers is not None and left == 0:
            who = (who + 1) % len(speakers)
            left = int(rng.integers(turn[0], turn[1] + 1))
            if long_gap[1] > 0:
                gap = draw(long_gap[1:])
        elif long_gap[0] > 0 and rng.random() < long_gap[0]:
            gap = draw(long_gap[1:])
        pos += p.samples + int(gap * PROMPT_RATE)
    return SpeechTrack(x, placed)


def spans_of(track8, labels, rate):
    """Utterance spans in seconds: each placed prompt's first to last speech
    frame (merged where they touch), from the clip's frame labels at rate."""
    count, edges = frame_bounds(int(round(len(track8.x) * rate / PROMPT_RATE)), rate)
    spans = []
    for p, start, _ in track8.placed:
        a = start / PROMPT_RATE
        b = (start + p.samples) / PROMPT_RATE
        ka = int(a * FRAMES_PER_SECOND)
        kb = min(len(labels), int(np.ceil(b * FRAMES_PER_SECOND)))
        on = np.flatnonzero(labels[ka:kb])
        if len(on) == 0:
            continue
        s, e = (ka + on[0]) / FRAMES_PER_SECOND, (ka + on[-1] + 1) / FRAMES_PER_SECOND
        if spans and s <= spans[-1][1]:
            spans[-1] = (spans[-1][0], max(spans[-1][1], e))
        else:
            spans.append((s, e))
    return spans


# --- clips ----------------------------------------------------------------

@dataclass
class Clip:
    """A mixture at rate: x (after gain), labels (bool per 10 ms frame),
    spans (utterances, seconds), kind ("speech+music+pink", "hum", ...),
    snr_db (None without speech and background), gain_db (relative to
    NOMINAL_DB), clipped (samples beyond full scale)."""
    x: np.ndarray
    rate: int
    labels: np.ndarray
    spans: list
    kind: str
    snr_db: object
    gain_db: float
    clipped: int


def mix(rng, rate, seconds, speech=None, background=(), snr_db=None, gain_db=0.0,
        allow_clipping=False, changes=()):
    """A clip of seconds at rate (rounded to whole 10 ms frames).

    speech: a SpeechTrack at PROMPT_RATE, or None. background: (name, samples
    at rate, relative dB) parts, summed at their relative levels and set
    snr_db under the active speech (or to NOMINAL_DB without speech). changes:
    (start_s, end_s, dB) steps of the background's level. The sum is set to
    NOMINAL_DB and gain_db applied; unless allow_clipping, the gain is lowered
    so that the peak stays under full scale (the gain recorded is the one used)."""
    frames = int(round(seconds * FRAMES_PER_SECOND))
    n = samples_for_frames(frames, rate)
    kinds = []
    if speech is not None:
        s = fit_length(resample(speech.x, PROMPT_RATE, rate), n)
        labels = frame_labels(s, rate)
        if labels.any():
            kinds.append("speech")
    else:
        s = np.zeros(n)
        labels = np.zeros(frames, dtype=bool)
    b = np.zeros(n)
    for name, part, rel_db in background:
        b += db_to_gain(rel_db) * fit_length(part, n)
        kinds.append(name)
    for a, e, db in changes:
        b[int(a * rate):int(e * rate)] *= db_to_gain(db)
    if speech is not None and labels.any():
        ref = active_rms(s, labels, rate)
        if background:
            b *= ref * db_to_gain(-snr_db) / max(rms(b), 1e-12)
        y = s + b
    else:
        ref = rms(b)
        y = b
        snr_db = None
    if ref > 0:
        y = y * db_to_gain(NOMINAL_DB) / ref
    if not background:
        snr_db = None
    peak = float(np.max(np.abs(y))) if len(y) else 0.0
    if not allow_clipping and peak * db_to_gain(gain_db) > 32767 / 32768:
        gain_db = 20.0 * np.log10(32767 / 32768 / peak) if peak > 0 else gain_db
    y = y * db_to_gain(gain_db)
    clipped = int(np.count_nonzero(np.abs(y) * 32768 > 32767.5))
    spans = spans_of(speech, labels, rate) if speech is not None else []
    return Clip(y, rate, labels, spans, "+".join(kinds) or "silence", snr_db, float(gain_db),
                clipped)


def write_clip(base, clip):
    """base.wav (16-bit mono) and base.lab ('0'/'1' a frame)."""
    write_wav(base + ".wav", clip.x, clip.rate)
    with open(base + ".lab", "w", encoding="ascii") as f:
        f.write(labels_text(clip.labels))


if __name__ == "__main__":
    # What the installed packages hold, by split.
    try:
        with Material() as m:
            print(m.summary())
    except MissingMaterial as e:
        raise SystemExit(f"error: {e}")
