#!/usr/bin/python3
"""Builds the speech model's training mixtures from the train split of the
recorded material (corpus.py): speech prompts with natural gaps, over music
and noise, music and noise alone, at gains over +-30 dB and every supported
rate, each with its frame labels.

  scripts/model/make_training_set.py --out DIR [--smoke] [--seed N]
                                     [--hours H] [--jobs N]

Writes DIR/NNNNN.wav (16-bit mono at the clip's rate), DIR/NNNNN.lab (one
ASCII '0' or '1' per 10 ms frame, no line end: speech where the clean speech
track's energy is within 35 dB of the clip's loudest frame, unsmoothed; not
an Audacity label file, unlike the tool's .lab) and DIR/index.csv
(file,rate,kind,snr_db,gain_db). The kinds (shares of the clips):
  speech+NOISE[+NOISE] 35 %, speech+music 25 %, speech+music+NOISE 3 %:
        speech over a background at an SNR of -5 to 30 dB (snr_db: the RMS of
        the speech frames against the whole background's);
  speech[+floor] 10 %: speech alone, its gaps digital silence or a floor
        (white or pink noise) 45 to 80 dB under it;
  music[+NOISE] 12 %, NOISE[+NOISE] 12 %: no speech;
  floor 3 % (near silence): white or pink noise at -90 to -60 dBFS.
NOISE is white, pink, brown, hum, room (tone), babble (5 to 8 talkers of
other prompts), synth (synthesised notes and chords) or events (clicks,
thumps and bursts of the others that come and go). The prompts of a clip are of one
language (80 %) or several, each within +-6 dB of the others, with pauses of
0.1 to 2 s; 15 % of the clips' backgrounds step up or down by 6 to 18 dB
for a stretch. Each clip is set to an active-speech (or background) RMS of
-26 dBFS, then to a gain of -30 to +30 dB (gain_db, relative to -26 dBFS;
the silence clips' gain_db sets their floor, -64 to -34): when that would
clip, the gain is lowered to just below full scale, except in 5 % of the
clips, which clip. Rates cycle through the nine supported ones. The default
is about 2 hours of audio (some 380 clips of 8 to 30 s); --smoke makes 4
clips of 3 s. The same seed gives byte-identical files.
"""
import argparse
import multiprocessing
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402

KINDS = (("speech+noise", 0.35), ("speech+music", 0.25), ("speech", 0.10),
         ("music", 0.12), ("noise", 0.12), ("silence", 0.03), ("speech+music+noise", 0.03))
NOISE_KINDS = corpus.NOISES
CLIP_S = (8.0, 30.0)
SMOKE_CLIP_S = 3.0

_material = None


def _noises(rng, rate, n, train_prompts, count):
    names = rng.choice(NOISE_KINDS, size=count, replace=False)
    return [(str(k), corpus.noise(str(k), rng, n, rate, train_prompts),
             0.0 if i == 0 else float(rng.uniform(-15, 0))) for i, k in enumerate(names)]


