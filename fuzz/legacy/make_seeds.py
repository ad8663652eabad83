#!/usr/bin/env python3
"""Writes the seed corpus fuzz/legacy/corpus/ for velmora_vad_fuzz.

Each seed is a short program in the harness's input encoding (see
harness.h and Harness::step in harness.cpp): typical client sessions of both function families,
every rate, two-channel and overlapping buffers, and the edge values of the
arguments and exported variables. Run it again after changing the encoding.
"""
import os
import struct
import sys

# Opcodes of Harness::step.
INIT, HANDLE_INIT, SET_FS, SET_MODE, SET_HANG, SET_THR = 0, 1, 2, 3, 4, 5
MONO, TWO, OVERLAP, FRAME, CONFIG_ALL, CONFIG_ONE, EXE, WRITE = 6, 7, 8, 9, 10, 11, 12, 14

RATES = [8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000]


def i32(v):  # any_int / any_length: raw 32-bit value
    return bytes([3]) + struct.pack("<i", v)


def rate(fs):  # any_rate: a supported rate by index, anything else raw
    if fs in RATES:
        return bytes([0, RATES.index(fs)])
    return bytes([3]) + struct.pack("<i", fs)


def f64(v):  # any_double: raw bits
    return bytes([3]) + struct.pack("<d", v)


NEGATIVE_BLOCKS = [0, -1, -2, -4096, -4097, -100000, -2147483648, -2147483647]


def block(n):  # any_block: 0..20000 directly, negative values from the table or raw
    if 0 <= n <= 20000:
        return bytes([2]) + struct.pack("<H", n)
    if n in NEGATIVE_BLOCKS:
        return bytes([3, NEGATIVE_BLOCKS.index(n)])
    return bytes([4]) + struct.pack("<I", -n)


def bursts(seed, period, loud=1, quiet=12):
    return bytes([4]) + struct.pack("<IHBB", seed, period, loud, quiet - 8)


def noise(seed, shift):
    return bytes([2]) + struct.pack("<IB", seed, shift)


def constant(v):
    return bytes([1]) + struct.pack("<h", v)


def extremes(period):
    return bytes([3, period - 1])


def zeros():
    return bytes([6])


def mono(n, signal):
    return bytes([MONO]) + block(n) + signal


def two(n, left, right=None):  # right None: equal samples in a second buffer
    if right is None:
        return bytes([TWO]) + block(n) + left + bytes([1])
    return bytes([TWO]) + block(n) + left + bytes([0]) + right


def overlap(n, offset, swap, signal):
    return bytes([OVERLAP]) + block(n) + bytes([offset - 1, swap]) + signal


def frame(energy):
    return bytes([FRAME, 3]) + f64(energy)


def config_all(fs, length, signal, mode=1):
    return bytes([CONFIG_ALL]) + rate(fs) + i32(length) + i32(mode) + i32(0) * 3 + signal


def exe(signal=None):
    return bytes([EXE, 0]) if signal is None else bytes([EXE, 1]) + signal


def set_length(length, signal):  # FrameLengthConfig, then the re-sized block
    return bytes([CONFIG_ONE, 1]) + i32(length) + signal


def write(which, value):
    return bytes([WRITE, which]) + value


def engine(fs, mode=20, hang=None, thr=None):
    out = bytes([INIT]) + bytes([SET_MODE]) + i32(mode) + bytes([SET_FS]) + rate(fs)
    if hang is not None:
        out += bytes([SET_HANG]) + i32(hang)
    if thr is not None:
        out += bytes([SET_THR]) + f64(thr)
    return out


SEEDS = {}

# The handle family as an audio client uses it.
s = bytes([HANDLE_INIT]) + config_all(16000, 640, bursts(1, 3000))
for k in range(24):
    s += set_length(640, bursts(k + 2, 1500 + 100 * k)) + exe()
SEEDS["handle_16k_session"] = s

s = bytes([HANDLE_INIT]) + config_all(48000, 3072, noise(7, 2)) + exe() + exe() + exe()
for length in (1, -1, 0, 641, -640, 70000, 32767, -32768):
    s += set_length(length, noise(length & 0xFFFF, 3)) + exe() + exe()
SEEDS["handle_lengths"] = s

