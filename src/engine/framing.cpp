// Framing: squares of the filtered samples summed into the frame energy, a
// 16-bit position counter that persists across blocks, one frame decision per
// completed frame.
//
// The counter restarts at 1 after a frame end, so the first frame after load
// holds N samples and every later one N - 1. A frame ends as soon as the
// counter is at or past N - 1, so a switch to a smaller frame size ends the
// frame in progress with the next sample.
//
// The block is taken in runs: while the counter is below N - 1, every sample
// only adds its square and advances the counter, so the run up to the next
// frame end is summed in one tight loop and the counter advanced once.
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
  const int32_t last = add32_wrap(m_vad_frame_size, -1);  // position N - 1
  uint64_t energy = static_cast<uint64_t>(m_VAD_ENERGY);  // wraps like a 64-bit register
  int16_t counter = m_counter;
  int i = 0;
  while (i < n) {
    if (counter >= last) {
      // This sample ends the frame.
      const int32_t v = buf[i];
      energy += static_cast<uint64_t>(v * v);
      m_VAD_ENERGY = static_cast<int64_t>(energy);
      m_counter = counter;
      Zorva_VOR_VAD_frame(static_cast<double>(static_cast<int64_t>(energy)));
      energy = 0;
      counter = 1;
      ++i;
      continue;
    }
    // counter < last: the samples before the frame end only accumulate. With
    // last above the 16-bit range the counter never reaches it and wraps
    // around modulo 2^16 instead; then the whole rest of the block is one run.
    int run = n - i;
    if (last <= INT16_MAX && last - counter < run) run = last - counter;
    energy += sum_of_squares(buf + i, run);
    counter = static_cast<int16_t>(static_cast<uint16_t>(counter) + static_cast<uint16_t>(run));
    i += run;
  }
  m_VAD_ENERGY = static_cast<int64_t>(energy);
  m_counter = counter;
}

}  // namespace velmora
