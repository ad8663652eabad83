// Test material of the benchmark and the instruction-count driver: speech-like
// and noise signals generated deterministically at any rate, so that every
// run measures the same samples. Integer arithmetic only: cheap under
// emulation and the same samples on every target.
#ifndef VELMORA_BENCH_SIGNALS_H
#define VELMORA_BENCH_SIGNALS_H

#include <stdint.h>

namespace velmora_bench {

enum class Signal { kSpeech, kNoise };

inline const char *signal_name(Signal s) { return s == Signal::kSpeech ? "speech" : "noise"; }

// Small deterministic generator (32-bit LCG); next() uniform in [-2048, 2047].
struct Lcg {
  uint32_t r;
  int32_t next() {
    r = r * 1664525u + 1013904223u;
    return static_cast<int32_t>(r >> 20) - 2048;
  }
};

inline int16_t to_sample(int64_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// Speech-like: a glottal pulse train (pitch gliding between 100 and 220 Hz)
// through two formant resonators that change from syllable to syllable,
// syllables of 200 ms with a rising and falling envelope, a pause of 300 ms
// after every fourth syllable, over a quiet noise floor.
// Pass 1 (out null) returns the peak of the filtered pulses, pass 2 writes
// them scaled to a peak of 20000.
inline int64_t speech_pass(int16_t *out, long n, int rate, int64_t peak) {
  Lcg g{12345u};
  int64_t max_abs = 1;
  // Resonators y = v + c1*y1 + c2*y2 in Q14, pole radius 0.96 at 8 kHz and
  // closer to the circle at higher rates (about 100 Hz bandwidth); c1 =
  // 2 r cos(2 pi f / rate) for formants near 700/1200, 400/2000, 550/1700 and
  // 300/900 Hz, from cos(x) ~ 1 - x^2/2 + x^4/24 (x in Q14).
  const int64_t formants[4][2] = {{700, 1200}, {400, 2000}, {550, 1700}, {300, 900}};
  const int64_t r_q14 = 16384 - 16384LL * 314 / (rate > 0 ? rate : 1);  // exp(-pi*100/rate)
  int64_t c1[4][2];
  for (int v = 0; v < 4; ++v) {
    for (int f = 0; f < 2; ++f) {
      int64_t fc = formants[v][f];
      if (fc * 5 > rate * 2LL) fc = rate * 2LL / 5;
      const int64_t x = 2 * 51472 * fc / rate;  // 2 pi f / rate, Q14
      const int64_t x2 = x * x >> 14;
      const int64_t cosx = 16384 - x2 / 2 + (x2 * x2 >> 14) / 24;  // Q14
      c1[v][f] = 2 * r_q14 * cosx >> 14;
    }
  }
  const int64_t c2 = -(r_q14 * r_q14 >> 14);
  const int64_t out_gain = 16384 - r_q14;  // (1 - r), Q14
  int64_t hist[2][2] = {{0, 0}, {0, 0}};
  const long syllable = rate / 5;    // 200 ms
  const long pause = rate * 3 / 10;  // 300 ms
  const long group = 4 * syllable + pause;
  const long lfo = rate * 10 / 7;                // pitch glide period, about 1.4 s
  const int64_t step_lo = (100LL << 20) / rate;  // phase steps per sample, Q20
  const int64_t step_span = (120LL << 20) / rate;
  int64_t phase = 0;
  for (long i = 0; i < n; ++i) {
    const long in_group = i % group;
    const long k = in_group / syllable;  // syllable 0..3, 4 = pause
    // Pitch: a triangle between 100 and 220 Hz.
    const long p = i % lfo;
    const int64_t tri = p < lfo / 2 ? p : lfo - p;
    phase += step_lo + step_span * tri / (lfo / 2);
    int64_t v = 0;
    if (phase >= (1 << 20)) {
      phase -= 1 << 20;
      if (k < 4) {
        // Parabolic syllable envelope, 0 at both ends, 16384 in the middle.
        const int64_t u = (in_group - k * syllable) * 16384 / syllable;
        v = 4 * u * (16384 - u) >> 14;
      }
    }
    const int which = static_cast<int>((i / group + k) % 4);
    for (int f = 0; f < 2; ++f) {
      const int64_t y = v + ((c1[which][f] * hist[f][0] + c2 * hist[f][1]) >> 14);
      hist[f][1] = hist[f][0];
      hist[f][0] = y;
      v = y * out_gain >> 14;
    }
    if (out == nullptr) {
      if (v > max_abs) max_abs = v;
      if (-v > max_abs) max_abs = -v;
    } else {
      out[i] = to_sample(v * 20000 / peak + g.next() / 50);
    }
  }
  return max_abs;
}

inline void speech_like(int16_t *out, long n, int rate) {
  speech_pass(out, n, rate, speech_pass(nullptr, n, rate, 1));
}

// Noise: white noise whose level steps every 250 ms through four levels
// (about -50, -30, -20 and -12 dB full scale).
inline void noise(int16_t *out, long n, int rate) {
  Lcg g{777u};
  const int64_t levels[4] = {100, 1000, 3200, 8000};
  const long step = rate / 4 > 0 ? rate / 4 : 1;
  for (long i = 0; i < n; ++i) {
    const int64_t level = levels[(i / step) % 4];
    out[i] = to_sample(level * (g.next() + g.next() + g.next()) / 3500);
  }
}

inline void generate(Signal s, int16_t *out, long n, int rate) {
  if (s == Signal::kSpeech) {
    speech_like(out, n, rate);
  } else {
    noise(out, n, rate);
  }
}

}  // namespace velmora_bench

#endif  // VELMORA_BENCH_SIGNALS_H
