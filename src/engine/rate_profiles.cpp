// Rate profiles and the engine's configuration calls.
#include <math.h>

#include "engine_internal.h"
#include "fixed_point.h"

namespace velmora {

const RateProfile kRateProfiles[kRateCount] = {
    {8000, 256},  {11025, 256}, {12000, 256},  {16000, 512},  {22050, 768},
    {24000, 768}, {32000, 1024}, {44100, 1280}, {48000, 1536},
};

// Second-order high-pass sections with a double zero at 0 Hz (b1 = -2.0,
// b2 = 1.0 in Q13) and poles giving a corner near 100 Hz at each rate; gain
// (1/65536 units) brings the section's gain at half the rate to 0.25.
//                                    gain    b1      b2    a1     a2
const VadCoefRecord kVadCoefTable[kRateCount] = {
    /*  8000 Hz */ {15499, -16384, 8192, 15475, -7331},
    /* 11025 Hz */ {15735, -16384, 8192, 15723, -7556},
    /* 12000 Hz */ {15788, -16384, 8192, 15778, -7607},
    /* 16000 Hz */ {15935, -16384, 8192, 15929, -7749},
    /* 22050 Hz */ {16064, -16384, 8192, 16061, -7875},
    /* 24000 Hz */ {16083, -16384, 8192, 16081, -7894},
    /* 32000 Hz */ {16158, -16384, 8192, 16157, -7968},
    /* 44100 Hz */ {16220, -16384, 8192, 16219, -8029},
    /* 48000 Hz */ {16233, -16384, 8192, 16232, -8042},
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
