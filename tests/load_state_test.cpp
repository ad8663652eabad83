// The detector's state right after load, before any call. This executable
// holds this one test only, so nothing has touched the state before it runs.
#include <gtest/gtest.h>

#include "velmora_vad.h"

TEST(LoadState, EveryVariableHoldsItsLoadTimeValue) {
  EXPECT_EQ(m_VAD_DECISION, 1);
  EXPECT_EQ(m_vad_frame_size, 256);
  EXPECT_EQ(m_VAD_Fs, 44100);
  EXPECT_EQ(VOICE_THR, -9.0);
  EXPECT_EQ(m_update_e_thrs, 0.002);
  EXPECT_EQ(m_md_frm_cnt_thrs, 25);
  EXPECT_EQ(m_VAD_coef1, nullptr);
  EXPECT_EQ(m_HangOverCnt_thrs, 0);
  EXPECT_EQ(m_gain_dB, 0);
  EXPECT_EQ(m_gain_reducer, 0);
  for (double v : {m_MeanE, m_MeanSD, m_MeanSZC, m_COEF, m_C_COEF, m_COEFZC, m_C_COEFZC,
                   m_WEIGHT_E, m_WEIGHT_LE, m_WEIGHT_SD, m_WEIGHT_ZC})
    EXPECT_EQ(v, 0.0);
  EXPECT_EQ(m_frm_cnt, 0);
  EXPECT_EQ(m_HangOverCnt, 0);
  for (int16_t v : m_left_tmp) ASSERT_EQ(v, 0);
  EXPECT_EQ(m_VAD_data1[0] | m_VAD_data1[1] | m_VAD_data2[0] | m_VAD_data2[1], 0);
  EXPECT_EQ(m_counter, 0);
  EXPECT_EQ(m_VAD_ENERGY, 0);

  // At load the bypass is in force: a block is voice, unprocessed.
  const int16_t block[4] = {1000, -1000, 30000, 5};
  EXPECT_EQ(Zorva_VOR(block, block, 4), 1);
  EXPECT_EQ(m_counter, 0);
  EXPECT_EQ(m_left_tmp[0], 0);

  // Init right after load selects the 44100 Hz profile (m_VAD_Fs at load).
  Zorva_VOR_Init();
  EXPECT_EQ(m_vad_frame_size, 1280);
  ASSERT_NE(m_VAD_coef1, nullptr);
  EXPECT_EQ(m_VAD_coef1->gain, 16220);
  EXPECT_EQ(m_HangOverCnt_thrs, 45);
}
