// Snapshot of the detector's process-wide state, for the fuzz harness and the
// stream property tests.
//
// Every exported variable except the work buffer m_left_tmp is captured (the
// work buffer holds the last chunk processed and is compared separately where
// it matters). Two snapshots are compared field by field: the result is a
// bit mask of the fields that differ, doubles compared by their bits so that
// NaN equals itself and 0.0 differs from -0.0.
#ifndef VELMORA_VAD_FUZZ_LEGACY_STATE_SNAPSHOT_H
#define VELMORA_VAD_FUZZ_LEGACY_STATE_SNAPSHOT_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <type_traits>

#include "detector_state.h"
#include "velmora_vad.h"

namespace vadstate {

// X(field, exported variable). Arrays of the signal path are split into
// their elements so that each one gets its own bit.
#define VADSTATE_FIELDS(X)                 \
  X(coef1, m_VAD_coef1)                    \
  X(frame_size, m_vad_frame_size)          \
  X(fs, m_VAD_Fs)                          \
  X(hang_thrs, m_HangOverCnt_thrs)         \
  X(gain_db, m_gain_dB)                    \
  X(gain_reducer, m_gain_reducer)          \
  X(voice_thr, VOICE_THR)                  \
  X(update_e_thrs, m_update_e_thrs)        \
  X(md_frm_cnt_thrs, m_md_frm_cnt_thrs)    \
  X(mean_e, m_MeanE)                       \
  X(mean_sd, m_MeanSD)                     \
  X(mean_szc, m_MeanSZC)                   \
  X(coef, m_COEF)                          \
  X(c_coef, m_C_COEF)                      \
  X(coefzc, m_COEFZC)                      \
  X(c_coefzc, m_C_COEFZC)                  \
  X(weight_e, m_WEIGHT_E)                  \
  X(weight_le, m_WEIGHT_LE)                \
  X(weight_sd, m_WEIGHT_SD)                \
  X(weight_zc, m_WEIGHT_ZC)                \
  X(frm_cnt, m_frm_cnt)                    \
  X(hang_cnt, m_HangOverCnt)               \
  X(decision, m_VAD_DECISION)              \
  X(data1_0, m_VAD_data1[0])               \
  X(data1_1, m_VAD_data1[1])               \
  X(data2_0, m_VAD_data2[0])               \
  X(data2_1, m_VAD_data2[1])               \
  X(counter, m_counter)                    \
  X(energy, m_VAD_ENERGY)

enum Field : unsigned {
#define VADSTATE_ENUM(f, v) k_##f,
  VADSTATE_FIELDS(VADSTATE_ENUM)
#undef VADSTATE_ENUM
  kFieldCount
};

using Mask = uint64_t;
inline constexpr Mask bit(Field f) { return Mask{1} << f; }

// Field groups.
inline constexpr Mask kConfigFields = bit(k_coef1) | bit(k_frame_size) | bit(k_fs) |
                                      bit(k_hang_thrs) | bit(k_gain_db) | bit(k_gain_reducer) |
                                      bit(k_voice_thr) | bit(k_update_e_thrs) |
                                      bit(k_md_frm_cnt_thrs);
inline constexpr Mask kStatisticFields =
    bit(k_mean_e) | bit(k_mean_sd) | bit(k_mean_szc) | bit(k_coef) | bit(k_c_coef) |
    bit(k_coefzc) | bit(k_c_coefzc) | bit(k_weight_e) | bit(k_weight_le) | bit(k_weight_sd) |
    bit(k_weight_zc) | bit(k_frm_cnt) | bit(k_hang_cnt);
// The signal path: filter states, frame position and energy, decision.
inline constexpr Mask kSignalPathFields = bit(k_decision) | bit(k_data1_0) | bit(k_data1_1) |
                                          bit(k_data2_0) | bit(k_data2_1) | bit(k_counter) |
                                          bit(k_energy);
inline constexpr Mask kAllFields = (Mask{1} << kFieldCount) - 1;

inline const char *field_name(unsigned f) {
  static const char *const names[] = {
#define VADSTATE_NAME(f, v) #v,
      VADSTATE_FIELDS(VADSTATE_NAME)
#undef VADSTATE_NAME
  };
  return f < kFieldCount ? names[f] : "?";
}

template <typename T>
inline bool same_bits(const T &a, const T &b) {
  return memcmp(&a, &b, sizeof(T)) == 0;
}

struct State {
#define VADSTATE_MEMBER(f, v) std::remove_reference_t<decltype(v)> f;
  VADSTATE_FIELDS(VADSTATE_MEMBER)
#undef VADSTATE_MEMBER

  static State capture() {
    State s;
#define VADSTATE_CAPTURE(f, v) s.f = v;
    VADSTATE_FIELDS(VADSTATE_CAPTURE)
#undef VADSTATE_CAPTURE
    return s;
  }

  void restore() const {
#define VADSTATE_RESTORE(f, v) v = f;
    VADSTATE_FIELDS(VADSTATE_RESTORE)
#undef VADSTATE_RESTORE
  }
};

// Bit k set when field k differs between a and b.
inline Mask differences(const State &a, const State &b) {
  Mask m = 0;
#define VADSTATE_DIFF(f, v) \
  if (!same_bits(a.f, b.f)) m |= bit(k_##f);
  VADSTATE_FIELDS(VADSTATE_DIFF)
#undef VADSTATE_DIFF
  return m;
}

// "m_MeanE m_frm_cnt" for a mask of differing fields.
inline std::string describe(Mask m) {
  std::string out;
  for (unsigned f = 0; f < kFieldCount; ++f) {
    if (m & (Mask{1} << f)) {
      if (!out.empty()) out += ' ';
      out += field_name(f);
    }
  }
  return out;
}

// Puts every variable back to its value at load time, as if the library had
// just been loaded: no rate profile, bypass, statistics zero.
using vadtest::reset_to_load_state;

}  // namespace vadstate

#endif  // VELMORA_VAD_FUZZ_LEGACY_STATE_SNAPSHOT_H
