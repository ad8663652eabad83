// The legacy library's state: one set of process-wide variables, exported
// under their plain names so that callers can read and write them. Every
// variable is constant-initialised from the load-time values: nothing runs
// at load time.
#include "engine_state.h"
#include "model.h"

using velmora::kLoadState;

extern "C" {

// Configuration and rate profile.
const VadCoefRecord *m_VAD_coef1 = kLoadState.coef;
int32_t m_vad_frame_size = kLoadState.frame_size;
int32_t m_VAD_Fs = kLoadState.fs;
int32_t m_HangOverCnt_thrs = kLoadState.hangover_frames;
int32_t m_gain_dB = kLoadState.gain_db;
int32_t m_gain_reducer = kLoadState.gain_reducer;
double VOICE_THR = kLoadState.threshold;
double m_update_e_thrs = kLoadState.update_ceiling;
int32_t m_md_frm_cnt_thrs = kLoadState.warmup_last;

// Frame statistics; Zorva_VOR_Init gives them their working values.
double m_MeanE = kLoadState.mean_e;
double m_MeanSD = kLoadState.mean_sd;
double m_MeanSZC = kLoadState.mean_szc;
double m_COEF = kLoadState.smooth_e;
double m_C_COEF = kLoadState.new_e;
double m_COEFZC = kLoadState.smooth_zc;
double m_C_COEFZC = kLoadState.new_zc;
double m_WEIGHT_E = kLoadState.weight_e;
double m_WEIGHT_LE = kLoadState.weight_le;
double m_WEIGHT_SD = kLoadState.weight_sd;
double m_WEIGHT_ZC = kLoadState.weight_zc;
int32_t m_frm_cnt = kLoadState.frame_count;
int32_t m_HangOverCnt = kLoadState.hangover_count;

// Signal path.
int32_t m_VAD_DECISION = kLoadState.decision;
int16_t m_left_tmp[velmora::kWorkBufferSamples] = {};
int32_t m_VAD_data1[2] = {kLoadState.section1[0], kLoadState.section1[1]};
int32_t m_VAD_data2[2] = {kLoadState.section2[0], kLoadState.section2[1]};
int16_t m_counter = kLoadState.counter;
int64_t m_VAD_ENERGY = kLoadState.energy;

}  // extern "C"

static_assert(sizeof m_left_tmp == 4096 * sizeof(int16_t),
              "the work buffer's size is part of the binary interface");