def make_clip(seed, index, seconds, smoke):
    """Clip index of the set: everything drawn from its own generator."""
    m = _material
    rng = np.random.default_rng([seed, index])
    rate = corpus.RATES[index % len(corpus.RATES)]
    if smoke:
        kind = ("speech+noise", "music", "speech+music", "noise")[index % 4]
    else:
        names, weights = zip(*KINDS)
        kind = names[int(rng.choice(len(names), p=np.array(weights) / sum(weights)))]
    n = corpus.samples_for_frames(int(round(seconds * 100)), rate)
    prompts = m.prompts_of("train")
    speech = None
    if kind.startswith("speech"):
        langs = corpus.LANGUAGES
        if rng.random() < 0.8:
            langs = (corpus.LANGUAGES[int(rng.integers(len(corpus.LANGUAGES)))],)
        lead = (0.1, 0.5) if smoke else (0.1, 2.0)
        speech = corpus.speech_track(rng, m.prompts_of("train", langs),
                                     corpus.samples_for_frames(int(round(seconds * 100)),
                                                               corpus.PROMPT_RATE),
                                     lead_s=lead)
    background, snr = [], None
    if kind in ("speech+music", "speech+music+noise", "music"):
        background.append(("music", corpus.music_excerpt(rng, m.tracks_of("train"), rate, n), 0.0))
        if kind == "music" and rng.random() < 0.3:
            background += [(k, x, float(rng.uniform(-30, -10)))
                           for k, x, _ in _noises(rng, rate, n, prompts, 1)]
    if kind in ("speech+noise", "speech+music+noise", "noise"):
        count = 1 if rng.random() < 0.7 else 2
        extra = _noises(rng, rate, n, prompts, count)
        if kind == "speech+music+noise":
            extra = [(k, x, float(rng.uniform(-15, 0))) for k, x, _ in extra]
        background += extra
    if kind.startswith("speech+"):
        snr = float(rng.uniform(-5, 30))
    elif kind == "speech":
        if rng.random() < 2 / 3:
            floor = "white" if rng.random() < 0.5 else "pink"
            background.append(("floor", corpus.noise(floor, rng, n, rate), 0.0))
            snr = float(rng.uniform(45, 80))
    elif kind == "silence":
        floor = "white" if rng.random() < 0.5 else "pink"
        background.append(("floor", corpus.noise(floor, rng, n, rate), 0.0))
    changes = []
    if background and rng.random() < 0.15:
        a = float(rng.uniform(0, seconds * 0.7))
        changes.append((a, a + float(rng.uniform(1, seconds * 0.5)),
                        float(rng.choice([-1, 1]) * rng.uniform(6, 18))))
    if kind == "silence":
        gain = float(rng.uniform(-90, -60)) - corpus.NOMINAL_DB
        clipping = False
    else:
        gain = float(rng.uniform(-30, 30))
        clipping = bool(rng.random() < 0.05)
    clip = corpus.mix(rng, rate, seconds, speech=speech, background=background, snr_db=snr,
                      gain_db=gain, allow_clipping=clipping, changes=changes)
    return clip


def _build(job):
    out, seed, index, seconds, smoke = job
    clip = make_clip(seed, index, seconds, smoke)
    name = f"{index:05d}"
    corpus.write_clip(os.path.join(out, name), clip)
    snr = "" if clip.snr_db is None else f"{clip.snr_db:.1f}"
    return (f"{name}.wav,{clip.rate},{clip.kind},{snr},{clip.gain_db:.2f}\n",
            len(clip.x) / clip.rate, int(clip.labels.sum()), len(clip.labels))


def durations(seed, hours, smoke):
    """The clips' lengths in seconds, drawn until they add up to hours."""
    if smoke:
        return [SMOKE_CLIP_S] * 4
    rng = np.random.default_rng([seed, 1 << 30])
    out, total = [], 0.0
    while total < hours * 3600:
        s = round(float(rng.uniform(*CLIP_S)), 2)
        out.append(s)
        total += s
    return out


def run_jobs(jobs, worker, processes):
    """worker over jobs in order, in processes forked after the material is
    loaded (so each sees it)."""
    if processes <= 1 or len(jobs) <= 1:
        return [worker(j) for j in jobs]
    with multiprocessing.get_context("fork").Pool(processes) as pool:
        return pool.map(worker, jobs, chunksize=1)


def load_material():
    global _material
    try:
        _material = corpus.Material()
    except corpus.MissingMaterial as e:
        sys.exit(f"error: {e}")
    return _material


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--out", required=True)
    ap.add_argument("--smoke", action="store_true", help="4 clips of 3 s")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--hours", type=float, default=2.0)
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    material = load_material()
    try:
        lengths = durations(a.seed, a.hours, a.smoke)
        jobs = [(a.out, a.seed, i, s, a.smoke) for i, s in enumerate(lengths)]
        rows = run_jobs(jobs, _build, a.jobs)
    finally:
        material.close()
    with open(os.path.join(a.out, "index.csv"), "w", encoding="ascii") as f:
        f.write("file,rate,kind,snr_db,gain_db\n")
        f.writelines(r[0] for r in rows)
    seconds = sum(r[1] for r in rows)
    speech = sum(r[2] for r in rows) / max(1, sum(r[3] for r in rows))
    print(f"training set: {len(rows)} clips in {a.out}, {seconds / 3600:.2f} h, "
          f"{100 * speech:.1f} % speech frames")


if __name__ == "__main__":
    main()