s = bytes([HANDLE_INIT]) + config_all(96000, 1024, extremes(1)) + exe()
s += bytes([CONFIG_ONE, 0]) + rate(8000) + exe(extremes(3))
s += bytes([CONFIG_ONE, 3]) + i32(2) + bytes([CONFIG_ONE, 4]) + i32(1) + i32(2) + i32(3) + exe()
SEEDS["handle_rates_and_modes"] = s

# The engine family: every rate, blocks around frame and buffer sizes.
for i, fs in enumerate(RATES):
    s = engine(fs, mode=20 + i, hang=10 + i, thr=-6.0)
    for n in (1, 255, 1280, 4095, 4096, 4097, 8193, 1, 0):
        s += mono(n, bursts(n + i, 700 + 300 * i, loud=i % 4))
    SEEDS["engine_%d" % fs] = s

s = engine(44100, mode=-6) + mono(12289, extremes(2)) + mono(20000, constant(-32768))
s += mono(-1, zeros()) + mono(-2147483648, zeros())
SEEDS["engine_amplify_wrap"] = s

s = engine(32000, mode=6)
s += two(5000, bursts(3, 900)) + two(5000, bursts(4, 900), bursts(5, 400))
s += two(4097, extremes(1), extremes(2)) + overlap(3000, 1, 0, noise(9, 1))
s += overlap(4096, 3, 1, extremes(1))
SEEDS["engine_two_channels"] = s

# Direct frame decisions with edge energies.
s = bytes([INIT])
for e in (0.0, -0.0, float("nan"), float("inf"), -float("inf"), -1e300, 1e300, 2.0 ** 62,
          5e-324, -1.0, 65536.0 * 32768 * 512):
    s += frame(e)
s += bytes([SET_HANG]) + i32(-5) + frame(0.0) * 30
SEEDS["frames_edges"] = s

# Forced codes, bypass and written state.
s = engine(16000) + bytes([SET_HANG]) + i32(999) + mono(600, zeros())
s += bytes([SET_HANG]) + i32(-999) + mono(600, extremes(1))
s += bytes([SET_MODE]) + i32(0) + mono(600, noise(1, 0))
SEEDS["forced_and_bypass"] = s

s = engine(8000) + mono(1000, noise(2, 1))
s += write(22, i32(7)) + mono(0, zeros()) + mono(100, zeros())  # m_VAD_DECISION
s += write(20, i32(-3)) + mono(2000, noise(3, 2))  # m_frm_cnt
s += write(20, i32(2000000)) + mono(1000, noise(4, 2))
s += write(1, i32(0)) + mono(300, noise(5, 4))  # m_vad_frame_size
s += write(1, i32(-1)) + mono(300, noise(6, 4))
s += write(1, i32(-2147483648)) + mono(300, noise(6, 4))
s += write(25, bytes([0xFF, 0x7F])) + mono(300, noise(6, 4))  # m_counter
s += write(26, bytes([1, 2])) + mono(300, extremes(1))  # m_VAD_ENERGY
s += write(23, bytes([0]) + i32(2147483647)) + write(24, bytes([1]) + i32(-2147483648))
s += mono(300, extremes(1))
s += write(5, i32(2147483647)) + mono(300, extremes(1))  # m_gain_reducer
s += write(7, f64(1e9)) + frame(1e18) + bytes([INIT]) + frame(1e18)  # m_update_e_thrs
s += write(9, f64(float("nan"))) + mono(2000, noise(8, 0))  # m_MeanE
s += write(0, bytes([200])) + mono(100, zeros())  # m_VAD_coef1 = null
s += write(2, rate(12345)) + bytes([INIT]) + mono(500, zeros())  # m_VAD_Fs
SEEDS["direct_writes"] = s

# Filter states (multiples of 8) on both sides of the fused loop's bounds:
# value 2^25 and 2^25 + 1, step 2^20 and 2^20 + 1 (write 30's encoding:
# section, value byte, step byte), at 36 and 8 dB.
s = engine(48000, mode=36)
for section, value, step in ((0, 74, 74), (0, 76, 74), (1, 74, 76), (1, 75, 75), (0, 58, 2),
                             (0, 62, 2), (1, 6, 0)):
    s += write(30, bytes([section, value, step])) + mono(1500, bursts(section + value, 700))
s += bytes([SET_MODE]) + i32(8) + write(30, bytes([0, 74, 74])) + mono(3000, extremes(40))
SEEDS["fused_bounds"] = s


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    print("%d seeds written to %s" % (len(SEEDS), out), file=sys.stderr)


if __name__ == "__main__":
    main()
