// Framing: squares of the filtered samples summed into the frame energy, a
// 16-bit position counter that persists across blocks, one frame decision per
// completed frame.
//
// The counter restarts at 1 after a frame end, so the first frame after load
// holds N samples and every later one N - 1. A frame ends as soon as the
// counter is at or past N - 1, so a switch to a smaller frame size ends the
// frame in progress with the next sample.
//
// The block is taken in runs up to the next frame end (framing.h), each
// summed in one tight loop. The fused cascade frames the same way while it
// filters.
#include "framing.h"

#include "engine_internal.h"
#include "fixed_point.h"

namespace velmora {
namespace {

// Sum of the squares of buf[0..n-1], each below 2^31 (16-bit values).
[[gnu::always_inline]] inline uint64_t sum_of_squares(const int16_t *buf, int n) {
  uint64_t sum = 0;
#pragma GCC unroll 4
  for (int i = 0; i < n; ++i) sum = add_square64(sum, buf[i]);  // v * v <= 2^30
  return sum;
}

}  // namespace

void accumulate_frames(const int16_t *buf, int n) {
  frame_runs(n, [buf](int i, int len) { return sum_of_squares(buf + i, len); });
}

}  // namespace velmora
