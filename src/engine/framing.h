// Framing: squares of the filtered samples summed into the frame energy, a
// 16-bit position counter that persists across blocks, one frame decision per
// completed frame, over a state S (engine_state.h).
//
// The counter restarts at 1 after a frame end, so the first frame after load
// holds N samples and every later one N - 1; the frame-end rule is model.h's.
// While the counter is below N - 1, every sample only adds its square and
// advances the counter, so the block is taken in runs up to the next frame
// end, each summed in one tight loop. Both the general sections and the
// fused cascade frame their output with this one pass.
#ifndef VELMORA_VAD_FRAMING_H
#define VELMORA_VAD_FRAMING_H

#include <stdint.h>

#include "fixed_point.h"
#include "model.h"
#include "target.h"

#if VELMORA_SSE2_ENERGY
#include "x86/sum_of_squares_sse2.h"
#elif VELMORA_SIMD128_ENERGY
#include "wasm/sum_of_squares_simd128.h"
#endif

namespace velmora {

// Sum of the squares of buf[0..n-1], each below 2^31 (16-bit values).
[[gnu::always_inline]] inline uint64_t sum_of_squares_ref(const int16_t *buf, int n) {
  uint64_t sum = 0;
#pragma GCC unroll 4
  for (int i = 0; i < n; ++i) sum = add_square64(sum, buf[i]);  // v * v <= 2^30
  return sum;
}

// sum_of_squares_ref in the target's form.
[[gnu::always_inline]] inline uint64_t sum_of_squares(const int16_t *buf, int n) {
#if VELMORA_SSE2_ENERGY
  return sse2::sum_of_squares(buf, n);
#elif VELMORA_SIMD128_ENERGY
  return simd128::sum_of_squares(buf, n);
#else
  return sum_of_squares_ref(buf, n);
#endif
}

// Adds buf[0..n-1] to the frame energy, deciding every frame that completes
// (s.decide_frame, with the index of the frame's last sample). Updates the
// frame energy and position.
template <class S>
[[gnu::noinline]] void accumulate_frames(S &s, const int16_t *buf, int n) {
  const int32_t last = frame_last_position(s.frame_size());
  uint64_t energy = static_cast<uint64_t>(s.energy());  // wraps like a 64-bit register
  int16_t counter = s.counter();
  int i = 0;
  while (i < n) {
    if (frame_ends_at(counter, last)) {
      // This sample ends the frame.
      energy = add_square64(energy, buf[i]);
      s.energy() = static_cast<int64_t>(energy);
      s.counter() = counter;
      s.decide_frame(static_cast<double>(static_cast<int64_t>(energy)), i);
      energy = 0;
      counter = 1;
      ++i;
      continue;
    }
    // The samples before the frame end only accumulate. With last above the
    // 16-bit range the counter never reaches it and wraps around modulo 2^16
    // instead; then the whole rest of the chunk is one run.
    int len = n - i;
    if (last <= INT16_MAX && last - counter < len) len = last - counter;
    energy += sum_of_squares(buf + i, len);
    counter = static_cast<int16_t>(static_cast<uint16_t>(counter) + static_cast<uint16_t>(len));
    i += len;
  }
  s.energy() = static_cast<int64_t>(energy);
  s.counter() = counter;
}

}  // namespace velmora

#endif  // VELMORA_VAD_FRAMING_H
