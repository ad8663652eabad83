// Framing driver shared by the framing pass (framing.cpp) and the fused
// cascade (fused_cascade.h), which frames while it filters.
//
// The 16-bit position counter persists across blocks and restarts at 1 after
// a frame end; a frame ends as soon as the counter is at or past N - 1. While
// the counter is below N - 1, every sample only adds its square and advances
// the counter, so the block is taken in runs up to the next frame end.
#ifndef VELMORA_VAD_FRAMING_H
#define VELMORA_VAD_FRAMING_H

#include <stdint.h>

#include "engine_internal.h"
#include "fixed_point.h"

namespace velmora {

// Frames n samples: run(i, len) processes samples i..i+len-1 of the block
// and returns the sum of their squares (modulo 2^64); every completed frame
// goes to Zorva_VOR_VAD_frame. Updates m_VAD_ENERGY and m_counter.
template <class Run>
[[gnu::always_inline]] inline void frame_runs(int n, Run &&run) {
  const int32_t last = add32_wrap(m_vad_frame_size, -1);  // position N - 1
  uint64_t energy = static_cast<uint64_t>(m_VAD_ENERGY);  // wraps like a 64-bit register
  int16_t counter = m_counter;
  int i = 0;
  while (i < n) {
    if (counter >= last) {
      // This sample ends the frame.
      energy += run(i, 1);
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
    int len = n - i;
    if (last <= INT16_MAX && last - counter < len) len = last - counter;
    energy += run(i, len);
    counter = static_cast<int16_t>(static_cast<uint16_t>(counter) + static_cast<uint16_t>(len));
    i += len;
  }
  m_VAD_ENERGY = static_cast<int64_t>(energy);
  m_counter = counter;
}

}  // namespace velmora

#endif  // VELMORA_VAD_FRAMING_H
