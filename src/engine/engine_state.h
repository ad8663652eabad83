// The detector's state: the list of its fields, written once, and the two
// places a state lives.
//
// The engine (configuration.h, block.h, framing.h, frame_decision.h) is
// written once, as templates over a state type S that reaches each field
// through an accessor of the field's name returning a reference:
//   - LegacyState (legacy_state.h): the legacy library's exported
//     process-wide variables, reached through their own symbols;
//   - the instance library's detector object, which holds EngineFields.
// Besides the fields, S provides
//   int decide_frame(double energy, int index)   the frame decision of a
//       frame whose last sample is sample index of the chunk in progress;
//   call_init(), call_set_rate(int), call_set_attenuation(int),
//   call_set_threshold(double)                   the configuration calls
//       (configuration.h) as the engine makes them of itself.
#ifndef VELMORA_VAD_ENGINE_STATE_H
#define VELMORA_VAD_ENGINE_STATE_H

#include <stdint.h>

#include "velmora_vad.h"

namespace velmora {

// The two state words of one filter section: the newest delayed value x8,
// then the older one.
using SectionState = int32_t[2];

// X(type, field, legacy variable), in the legacy header's order. The legacy
// work buffer m_left_tmp is not a field: the instance library has none.
#define VELMORA_ENGINE_FIELDS(X)                       \
  X(const VadCoefRecord *, coef, m_VAD_coef1)          \
  X(int32_t, frame_size, m_vad_frame_size)             \
  X(int32_t, fs, m_VAD_Fs)                             \
  X(int32_t, hangover_frames, m_HangOverCnt_thrs)      \
  X(int32_t, gain_db, m_gain_dB)                       \
  X(int32_t, gain_reducer, m_gain_reducer)             \
  X(double, threshold, VOICE_THR)                      \
  X(double, update_ceiling, m_update_e_thrs)           \
  X(int32_t, warmup_last, m_md_frm_cnt_thrs)           \
  X(double, mean_e, m_MeanE)                           \
  X(double, mean_sd, m_MeanSD)                         \
  X(double, mean_szc, m_MeanSZC)                       \
  X(double, smooth_e, m_COEF)                          \
  X(double, new_e, m_C_COEF)                           \
  X(double, smooth_zc, m_COEFZC)                       \
  X(double, new_zc, m_C_COEFZC)                        \
  X(double, weight_e, m_WEIGHT_E)                      \
  X(double, weight_le, m_WEIGHT_LE)                    \
  X(double, weight_sd, m_WEIGHT_SD)                    \
  X(double, weight_zc, m_WEIGHT_ZC)                    \
  X(int32_t, frame_count, m_frm_cnt)                   \
  X(int32_t, hangover_count, m_HangOverCnt)            \
  X(int32_t, decision, m_VAD_DECISION)                 \
  X(::velmora::SectionState, section1, m_VAD_data1)    \
  X(::velmora::SectionState, section2, m_VAD_data2)    \
  X(int16_t, counter, m_counter)                       \
  X(int64_t, energy, m_VAD_ENERGY)

// The fields as plain data.
struct EngineFields {
#define VELMORA_FIELD_MEMBER(type, field, legacy) type field;
  VELMORA_ENGINE_FIELDS(VELMORA_FIELD_MEMBER)
#undef VELMORA_FIELD_MEMBER
};

// The state right after the legacy library is loaded: the bypass in force
// (attenuation 0), no rate profile selected, the statistics zero until
// initialisation gives them their working values.
inline constexpr EngineFields kLoadState = {
    .coef = nullptr,
    .frame_size = 256,
    .fs = 44100,
    .hangover_frames = 0,
    .gain_db = 0,
    .gain_reducer = 0,
    .threshold = -9.0,
    .update_ceiling = 0.002,
    .warmup_last = 25,
    .mean_e = 0.0,
    .mean_sd = 0.0,
    .mean_szc = 0.0,
    .smooth_e = 0.0,
    .new_e = 0.0,
    .smooth_zc = 0.0,
    .new_zc = 0.0,
    .weight_e = 0.0,
    .weight_le = 0.0,
    .weight_sd = 0.0,
    .weight_zc = 0.0,
    .frame_count = 0,
    .hangover_count = 0,
    .decision = 1,
    .section1 = {0, 0},
    .section2 = {0, 0},
    .counter = 0,
    .energy = 0,
};

}  // namespace velmora

#endif  // VELMORA_VAD_ENGINE_STATE_H
