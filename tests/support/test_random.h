// Test support: deterministic random numbers for seeded stream tests. The
// engine's raw output is fixed by the C++ standard; the mapping onto ranges
// is ours, so a seed gives the same case on every platform.
#ifndef VELMORA_TESTS_SUPPORT_TEST_RANDOM_H
#define VELMORA_TESTS_SUPPORT_TEST_RANDOM_H

#include <stdint.h>

#include <random>

namespace vadtest {

class Rng {
 public:
  explicit Rng(uint32_t seed) : engine_(seed) {}
  uint32_t next() { return static_cast<uint32_t>(engine_()); }
  // Uniform enough in lo..hi inclusive.
  int range(int lo, int hi) {
    return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1));
  }
  bool chance(int percent) { return range(0, 99) < percent; }
  int16_t sample() { return static_cast<int16_t>(next() >> 16); }

 private:
  std::mt19937 engine_;
};

}  // namespace vadtest

#endif  // VELMORA_TESTS_SUPPORT_TEST_RANDOM_H
