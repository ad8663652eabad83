// Test support: seeded test signals. One noise source (a 32-bit linear
// congruential generator) under every generated signal, and the generator
// that shapes it into 16-bit samples, so that a seed gives the same samples
// on every target.
#ifndef VELMORA_TESTS_SUPPORT_TEST_SIGNALS_H
#define VELMORA_TESTS_SUPPORT_TEST_SIGNALS_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace vadtest {

// Noise from a seed. The state starts at seed * 2654435761 + offset (the
// offset keeps the signal families apart) and steps as
// r * 1664525 + 1013904223.
class SeededNoise {
 public:
  SeededNoise(unsigned seed, uint32_t offset) : r_(seed * 2654435761u + offset) {}

  // Uniform in [-2^(bits-1), 2^(bits-1)): the top `bits` bits of the next state.
  int next(int bits) {
    r_ = r_ * 1664525u + 1013904223u;
    return static_cast<int>(r_ >> (32 - bits)) - (1 << (bits - 1));
  }

 private:
  uint32_t r_;
};

// n samples: shape(i, v) saturated to 16 bits, where v is the next value of
// noise with `bits` bits (one per sample, drawn in order).
template <typename Shape>
std::vector<int16_t> seeded_signal(size_t n, SeededNoise noise, int bits, Shape shape) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) {
    const long v = shape(i, noise.next(bits));
    s[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
  }
  return s;
}

// A deterministic test signal: a few tones and bursts with noise (+-2048),
// in full 16-bit range, so that frames are both voiced and silent.
inline std::vector<int16_t> test_signal(size_t n, unsigned seed = 1) {
  return seeded_signal(n, SeededNoise(seed, 12345u), 12, [](size_t i, int noise) -> long {
    const bool burst = ((i / 3000) % 3) != 2;  // 2 of 3 spans loud
    const int tone = burst ? static_cast<int>((i * 37) % 400) * 60 - 12000 : 0;
    return tone + noise;
  });
}

}  // namespace vadtest

#endif  // VELMORA_TESTS_SUPPORT_TEST_SIGNALS_H
