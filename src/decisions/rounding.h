// Rounding written out, so that the library calls no more of the math
// library than pow, sqrt and log10. For finite values well inside the 64-bit
// integer range; the results equal floor() and round().
#ifndef VELMORA_DECISIONS_ROUNDING_H
#define VELMORA_DECISIONS_ROUNDING_H

#include <stdint.h>

namespace velmora {

inline double floor_of(double x) {
  const auto t = static_cast<double>(static_cast<int64_t>(x));  // toward zero
  return t > x ? t - 1.0 : t;
}

// To nearest, halves away from zero (x - t is exact for these values).
inline double round_of(double x) {
  const auto t = static_cast<double>(static_cast<int64_t>(x));
  const double frac = x - t;
  if (frac >= 0.5) return t + 1.0;
  if (frac <= -0.5) return t - 1.0;
  return t;
}

}  // namespace velmora

#endif  // VELMORA_DECISIONS_ROUNDING_H
