"""What a user gets without options, py-webrtcvad's aggressiveness modes, and
explicit settings winning over the automatic choice, 0 included: against
velmora-vad on espeak-ng/sox recordings."""

import wave

import numpy as np
import pytest

import velmora_vad as vv
from conftest import read_wav, sox
from test_keywords import clib  # noqa: F401 - the fixture
from test_tool_equality import (DEFAULT_RULES, NO_RULES, block_runs, tool_args,
                                tool_segments, tool_stdin_segments)

RATE = 16000


@pytest.fixture(scope="module")
def noisy_lead(recordings):
    """2 s of pink noise, then the recording (whose own pauses are in noise)."""
    folder = recordings.folder
    path = folder / "noisy-lead.wav"
    if not path.exists():
        noise = folder / "lead-noise.wav"
        sox("-n", "-r", RATE, "-c", 1, "-b", 16, noise, "synth", 2, "pinknoise", "vol", 0.01)
        sox(noise, recordings.mono(RATE), path)
    return path


def webrtc_frames(vad, audio, ms=30):
    """py-webrtcvad's loop: is_speech on each whole frame of ms."""
    n = RATE * ms // 1000
    return np.array([vad.is_speech(audio[i:i + n].tobytes(), RATE)
                     for i in range(0, len(audio) - n + 1, n)])


def test_defaults_call_no_voice_in_the_leading_noise(noisy_lead):
    audio = read_wav(noisy_lead)
    lead = RATE * 2 // (RATE * 30 // 1000)  # whole 30 ms frames in the 2 s of noise
    fixed = webrtc_frames(vv.Vad(RATE, auto=False), audio)
    assert fixed[:lead].mean() > 0.5  # the device's settings call the noise voice
    for vad in (vv.Vad(RATE), vv.Vad(3), vv.Vad()):
        frames = webrtc_frames(vad, audio)
        assert frames[:lead].mean() < 0.05, vad
        assert frames[lead:].any()
    # The first segment no longer starts at the first sample.
    assert vv.speech_timestamps(audio, RATE)[0]["start"] > RATE // 2
    assert vv.speech_timestamps(audio, RATE, auto=False)[0]["start"] == 0


@pytest.mark.parametrize("mode", range(4))
def test_mode_is_its_margins_over_the_automatic_choice(tool, clib, recordings, mode):  # noqa: F811
    """Vad(mode) decides as velmora-vad --auto with the preset's margins as
    offsets, on a stream of 20 ms blocks."""
    path = recordings.mono(RATE)
    audio = read_wav(path)
    m = clib.margins(mode)
    block = RATE // 50
    for vad in (vv.Vad(mode), vv.Vad(RATE, mode=mode)):
        decisions = [vad.is_speech(audio[at:at + block], RATE)
                     for at in range(0, len(audio), block)]
        # No segment rules on the tool's side: the runs of voice blocks.
        expected = tool_stdin_segments(tool, path, RATE, [
            "--auto", *tool_args(tool, NO_RULES), "--attenuation-offset", str(m.attenuation_db),
            "--threshold-offset", f"{m.threshold_db:g}", "--hangover-offset",
            f"{m.hangover_ms:g}"])
        assert block_runs(decisions, block, len(audio)) == expected, vad
    # The tool's --mode is the same preset.
    assert tool_stdin_segments(tool, path, RATE, ["--mode", str(mode),
                                                  *tool_args(tool, NO_RULES)]) == expected
    # set_mode on a Vad made without one decides the same.
    vad = vv.Vad(RATE)
    vad.set_mode(mode)
    assert vad.mode == mode
    again = [vad.process(audio[at:at + block]) for at in range(0, len(audio), block)]
    assert block_runs(again, block, len(audio)) == expected


def test_higher_modes_call_less_voice(noisy_lead):
    # The modes' margins move the level path; the speech model, which they
    # do not move, is off here.
    audio = read_wav(noisy_lead)
    voice = [webrtc_frames(vv.Vad(mode, speech_model=False), audio).sum() for mode in range(4)]
    assert voice == sorted(voice, reverse=True) and voice[0] > voice[3], voice


@pytest.fixture(scope="module")
def voiced_bursts(recordings):
    """Periodic, syllable-modulated bursts (what the level gate
    takes for speech) with an 80 ms gap and a 50 ms burst between pauses, in
    faint noise: where each segment rule changes the segments."""
    path = recordings.folder / "voiced-bursts.wav"
    if not path.exists():
        rng = np.random.default_rng(5)

        def burst(ms):
            t = np.arange(RATE * ms // 1000) / RATE
            tone = sum(np.sin(2 * np.pi * 150 * k * t) / k for k in range(1, 12))
            return 6000 * tone * (0.6 + 0.4 * np.sin(2 * np.pi * 4 * t))

        def pause(ms):
            return np.zeros(RATE * ms // 1000)

        x = np.concatenate([pause(1500), burst(400), pause(80), burst(400), pause(800),
                            burst(50), pause(800), burst(500), pause(1000)])
        x = np.clip(x + rng.normal(0, 30, len(x)), -32768, 32767).astype("<i2")
        with wave.open(str(path), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(x.tobytes())
    return path


# Each setting the automatic settings choose, given as 0: (the zeros, other
# settings of the case, a check on a Vad after the audio that shows the zero
# kept where the segments need not change).
EXPLICIT_ZERO = [
    ("attenuation", dict(attenuation=0), {}, lambda v: v.attenuation == 0),
    ("threshold_db", dict(threshold_db=0), {},
     lambda v: v.threshold_db == 0 and (v.frames["threshold_db"] == 0).all()),
    ("hangover", dict(hangover=0), {}, lambda v: v.hangover == 0
     and (v.frames["hangover"] == 0).all()),
    ("min_speech_ms", dict(min_speech_ms=0), {}, None),
    ("min_silence_ms", dict(min_silence_ms=0), dict(hangover=0), None),
    ("pad_ms", dict(pad_ms=0), {}, None),
    ("every rule", dict(min_speech_ms=0, min_silence_ms=0, pad_ms=0), {}, None),
]


@pytest.mark.parametrize("zeros, others, check", [c[1:] for c in EXPLICIT_ZERO],
                         ids=[c[0] for c in EXPLICIT_ZERO])
def test_explicit_zero_wins_over_the_automatic_choice(tool, voiced_bursts, zeros, others,
                                                      check):
    audio = read_wav(voiced_bursts)
    # The bursts are what the level gate takes for speech: its path alone.
    others = {**others, "speech_model": False}
    given = {**others, **zeros}
    if check is None:
        # The zero changes the segments.
        assert vv.speech_timestamps(audio, RATE, **given) != vv.speech_timestamps(
            audio, RATE, **others)
    else:
        chosen, kept = vv.Vad(RATE, **others), vv.Vad(RATE, **given)
        chosen.process(audio)
        kept.process(audio)
        assert not check(chosen), "the automatic choice is 0 already: nothing shown"
        assert check(kept)
    # The same as velmora-vad --auto with the same settings and rules.
    expected = tool_segments(tool, voiced_bursts, RATE,
                             ["--auto", *tool_args(tool, {**DEFAULT_RULES, **given})])
    assert vv.speech_timestamps(audio, RATE, **given) == expected
    assert expected
