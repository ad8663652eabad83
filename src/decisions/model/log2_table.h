// Base-2 logarithms of integers in Q8 (256 per octave, about 0.0235 dB a
// step in power), from the highest set bit and a 64-entry table of the
// mantissa's logarithm, built at compile time in integers (repeated
// squaring), so that no target computes a logarithm at run time.
#ifndef VELMORA_DECISIONS_MODEL_LOG2_TABLE_H
#define VELMORA_DECISIONS_MODEL_LOG2_TABLE_H

#include <stdint.h>

namespace velmora {
namespace speech {

inline constexpr int kLogFractionBits = 8;
inline constexpr int kMantissaBits = 6;

// round(256 * log2(1 + i / 64)) for i in 0..64, by the bits of the
// logarithm: squaring a Q30 mantissa in [1, 2) doubles its logarithm, and
// each time it reaches 2 the next bit is 1.
constexpr int32_t mantissa_log2_q8(int i) {
  uint64_t m = (static_cast<uint64_t>(64 + i) << 30) / 64;  // Q30, in [1, 2]
  if (m >= (uint64_t{2} << 30)) return 256;
  int32_t bits = 0;
  for (int b = 0; b < kLogFractionBits + 4; ++b) {
    m = (m * m) >> 30;
    bits <<= 1;
    if (m >= (uint64_t{2} << 30)) {
      m >>= 1;
      bits |= 1;
    }
  }
  return (bits + 8) >> 4;  // 12 bits to 8, rounded
}

struct MantissaTable {
  int16_t v[(1 << kMantissaBits) + 1];
};

constexpr MantissaTable make_mantissa_table() {
  MantissaTable t{};
  for (int i = 0; i <= (1 << kMantissaBits); ++i) t.v[i] = static_cast<int16_t>(mantissa_log2_q8(i));
  return t;
}

inline constexpr MantissaTable kMantissaLog2 = make_mantissa_table();

// 256 * log2(x), to within about 0.6 of a step (0 for x of 0 or 1): the
// highest bit's position and the next kMantissaBits bits, the remaining
// bits truncated.
inline int32_t log2_q8(uint64_t x) {
  if (x <= 1) return 0;
  const int top = 63 - __builtin_clzll(x);
  const auto mantissa = static_cast<int>(
      top >= kMantissaBits ? (x >> (top - kMantissaBits)) & ((1u << kMantissaBits) - 1)
                           : (x << (kMantissaBits - top)) & ((1u << kMantissaBits) - 1));
  return (top << kLogFractionBits) + kMantissaLog2.v[mantissa];
}

}  // namespace speech
}  // namespace velmora

#endif  // VELMORA_DECISIONS_MODEL_LOG2_TABLE_H
