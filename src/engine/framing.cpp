// Framing: squares of the filtered samples summed into the frame energy, a
// 16-bit position counter that persists across blocks, one frame decision per
// completed frame.
//
// The counter restarts at 1 after a frame end, so the first frame after load
// holds N samples and every later one N - 1. A frame ends as soon as the
// counter is at or past N - 1, so a switch to a smaller frame size ends the
// frame in progress with the next sample.
#include "engine_internal.h"
#include "fixed_point.h"

namespace velmora {

void accumulate_frames(const int16_t *buf, int n) {
  const int32_t last = add32_wrap(m_vad_frame_size, -1);  // position N - 1
  uint64_t energy = static_cast<uint64_t>(m_VAD_ENERGY);  // wraps like a 64-bit register
  int16_t counter = m_counter;
  for (int i = 0; i < n; ++i) {
    const int32_t v = buf[i];
    energy += static_cast<uint64_t>(v * v);
    if (counter >= last) {
      m_VAD_ENERGY = static_cast<int64_t>(energy);
      m_counter = counter;
      Zorva_VOR_VAD_frame(static_cast<double>(static_cast<int64_t>(energy)));
      energy = 0;
      counter = 1;
    } else {
      counter = static_cast<int16_t>(counter + 1);
    }
  }
  m_VAD_ENERGY = static_cast<int64_t>(energy);
  m_counter = counter;
}

}  // namespace velmora
