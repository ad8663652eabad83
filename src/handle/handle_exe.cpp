// VoiceActivityDetectionExe: the client's per-block call. Converts the block
// length from bytes to samples, copies the block into the handle's work area
// with a gain of 1.8 and runs the engine on it as a mono block.
#include "../engine/fixed_point.h"
#include "velmora_vad.h"

namespace {

// Fixed input gain 1.8 in Q14 (29491 / 16384). The product of a 16-bit
// sample and this gain fits in 32 bits; the 16-bit result wraps for
// magnitudes above 18204.
constexpr int32_t kInputGainQ14 = 29491;

}  // namespace

extern "C" VELMORA_VAD_API int VoiceActivityDetectionExe(VadHandle *h) {
  const int half = h->frameLength / 2;  // bytes to samples, toward zero
  if (half <= 0) return 0;              // nothing to do, nothing written

  h->channelMode = 1;
  h->frameLength = static_cast<int16_t>(half);
  const int16_t *in = h->pInOut;
  int16_t *work = h->workSamples;
  // On vector targets two vectors per iteration where the input lies apart
  // from the work area (the compiler keeps the in-order loop for an
  // overlapping input); ARMv5TE's scalar loop is shorter without unrolling.
#if !defined(__arm__)
#pragma GCC unroll 2
#endif
  for (int i = 0; i < half; ++i) work[i] = velmora::gain_q14_wrap(kInputGainQ14, in[i]);
  return Zorva_VOR(work, work, half);
}
