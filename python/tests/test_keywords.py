"""The keyword list against the stub file and against the C layer: the stub's
keyword arguments and defaults are KEYWORDS', and the package's limits,
defaults and error messages are those of the library's option table
(libvelmora_vad.so.1 of the native build, read through ctypes), by name."""

import ast
import ctypes
import math

import numpy as np
import pytest

import velmora_vad as vv
from conftest import REPO, read_wav

STUB = REPO / "python" / "velmora_vad" / "__init__.pyi"
# Arguments of the calls' own shape, not settings.
CALL_ARGUMENTS = {"sample_rate", "sampling_rate", "return_seconds", "time_resolution"}


class Option(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("unit", ctypes.c_char_p), ("min", ctypes.c_double),
                ("max", ctypes.c_double), ("default_value", ctypes.c_double),
                ("integer", ctypes.c_int32), ("summary", ctypes.c_char_p),
                ("tool_min", ctypes.c_double), ("tool_max", ctypes.c_double),
                ("tool_note", ctypes.c_char_p)]


class Margins(ctypes.Structure):
    _fields_ = [("attenuation_db", ctypes.c_int32), ("threshold_db", ctypes.c_double),
                ("hangover_ms", ctypes.c_double)]


class Library:
    """The C layer itself, as a C program sees it."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(str(path))
        self.lib.velmora_vad_option.restype = ctypes.POINTER(Option)
        self.lib.velmora_vad_option.argtypes = [ctypes.c_char_p]
        self.lib.velmora_vad_strerror.restype = ctypes.c_char_p
        self.lib.velmora_vad_number_text.argtypes = [ctypes.c_double, ctypes.c_char_p,
                                                     ctypes.c_size_t]
        self.lib.velmora_vad_option_range_text.argtypes = [ctypes.POINTER(Option),
                                                           ctypes.c_char_p, ctypes.c_size_t]
        self.lib.velmora_vad_mode_margins.argtypes = [ctypes.c_int, ctypes.POINTER(Margins)]

    def option(self, name):
        p = self.lib.velmora_vad_option(name.encode())
        return p.contents if p else None

    def range_text(self, name):
        buf = ctypes.create_string_buffer(128)
        self.lib.velmora_vad_option_range_text(self.lib.velmora_vad_option(name.encode()), buf,
                                               128)
        return buf.value.decode()

    def number_text(self, v):
        buf = ctypes.create_string_buffer(64)
        self.lib.velmora_vad_number_text(v, buf, 64)
        return buf.value.decode()

    def strerror(self, code):
        return self.lib.velmora_vad_strerror(code).decode()

    def margins(self, mode):
        m = Margins()
        assert self.lib.velmora_vad_mode_margins(mode, ctypes.byref(m)) == 0
        return m


@pytest.fixture(scope="module")
def clib(tool):
    return Library(tool.parents[1] / "src" / "libvelmora_vad.so.1")


def keywords(segments):
    """(name, default) of every keyword a call takes, silero-vad's names too
    (their default None: "not given")."""
    out = {}
    for name, _option, silero, _scale, _kind, segments_only, default in vv.KEYWORDS:
        if segments_only and not segments:
            continue
        out[name] = default
        if silero and silero != name:
            out[silero] = None
    return out


def stub_signatures():
    tree = ast.parse(STUB.read_text())
    found = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            found[node.name] = node.args
        elif isinstance(node, ast.ClassDef):
            for item in node.body:
                if isinstance(item, ast.FunctionDef) and item.name == "__init__":
                    found[node.name] = item.args
    return found


@pytest.mark.parametrize("name, segments", [("Vad", False), ("speech_timestamps", True),
                                            ("VADIterator", True)])
def test_stub_has_the_keyword_list(name, segments):
    args = stub_signatures()[name]
    given = {a.arg: ast.literal_eval(d) for a, d in zip(args.kwonlyargs, args.kw_defaults)}
    assert {k: v for k, v in given.items() if k not in CALL_ARGUMENTS} == keywords(segments)
    # And the calls take each of them, by the stub's name, at its default.
    call = {"Vad": lambda **kw: vv.Vad(16000, **kw),
            "speech_timestamps": lambda **kw: vv.speech_timestamps(np.zeros(800, np.int16),
                                                                   16000, **kw),
            "VADIterator": lambda **kw: vv.VADIterator(16000, **kw)}[name]
    for keyword, default in keywords(segments).items():
        call(**{keyword: default})


def test_limits_and_defaults_are_the_c_layers(clib):
    for name, option, _silero, _scale, _kind, _segments, default in vv.KEYWORDS:
        if option is None:
            continue
        row = clib.option(option)
        if row is None:
            # The speech model's rows, before the library has them.
            assert name in ("threshold", "speech_model")
            continue
        ours = vv.option(option)
        assert (ours["min"], ours["max"], ours["unit"], ours["range"]) == (
            row.min, row.max, row.unit.decode(), clib.range_text(option)), name
        if default is not None:
            assert float(default) == row.default_value, name
    assert (vv.ATTENUATION_MIN_DB, vv.ATTENUATION_MAX_DB) == (
        clib.option("attenuation_db").min, clib.option("attenuation_db").max)
    assert (vv.THRESHOLD_MIN_DB, vv.THRESHOLD_MAX_DB) == (
        clib.option("threshold_db").min, clib.option("threshold_db").max)
    assert vv.HANGOVER_MAX_FRAMES == clib.option("hangover_frames").max
    assert (vv.DEFAULT_ATTENUATION, vv.DEFAULT_HANGOVER) == (
        clib.option("attenuation_db").default_value, clib.option("hangover_frames").default_value)


def test_range_messages_are_the_c_layers(clib):
    """Just past each end of every numeric keyword's range: the message names
    the keyword, the value as the library writes numbers, and the library's
    range text."""
    checked = 0
    for name, option, silero, scale, kind, segments, _default in vv.KEYWORDS:
        row = clib.option(option) if option else None
        if row is None or kind == "bool":
            continue
        step = 1 if kind == "int" else 0.5
        for value in (row.min - step, row.max + step):
            if kind == "int":
                value = int(value)
            unit = f" {row.unit.decode()}" if row.unit else ""
            text = (f"{name} {clib.number_text(value)}{unit} is out of range "
                    f"({clib.range_text(option)})")
            calls = [lambda kw: vv.speech_timestamps(np.zeros(8, np.int16), 16000, **kw)]
            if not segments:
                calls.append(lambda kw: vv.Vad(16000, **kw))
            for call in calls:
                with pytest.raises(ValueError) as e:
                    call({name: value})
                assert str(e.value) == text
                checked += 1
    assert checked >= 10


def test_library_error_texts(clib):
    vad = vv.Vad(16000)
    vad.process(np.zeros(320, np.int16))
    with pytest.raises(ValueError) as e:
        vad.process(np.zeros((320, 2), np.int16))
    assert str(e.value) == clib.strerror(-5)
    assert vv._core.strerror(-1) == clib.strerror(-1)


def test_silero_names_mean_ours(recordings):
    audio = read_wav(recordings.mono(16000))
    ours = vv.speech_timestamps(audio, 16000, min_speech_ms=120, min_silence_ms=400,
                                pad_ms=50, max_speech_ms=1500)
    silero = vv.get_speech_timestamps(audio, vv.load_silero_vad(), sampling_rate=16000,
                                      min_speech_duration_ms=120, min_silence_duration_ms=400,
                                      speech_pad_ms=50, max_speech_duration_s=1.5)
    assert silero == ours and len(ours) >= 2
    # silero-vad's "no limit" is infinity.
    assert vv.speech_timestamps(audio, 16000, max_speech_duration_s=math.inf) == \
        vv.speech_timestamps(audio, 16000)
