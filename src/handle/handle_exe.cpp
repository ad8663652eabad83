// VoiceActivityDetectionExe: the client's per-block call. Converts the block
// length from bytes to samples, copies the block into the handle's work area
// with the input gain of 1.8 and runs the engine on it as a mono block.
#include "input_gain.h"
#include "velmora_vad.h"

extern "C" VELMORA_VAD_API int VoiceActivityDetectionExe(VadHandle *h) {
  const int half = h->frameLength / 2;  // bytes to samples, toward zero
  if (half <= 0) return 0;              // nothing to do, nothing written

  h->channelMode = 1;
  h->frameLength = static_cast<int16_t>(half);
  int16_t *work = h->workSamples;
  velmora::apply_input_gain(h->pInOut, work, half);
  return Zorva_VOR(work, work, half);
}
