// Test support: puts the process-wide detector back into its load-time
// state by writing the exported variables, common configurations, and a
// snapshot of the signal path and statistics.
#ifndef VELMORA_TESTS_SUPPORT_DETECTOR_STATE_H
#define VELMORA_TESTS_SUPPORT_DETECTOR_STATE_H

#include <string.h>

#include "velmora_vad.h"

namespace vadtest {

// The supported rates and their frame sizes.
struct RateRow {
  int rate;
  int frame;
};
inline constexpr RateRow kRates[] = {
    {8000, 256},  {11025, 256}, {12000, 256},  {16000, 512},  {22050, 768},
    {24000, 768}, {32000, 1024}, {44100, 1280}, {48000, 1536},
};

// Every exported variable back to the value it has right after load.
inline void reset_to_load_state() {
  m_VAD_coef1 = nullptr;
  m_vad_frame_size = 256;
  m_VAD_Fs = 44100;
  m_HangOverCnt_thrs = 0;
  m_gain_dB = 0;
  m_gain_reducer = 0;
  VOICE_THR = -9.0;
  m_update_e_thrs = 0.002;
  m_md_frm_cnt_thrs = 25;
  m_MeanE = m_MeanSD = m_MeanSZC = 0.0;
  m_COEF = m_C_COEF = m_COEFZC = m_C_COEFZC = 0.0;
  m_WEIGHT_E = m_WEIGHT_LE = m_WEIGHT_SD = m_WEIGHT_ZC = 0.0;
  m_frm_cnt = 0;
  m_HangOverCnt = 0;
  m_VAD_DECISION = 1;
  memset(m_left_tmp, 0, sizeof m_left_tmp);
  m_VAD_data1[0] = m_VAD_data1[1] = 0;
  m_VAD_data2[0] = m_VAD_data2[1] = 0;
  m_counter = 0;
  m_VAD_ENERGY = 0;
}

// Load state, then the usual engine set-up for one rate with 36 dB.
inline void engine_setup(int rate, int mode = 36) {
  reset_to_load_state();
  Zorva_VOR_Init();
  Zorva_VOR_SetMode(mode);
  Zorva_VOR_SetFs(rate);
}

// Unity Q15 gain without the bypass (a non-zero m_gain_dB only keeps the
// bypass off): the conditioned block equals the input.
inline void unity_gain() {
  m_gain_dB = 1;
  m_gain_reducer = 32768;
}

// Snapshot of the signal path and statistics, for comparing two runs.
struct Snapshot {
  int32_t data1[2], data2[2];
  int16_t counter;
  int64_t energy;
  double mean_e, mean_szc;
  int32_t frm_cnt, hang_cnt, decision;
  bool operator==(const Snapshot &o) const {
    return data1[0] == o.data1[0] && data1[1] == o.data1[1] && data2[0] == o.data2[0] &&
           data2[1] == o.data2[1] && counter == o.counter && energy == o.energy &&
           memcmp(&mean_e, &o.mean_e, sizeof mean_e) == 0 &&
           memcmp(&mean_szc, &o.mean_szc, sizeof mean_szc) == 0 && frm_cnt == o.frm_cnt &&
           hang_cnt == o.hang_cnt && decision == o.decision;
  }
};

inline Snapshot snapshot() {
  return Snapshot{{m_VAD_data1[0], m_VAD_data1[1]},
                  {m_VAD_data2[0], m_VAD_data2[1]},
                  m_counter,
                  m_VAD_ENERGY,
                  m_MeanE,
                  m_MeanSZC,
                  m_frm_cnt,
                  m_HangOverCnt,
                  m_VAD_DECISION};
}

}  // namespace vadtest

#endif  // VELMORA_TESTS_SUPPORT_DETECTOR_STATE_H
