// The general high-pass section (filter_section.h).
#include "filter/filter_section.h"

#include "filter/filter_arith.h"
#include "fixed_point.h"

namespace velmora {

void filter_section(int16_t *buf, int n, int32_t state[2], const VadCoefRecord &coef) {
  int32_t s1 = state[0];
  int32_t s2 = state[1];
  const int16_t gain = coef.gain, b1 = coef.b1, b2 = coef.b2, a1 = coef.a1, a2 = coef.a2;
  for (int i = 0; i < n; ++i) {
    const int32_t x = prescale_2p5_sat16(buf[i]);
    const int32_t w = add32_wrap(add32_wrap(x, mul32x16_shr16(s1, a1)), mul32x16_shr16(s2, a2));
    const int32_t y = add32_wrap(add32_wrap(w, mul32x16_shr16(s1, b1)), mul32x16_shr16(s2, b2));
    buf[i] = mul32x16_wrap_hi16(y, gain);
    // Shift only after w and y are formed, since both need the old pair.
    s2 = s1;
    // The shift drops w's top three bits: w = 2^28 reads back as -2^28.
    s1 = shl32_wrap(w, 3);  // w x8
  }
  // Carried into the next call, so consecutive chunks filter like one block.
  state[0] = s1;
  state[1] = s2;
}

}  // namespace velmora
