// Handle family: initialisation and the configuration calls that fill the
// caller's handle record. Every call returns 0.
#include "velmora_vad.h"

namespace {

// Attenuation applied by VoiceActivityDetectionInit, dB.
constexpr int kDefaultAttenuationDb = 36;
// Rate selected by VoiceActivityDetectionInit, Hz.
constexpr int kDefaultRateHz = 16000;

// Decision threshold (dB) set with each supported rate. The 11025 and
// 12000 Hz profiles share the 256-sample frame of 8000 Hz and so its
// threshold, under which digital silence scores as silent.
struct RateThreshold {
  int rate_hz;
  double threshold_db;
};
constexpr RateThreshold kRateThresholds[] = {
    {8000, -4.0},  {11025, -4.0}, {12000, -4.0}, {16000, -5.0}, {22050, -6.0},
    {24000, -7.0}, {32000, -8.0}, {44100, -9.0}, {48000, -10.0},
};

}  // namespace

extern "C" {

VELMORA_VAD_API int VoiceActivityDetectionInit(void) {
  Zorva_VOR_Init();
  Zorva_VOR_SetMode(kDefaultAttenuationDb);
  Zorva_VOR_SetFs(kDefaultRateHz);
  return 0;
}

VELMORA_VAD_API int VoiceActivityDetectionSamplingRateConfig(VadHandle *h, int rate) {
  h->samplingRate = rate;
  Zorva_VOR_SetFs(rate);
  for (const RateThreshold &row : kRateThresholds) {
    if (row.rate_hz == rate) {
      Zorva_VOR_SetThr(row.threshold_db);
      break;
    }
  }
  return 0;
}

VELMORA_VAD_API int VoiceActivityDetectionFrameLengthConfig(VadHandle *h, int length) {
  h->frameLength = static_cast<int16_t>(length);  // low 16 bits
  return 0;
}

VELMORA_VAD_API int VoiceActivityDetectionInOutConfig(VadHandle *h, int16_t *samples) {
  h->pInOut = samples;
  return 0;
}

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
