#!/usr/bin/python3
"""Builds the development sets from the dev split of the recorded material
(corpus.py; nothing of it is in the training mixtures), at 8000, 16000 and
48000 Hz:

  read/         English prompts read one after another (pauses of 0.3 to
                3 s), 12 conditions: clean, quiet (20 dB lower), white, pink
                and mains hum at 20, 10 and 5 dB SNR, brown noise at 10 dB;
  music/        a dialogue of two voices of the other languages (turns of 1
                to 3 prompts) over the dev music tracks, 7 conditions: music
                at 20, 10, 5 and 0 dB SNR, at 10 dB with pink noise, at 10 dB
                stepping 10 dB louder for a stretch, and at 10 dB after 8 s
                of music alone;
  spontaneous/  prompts of all five languages in quick succession (gaps of
                0.05 to 0.8 s, now and then a pause of 1.5 to 4 s), their
                levels 18 dB apart, over noises that come and go: 6
                conditions (room tone; events over room tone; babble; a cafe
                of babble, synthesised music and events; street rumble with
                events; hum whose level steps);
  far/          no speech: 4 stretches of dev music, synthesised music,
                white, pink, brown, hum, room tone, babble and events, for
                the false alarms far from speech.

  scripts/model/make_devsets.py [--out DIR] [--smoke] [--seed N] [--jobs N]

Each condition of the first three sets has 3 files (NAME-1 to NAME-3: other
prompts, pauses, music and level), far/ one of each.

DIR (default build/devsets) gets SET/NAME_RATE.wav (16-bit mono), beside it
two Audacity label tracks the tool's --reference reads: SET/NAME_RATE.txt,
the utterances (each prompt from its first to its last speech frame), and
SET/frames/NAME_RATE.txt, the runs of 10 ms frames whose energy in the clean
speech track is within 35 dB of the clip's loudest; and SET/index.csv
(file,rate,kind,snr_db,gain_db, as the training set's). Score with
velmora-vad --reference-dir DIR/SET (or DIR/SET/frames) --score-from 1, or
scripts/measure/measure-devsets.sh. The files' speech and music are the same
at each rate (the noise is drawn anew). --smoke makes one short file per set
at 8 and 16 kHz. The same seed gives byte-identical files.
"""
import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402
import make_training_set as mts  # noqa: E402

RATES = (8000, 16000, 48000)
SMOKE_RATES = (8000, 16000)
SMOKE_S = 4.0

# name, background [(noise, relative dB)], SNR dB, speech level offset dB
READ = (
    ("clean", [], None, 0), ("quiet", [], None, -20),
    ("white20", [("white", 0)], 20, 0), ("white10", [("white", 0)], 10, 0),
    ("white5", [("white", 0)], 5, 0),
    ("pink20", [("pink", 0)], 20, 0), ("pink10", [("pink", 0)], 10, 0),
    ("pink5", [("pink", 0)], 5, 0),
    ("hum20", [("hum", 0)], 20, 0), ("hum10", [("hum", 0)], 10, 0), ("hum5", [("hum", 0)], 5, 0),
    ("brown10", [("brown", 0)], 10, 0),
)
# name, background, SNR dB, background steps (start share, end share, dB), music lead-in s
MUSIC = (
    ("music20", [("music", 0)], 20, (), 0), ("music10", [("music", 0)], 10, (), 0),
    ("music5", [("music", 0)], 5, (), 0), ("music0", [("music", 0)], 0, (), 0),
    ("musicpink", [("music", 0), ("pink", -10)], 10, (), 0),
    ("musicstep", [("music", 0)], 10, ((0.4, 0.7, 10),), 0),
    ("musicintro", [("music", 0)], 10, (), 8.0),
)
SPONTANEOUS = (
    ("room", [("room", 0)], 40, ()),
    ("events", [("room", -25), ("events", 0)], 10, ()),
    ("babble", [("babble", 0)], 10, ()),
    ("cafe", [("babble", 0), ("synth", -4), ("events", -3)], 10, ()),
    ("street", [("brown", 0), ("events", 3)], 5, ((0.3, 0.5, 8),)),
    ("humstep", [("hum", 0)], 15, ((0.5, 0.8, -12),)),
)
FAR = ("music1", "music2", "music3", "music4", "synth", "white", "pink", "brown", "hum", "room",
       "babble", "events")
LEVELS = (6, 0, -6)  # gain dB, cycling over the files of a set
TAKES = 3  # files of each condition but far's, each drawn anew


def _background(rng, parts, rate, n, seconds, plan, prompts):
    out = []
    for name, rel in parts:
        if name == "music":
            x = corpus.load_music_plan(plan, rate, n)
        else:
            x = corpus.noise(name, rng, n, rate, prompts)
        out.append((name, x, float(rel)))
    return out


