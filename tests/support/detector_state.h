// Test support: puts the process-wide detector back into its load-time
// state by writing the exported variables, common configurations, and a
// snapshot of the signal path and statistics.
#ifndef VELMORA_TESTS_SUPPORT_DETECTOR_STATE_H
#define VELMORA_TESTS_SUPPORT_DETECTOR_STATE_H

#include <string.h>

#include "engine_state.h"
#include "model.h"
#include "velmora_vad.h"

namespace vadtest {

// The supported rates and their frame sizes, from the engine's model.
using velmora::RateRow;
inline constexpr const auto &kRates = velmora::kRateRows;

// Every exported variable back to the value it has right after load.
inline void reset_to_load_state() {
  const velmora::EngineFields &f = velmora::kLoadState;
#define VADTEST_LOAD(type, field, legacy) memcpy(&legacy, &f.field, sizeof legacy);
  VELMORA_ENGINE_FIELDS(VADTEST_LOAD)
#undef VADTEST_LOAD
  memset(m_left_tmp, 0, sizeof m_left_tmp);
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
