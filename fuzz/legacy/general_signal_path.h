// The signal path of one legacy block in the general arithmetic, for the
// fuzz harness to compare the library's faster forms with.
#ifndef VELMORA_VAD_FUZZ_LEGACY_GENERAL_SIGNAL_PATH_H
#define VELMORA_VAD_FUZZ_LEGACY_GENERAL_SIGNAL_PATH_H

#include <stdint.h>

#include <vector>

#include "velmora_vad.h"

namespace vadfuzz {

// The signal path of one block in the general arithmetic, transcribed
// independently of the library: conditioning, the two high-pass sections,
// and the frame energy and position. The library takes faster forms where
// their preconditions hold (and the state writes make them fail); every form
// must give these bits.
struct SignalPath {
  int32_t s1[2], s2[2];
  uint64_t energy;
  int16_t counter;

  static int16_t section(int16_t in, int32_t s[2], const VadCoefRecord &k) {
    int32_t x = (5 * in) / 2;
    x = x > 32767 ? 32767 : (x < -32768 ? -32768 : x);
    const auto m = [](int32_t v, int16_t c) { return (static_cast<int64_t>(v) * c) >> 16; };
    const int32_t w = static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<int64_t>(x) + m(s[0], k.a1) + m(s[1], k.a2)));
    const int32_t y = static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<int64_t>(w) + m(s[0], k.b1) + m(s[1], k.b2)));
    s[1] = s[0];
    s[0] = static_cast<int32_t>(static_cast<uint32_t>(w) << 3);
    return static_cast<int16_t>((static_cast<uint32_t>(y) * static_cast<uint32_t>(k.gain)) >> 16);
  }

  // Runs n samples; out receives section 2's output.
  void run(const int16_t *l, const int16_t *r, long n, int32_t g, const VadCoefRecord &k,
           int32_t frame_size, std::vector<int16_t> &out) {
    const int32_t last = static_cast<int32_t>(static_cast<uint32_t>(frame_size) - 1u);
    out.resize(static_cast<size_t>(n));
    for (long i = 0; i < n; ++i) {
      const int32_t v = l == r ? l[i] : (l[i] + r[i]) >> 1;
      const int16_t c = static_cast<int16_t>(
          static_cast<int32_t>(static_cast<uint32_t>(g) * static_cast<uint32_t>(v)) >> 15);
      const int16_t f = section(section(c, s1, k), s2, k);
      out[static_cast<size_t>(i)] = f;
      energy += static_cast<uint32_t>(f * f);
      if (counter >= last) {
        energy = 0;
        counter = 1;
      } else {
        counter = static_cast<int16_t>(counter + 1);
      }
    }
  }
};

}  // namespace vadfuzz

#endif  // VELMORA_VAD_FUZZ_LEGACY_GENERAL_SIGNAL_PATH_H
