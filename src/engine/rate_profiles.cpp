// Rate profiles and the engine's configuration calls.
#include <math.h>

#include "engine_internal.h"
#include "fixed_point.h"

namespace velmora {

const RateProfile kRateProfiles[kRateCount] = {
    {8000, 256},  {11025, 256}, {12000, 256},  {16000, 512},  {22050, 768},
    {24000, 768}, {32000, 1024}, {44100, 1280}, {48000, 1536},
};

// Row used for rates outside the table.
constexpr int kFallbackRow = 7;  // 44100 Hz

// Unity in the Q15 attenuation gain.
constexpr double kQ15One = 32768.0;

}  // namespace velmora

using namespace velmora;

extern "C" {

VELMORA_VAD_API void Zorva_VOR_SetFs(int fs) {
  for (int i = 0; i < kRateCount; ++i) {
    if (kRateProfiles[i].rate_hz == fs) {
      m_vad_frame_size = kRateProfiles[i].frame_samples;
      m_HangOverCnt_thrs = kDefaultHangoverFrames;
      m_VAD_Fs = fs;
      m_VAD_coef1 = &kVadCoefTable[i];
      return;
    }
  }
  // An unsupported rate only swaps in the 44100 Hz coefficients.
  m_VAD_coef1 = &kVadCoefTable[kFallbackRow];
}

VELMORA_VAD_API void Zorva_VOR_SetMode(int mode) {
  m_gain_dB = mode;
  // The exponent -mode/20 is formed in single precision, the power in double.
  const float exponent = -static_cast<float>(mode) / 20.0f;
  m_gain_reducer = sat_trunc_i32(pow(10.0, static_cast<double>(exponent)) * kQ15One);
}

VELMORA_VAD_API void Zorva_VOR_SetHangOverTime(int frames) {
  if (frames != 0) m_HangOverCnt_thrs = frames;
}

VELMORA_VAD_API void Zorva_VOR_SetThr(double thr) {
  if (thr != 0.0) VOICE_THR = thr;
}

VELMORA_VAD_API void Zorva_VOR_Init(void) {
  m_MeanSD = 0.0;
  m_MeanE = 0.001;
  m_MeanSZC = 0.0;
  m_frm_cnt = 0;
  m_HangOverCnt = 0;
  m_COEF = 0.985;
  m_COEFZC = 0.985;
  m_C_COEF = 0.015;
  m_C_COEFZC = 0.015;
  m_WEIGHT_E = 1.0;
  m_WEIGHT_LE = 0.0;
  m_WEIGHT_SD = 0.0;
  m_WEIGHT_ZC = 0.0;
  Zorva_VOR_SetFs(m_VAD_Fs);
}

}  // extern "C"
