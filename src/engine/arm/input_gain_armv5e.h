// The handle's input gain on ARMv5TE (input_gain.h), two samples per word:
// one load, SMULWB and SMULWT by the gain times 4 (so that the top 32 bits
// of the 48-bit product are (v * g) >> 14), two halfword stores. Equal to the
// sample-by-sample copy on every input and every overlap of the buffers,
// which the tests check on the target.
#ifndef VELMORA_VAD_ARM_INPUT_GAIN_ARMV5E_H
#define VELMORA_VAD_ARM_INPUT_GAIN_ARMV5E_H

#include <stdint.h>

#include "fixed_point_armv5e.h"

namespace velmora {
namespace armv5e {

// out[i] = low 16 bits of (in[i] * g) >> 14 for i < n, 0 <= g < 2^29, as
// the in-order loop computes it. A word holds in[i] (bits 0..15, little
// endian) and in[i + 1]; both are read before out[i] is written, which
// differs from the in-order loop only when out is in + 1.
[[gnu::always_inline]] inline void gain_q14_copy(const int16_t *in, int16_t *out, int n,
                                                 int32_t g) {
  const int32_t g4 = g * 4;
  if (out != in + 1) {
    if ((reinterpret_cast<uintptr_t>(in) & 2) != 0 && n > 0) {
      *out++ = static_cast<int16_t>(smulwb_word(g4, *in++));
      --n;
    }
    // Pointers advanced and a pair count run down: the fewest instructions.
#pragma GCC unroll 2
    for (int pairs = n >> 1; pairs != 0; --pairs, in += 2, out += 2) {
      int32_t word;
      __builtin_memcpy(&word, __builtin_assume_aligned(in, 4), sizeof word);
      out[0] = static_cast<int16_t>(smulwb_word(g4, word));
      out[1] = static_cast<int16_t>(smulwt(g4, word));
    }
    n &= 1;
  }
  for (int i = 0; i < n; ++i) out[i] = static_cast<int16_t>(smulwb_word(g4, in[i]));
}

}  // namespace armv5e
}  // namespace velmora

#endif  // VELMORA_VAD_ARM_INPUT_GAIN_ARMV5E_H