def make_file(job):
    """One file of a set at every rate; returns its index rows."""
    out, seed, set_no, cond_no, take, smoke = job
    m = mts._material
    set_name = ("read", "music", "spontaneous", "far")[set_no]
    rates = SMOKE_RATES if smoke else RATES
    plan_rng = np.random.default_rng([seed, set_no, cond_no, take])
    dev = m.prompts_of("dev")
    tracks = m.tracks_of("dev")
    gain = LEVELS[(cond_no + take) % len(LEVELS)]
    speech, changes, plan, snr = None, [], None, None
    if set_name == "read":
        name, parts, snr, offset = READ[cond_no]
        seconds = SMOKE_S if smoke else 30.0
        gain += offset
        speech = corpus.speech_track(plan_rng, m.prompts_of("dev", ("en",)),
                                     int(seconds * corpus.PROMPT_RATE), gap_s=(0.3, 3.0),
                                     lead_s=(1.0, 2.4), level_db=(-3, 3))
    elif set_name == "music":
        name, parts, snr, steps, intro = MUSIC[cond_no]
        seconds = SMOKE_S if smoke else 30.0 + intro
        others = [lang for lang in corpus.LANGUAGES if lang != "en"]
        pair = plan_rng.choice(len(others), size=2, replace=False)
        speech = corpus.speech_track(plan_rng, None, int(seconds * corpus.PROMPT_RATE),
                                     gap_s=(0.1, 0.4), lead_s=(1.5 + intro, 3.0 + intro),
                                     level_db=(-4, 4),
                                     speakers=[m.prompts_of("dev", (others[i],)) for i in pair],
                                     turn=(1, 3), long_gap=(0.0, 0.3, 2.0))
        changes = [(a * seconds, b * seconds, db) for a, b, db in steps]
        plan = corpus.music_plan(plan_rng, tracks, seconds)
    elif set_name == "spontaneous":
        name, parts, snr, steps = SPONTANEOUS[cond_no]
        seconds = SMOKE_S if smoke else 40.0
        speech = corpus.speech_track(plan_rng, dev, int(seconds * corpus.PROMPT_RATE),
                                     gap_s=(0.05, 0.8), lead_s=(1.2, 2.5), level_db=(-12, 6),
                                     long_gap=(0.15, 1.5, 4.0))
        changes = [(a * seconds, b * seconds, db) for a, b, db in steps]
    else:
        name = FAR[cond_no]
        seconds = SMOKE_S if smoke else 20.0
        if name.startswith("music"):
            # Each from its own dev track where there are enough.
            t = tracks[(cond_no * 3) % len(tracks)]
            plan = corpus.music_plan(plan_rng, [t], seconds)
            parts = [("music", 0)]
        else:
            parts = [(name, 0)]
    rows = []
    for rate in rates:
        rng = np.random.default_rng([seed, set_no, cond_no, take, rate])
        n = corpus.samples_for_frames(int(round(seconds * 100)), rate)
        background = _background(rng, parts, rate, n, seconds, plan, dev)
        clip = corpus.mix(rng, rate, seconds, speech=speech, background=background, snr_db=snr,
                          gain_db=float(gain), changes=changes)
        base = f"{name}-{take + 1}_{rate}" if set_name != "far" else f"{name}_{rate}"
        d = os.path.join(out, set_name)
        corpus.write_wav(os.path.join(d, base + ".wav"), clip.x, rate)
        with open(os.path.join(d, base + ".txt"), "w", encoding="ascii") as f:
            f.write(corpus.audacity_labels(clip.spans))
        runs = [(a / corpus.FRAMES_PER_SECOND, b / corpus.FRAMES_PER_SECOND)
                for a, b in corpus.runs(clip.labels)]
        with open(os.path.join(d, "frames", base + ".txt"), "w", encoding="ascii") as f:
            f.write(corpus.audacity_labels(runs))
        s = "" if clip.snr_db is None else f"{clip.snr_db:.1f}"
        rows.append((set_no, f"{base}.wav,{rate},{clip.kind},{s},{clip.gain_db:.2f}\n",
                     len(clip.x) / rate))
    return rows


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--out", default="build/devsets")
    ap.add_argument("--smoke", action="store_true", help="one 4 s file per set at 8 and 16 kHz")
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    a = ap.parse_args()
    sets = ("read", "music", "spontaneous", "far")
    for s in sets:
        os.makedirs(os.path.join(a.out, s, "frames"), exist_ok=True)
    counts = (len(READ), len(MUSIC), len(SPONTANEOUS), len(FAR))
    jobs = [(a.out, a.seed, k, c, t, a.smoke) for k in range(len(sets))
            for c in range(1 if a.smoke else counts[k])
            for t in range(1 if a.smoke or sets[k] == "far" else TAKES)]
    material = mts.load_material()
    try:
        results = mts.run_jobs(jobs, make_file, a.jobs)
    finally:
        material.close()
    for k, s in enumerate(sets):
        rows = [r for res in results for r in res if r[0] == k]
        with open(os.path.join(a.out, s, "index.csv"), "w", encoding="ascii") as f:
            f.write("file,rate,kind,snr_db,gain_db\n")
            f.writelines(r[1] for r in rows)
        print(f"{s}: {len(rows)} files, {sum(r[2] for r in rows) / 60:.1f} min")


if __name__ == "__main__":
    main()
