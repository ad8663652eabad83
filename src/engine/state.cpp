// The detector's state: one set of process-wide variables, exported under
// their plain names so that callers can read and write them. Every variable
// is constant-initialised: nothing runs at load time.
#include "engine_internal.h"

extern "C" {

// Configuration and rate profile.
const VadCoefRecord *m_VAD_coef1 = nullptr;
int32_t m_vad_frame_size = 256;
int32_t m_VAD_Fs = 44100;
int32_t m_HangOverCnt_thrs = 0;
int32_t m_gain_dB = 0;
int32_t m_gain_reducer = 0;
double VOICE_THR = -9.0;
double m_update_e_thrs = 0.002;
int32_t m_md_frm_cnt_thrs = 25;

// Frame statistics; Zorva_VOR_Init gives them their working values.
double m_MeanE = 0.0;
double m_MeanSD = 0.0;
double m_MeanSZC = 0.0;
double m_COEF = 0.0;
double m_C_COEF = 0.0;
double m_COEFZC = 0.0;
double m_C_COEFZC = 0.0;
double m_WEIGHT_E = 0.0;
double m_WEIGHT_LE = 0.0;
double m_WEIGHT_SD = 0.0;
double m_WEIGHT_ZC = 0.0;
int32_t m_frm_cnt = 0;
int32_t m_HangOverCnt = 0;

// Signal path.
int32_t m_VAD_DECISION = 1;
int16_t m_left_tmp[4096] = {};
int32_t m_VAD_data1[2] = {0, 0};
int32_t m_VAD_data2[2] = {0, 0};
int16_t m_counter = 0;
int64_t m_VAD_ENERGY = 0;

}  // extern "C"

static_assert(sizeof m_left_tmp / sizeof m_left_tmp[0] == velmora::kWorkBufferSamples,
              "the work buffer holds one chunk of the block call");
