// Handle family: initialisation and the configuration calls that fill the
// caller's handle record. Every call returns 0.
#include "handle_setup.h"
#include "legacy_state.h"
#include "velmora_vad.h"

extern "C" {

// Takes no handle, so no field of the caller's record is filled here and the configuration calls
// must follow. The threshold in particular waits for the rate configuration.
VELMORA_VAD_API int VoiceActivityDetectionInit(void) {
  velmora::LegacyState s;
  velmora::handle_init(s);
  return 0;
}

// The rate goes into the record unchecked. An unsupported one is still handed to the engine's rate
// call, but the threshold then keeps its old value and the return is 0 all the same.
VELMORA_VAD_API int VoiceActivityDetectionSamplingRateConfig(VadHandle *h, int rate) {
  h->samplingRate = rate;
  velmora::LegacyState s;
  velmora::handle_rate_config(s, rate);
  return 0;
}

// The length is in bytes: 640 stands for 320 samples. VoiceActivityDetectionExe writes the halved
// value back to this field, so it has to be set again before each block. A length of 40000 wraps
// to -25536, which that call treats as nothing to do.
VELMORA_VAD_API int VoiceActivityDetectionFrameLengthConfig(VadHandle *h, int length) {
  h->frameLength = static_cast<int16_t>(length);  // low 16 bits
  return 0;
}

// Only the pointer is kept, so the samples must stay valid until VoiceActivityDetectionExe has
// read them.
VELMORA_VAD_API int VoiceActivityDetectionInOutConfig(VadHandle *h, int16_t *samples) {
  h->pInOut = samples;
  return 0;
}

// Holds only until the next block with at least one sample, where VoiceActivityDetectionExe sets
// the mode to 1.
VELMORA_VAD_API int VoiceActivityDetectionChannelModeConfig(VadHandle *h, int mode) {
  h->channelMode = static_cast<int16_t>(mode);  // low 16 bits
  return 0;
}

VELMORA_VAD_API int VoiceActivityDetectionParamConfig(VadHandle *, int, int, int) { return 0; }

VELMORA_VAD_API int VoiceActivityDetectionConfigAll(VadHandle *h, int rate, int length,
                                                    int16_t *samples, int mode, int p1,
                                                    int p2, int p3) {
  VoiceActivityDetectionSamplingRateConfig(h, rate);
  VoiceActivityDetectionFrameLengthConfig(h, length);
  VoiceActivityDetectionInOutConfig(h, samples);
  VoiceActivityDetectionChannelModeConfig(h, mode);
  VoiceActivityDetectionParamConfig(h, p1, p2, p3);
  return 0;
}

}  // extern "C"
