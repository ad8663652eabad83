// The detector as the benchmark and the instruction-count driver run it:
// configured as an audio client configures it, through the handle family
// (36 dB attenuation, the rate's profile and the threshold the handle's rate
// configuration sets for it), for both call families. The engine call then
// runs in exactly the state Zorva_VOR_Init, Zorva_VOR_SetMode(36),
// Zorva_VOR_SetFs(rate) and the rate's threshold would give it.
#ifndef VELMORA_BENCH_DETECTOR_SETUP_H
#define VELMORA_BENCH_DETECTOR_SETUP_H

#include <stdint.h>

#include "velmora_vad.h"

namespace velmora_bench {

// Longest block either program runs, in samples.
constexpr int kMaxBlockSamples = 4096;

// A handle with room for blocks of up to kMaxBlockSamples samples; static
// or automatic storage, so that nothing is allocated.
struct HandleStorage {
  alignas(8) unsigned char bytes[sizeof(VadHandle) + kMaxBlockSamples * sizeof(int16_t)];
  VadHandle *handle() { return reinterpret_cast<VadHandle *>(bytes); }
};

// Initialises the detector for blocks of `block` samples at `rate`, with h
// configured for them (input at `in`).
inline void configure_detector(VadHandle *h, int rate, int block, int16_t *in) {
  VoiceActivityDetectionInit();
  VoiceActivityDetectionConfigAll(h, rate, 2 * block, in, 1, 0, 0, 0);
}

// One block through the handle family as a client makes the call: the
// length in bytes is set before every call (the call halves it).
inline int handle_block(VadHandle *h, int16_t *in, int block) {
  h->pInOut = in;
  h->frameLength = static_cast<int16_t>(2 * block);
  return VoiceActivityDetectionExe(h);
}

}  // namespace velmora_bench

#endif  // VELMORA_BENCH_DETECTOR_SETUP_H
