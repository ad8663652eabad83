// Engine configuration: rate profiles, attenuation, hangover, threshold and
// initialisation of the statistics.
#include <gtest/gtest.h>

#include <limits>

#include "detector_state.h"
#include "test_signals.h"

using namespace vadtest;

namespace {

struct CoefRow {
  int rate, frame;
  VadCoefRecord coef;
};
// Keep the rows in ascending order of rate with none left out: the test below expects each one to
// select the record right after the previous one.
const CoefRow kCoefRows[] = {
    {8000, 256, {15499, -16384, 8192, 15475, -7331}},
    {11025, 256, {15735, -16384, 8192, 15723, -7556}},
    {12000, 256, {15788, -16384, 8192, 15778, -7607}},
    {16000, 512, {15935, -16384, 8192, 15929, -7749}},
    {22050, 768, {16064, -16384, 8192, 16061, -7875}},
    {24000, 768, {16083, -16384, 8192, 16081, -7894}},
    {32000, 1024, {16158, -16384, 8192, 16157, -7968}},
    {44100, 1280, {16220, -16384, 8192, 16219, -8029}},
    {48000, 1536, {16233, -16384, 8192, 16232, -8042}},
};

// The null check ends only this helper, before the pointer is read; the calling test goes on.
void expect_coef(const VadCoefRecord *c, const VadCoefRecord &want) {
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->gain, want.gain);
  EXPECT_EQ(c->b1, want.b1);
  EXPECT_EQ(c->b2, want.b2);
  EXPECT_EQ(c->a1, want.a1);
  EXPECT_EQ(c->a2, want.a2);
}

}  // namespace

TEST(SetFs, EverySupportedRateSelectsItsProfile) {
  reset_to_load_state();
  const VadCoefRecord *previous = nullptr;
  for (const CoefRow &row : kCoefRows) {
    SCOPED_TRACE(row.rate);
    // A value other than 45, so that the check below proves the call wrote the hangover length.
    m_HangOverCnt_thrs = 7;
    Zorva_VOR_SetFs(row.rate);
    EXPECT_EQ(m_vad_frame_size, row.frame);
    EXPECT_EQ(m_VAD_Fs, row.rate);
    EXPECT_EQ(m_HangOverCnt_thrs, 45);
    expect_coef(m_VAD_coef1, row.coef);
    // The rows lie in one table, in ascending order of rate.
    if (previous) {
      EXPECT_EQ(m_VAD_coef1, previous + 1);
    }
    previous = m_VAD_coef1;
  }
  EXPECT_EQ(VOICE_THR, -9.0);  // the engine never sets the threshold
}

TEST(SetFs, UnsupportedRateOnlySwapsInThe44100Coefficients) {
  reset_to_load_state();
  Zorva_VOR_SetFs(44100);
  // Rows are told apart by address from here on, so a copy with equal numbers would not pass.
  const VadCoefRecord *row44100 = m_VAD_coef1;
  Zorva_VOR_SetFs(16000);
  const VadCoefRecord *row16000 = m_VAD_coef1;
  for (int fs : {9600, 0, -16000, 44101, 96000}) {
    SCOPED_TRACE(fs);
    // Brings back the 16000 Hz row. Without it, the 44100 Hz row left by the previous pass would
    // satisfy the check even if the call did nothing.
    Zorva_VOR_SetFs(16000);
    // Must follow the selection of 16000, which sets the length to 45 and would wipe out the
    // marker.
    m_HangOverCnt_thrs = 999;
    Zorva_VOR_SetFs(fs);
    EXPECT_EQ(m_VAD_coef1, row44100);
    EXPECT_EQ(m_vad_frame_size, 512);
    EXPECT_EQ(m_VAD_Fs, 16000);
    EXPECT_EQ(m_HangOverCnt_thrs, 999);
  }
  // Init re-applies the last accepted rate.
  Zorva_VOR_Init();
  // The loop left the 44100 Hz row active but m_VAD_Fs at 16000, so Init has to work from the
  // stored rate to get this row back.
  EXPECT_EQ(m_VAD_coef1, row16000);
  // A rate the caller wrote into m_VAD_Fs is not one: Init then keeps the
  // hangover length and frame size and only swaps in the 44100 Hz row.
  m_HangOverCnt_thrs = 7;
  m_VAD_Fs = 9600;
  Zorva_VOR_Init();
  EXPECT_EQ(m_HangOverCnt_thrs, 7);
  EXPECT_EQ(m_vad_frame_size, 512);
  EXPECT_EQ(m_VAD_coef1, row44100);
}

TEST(SetMode, GainFromDecibels) {
  // 32768 * 10^(-mode/20), exponent in single precision, truncated and
  // saturated to 32 bits.
  const struct {
    int mode;
    int32_t gain;
  } cases[] = {
      {36, 519},        {40, 327},   {20, 3276},   {12, 8230},
      {6, 16422},       {0, 32768},  {-6, 65380},  {-96, 2067521934},
      {-97, INT32_MAX}, {-1000, INT32_MAX},        {std::numeric_limits<int>::min(), INT32_MAX},
      {400, 0},         {std::numeric_limits<int>::max(), 0},
  };
  // Mode 36 gives 32768 * 10^-1.8 = 519.3, truncated to 519. Mode -96 gives about 2.07e9, which
  // still fits in 32 bits, while -97 gives about 2.32e9 and saturates. The two integer limits
  // check that the extremes also end at saturation or at 0.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    Zorva_VOR_SetMode(c.mode);
    EXPECT_EQ(m_gain_dB, c.mode);
    EXPECT_EQ(m_gain_reducer, c.gain);
  }
}

TEST(SetHangOverTime, ZeroIsIgnoredAndRateSelectionResetsIt) {
  reset_to_load_state();
  Zorva_VOR_SetHangOverTime(12);
  EXPECT_EQ(m_HangOverCnt_thrs, 12);
  Zorva_VOR_SetHangOverTime(0);
  EXPECT_EQ(m_HangOverCnt_thrs, 12);
  // Zero alone means "leave as is"; a negative length is stored unchanged.
  Zorva_VOR_SetHangOverTime(-3);
  EXPECT_EQ(m_HangOverCnt_thrs, -3);
  Zorva_VOR_SetHangOverTime(999);
  Zorva_VOR_SetFs(8000);
  EXPECT_EQ(m_HangOverCnt_thrs, 45);
}

TEST(SetThr, ZeroIsIgnoredOtherValuesStoredAsGiven) {
  reset_to_load_state();
  Zorva_VOR_SetThr(-9.5);
  EXPECT_EQ(VOICE_THR, -9.5);
  Zorva_VOR_SetThr(0.0);
  EXPECT_EQ(VOICE_THR, -9.5);
  // Negative zero compares equal to zero, so it is ignored too.
  Zorva_VOR_SetThr(-0.0);
  EXPECT_EQ(VOICE_THR, -9.5);
  Zorva_VOR_SetThr(3.7);
  EXPECT_EQ(VOICE_THR, 3.7);
}

TEST(Init, SetsTheStatisticsAndLeavesTheSignalPath) {
  engine_setup(16000);
  const auto signal = test_signal(3000);
  // 3000 samples span more than five frames of 512, so the statistics and filter states have moved
  // away from their initial values before Init is tested.
  Zorva_VOR(signal.data(), signal.data(), 3000);
  // These three belong to the caller. They get unusual values so that an Init that reset them
  // would be noticed at the end.
  VOICE_THR = -7.5;
  m_update_e_thrs = 0.5;
  m_md_frm_cnt_thrs = 3;
  const Snapshot before = snapshot();
  int16_t work[4096];
  memcpy(work, m_left_tmp, sizeof work);

  for (int pass = 0; pass < 2; ++pass) {  // twice gives the same as once
    Zorva_VOR_Init();
    EXPECT_EQ(m_MeanE, 0.001);
    EXPECT_EQ(m_MeanSD, 0.0);
    EXPECT_EQ(m_MeanSZC, 0.0);
    EXPECT_EQ(m_frm_cnt, 0);
    EXPECT_EQ(m_HangOverCnt, 0);
    // Each pair of smoothing factors adds up to 1 (0.985 + 0.015), which makes the running means
    // weighted averages of the old mean and the new frame.
    EXPECT_EQ(m_COEF, 0.985);
    EXPECT_EQ(m_COEFZC, 0.985);
    EXPECT_EQ(m_C_COEF, 0.015);
    EXPECT_EQ(m_C_COEFZC, 0.015);
    // With the other three weights at 0, the score rests on the level difference in decibels
    // alone.
    EXPECT_EQ(m_WEIGHT_E, 1.0);
    EXPECT_EQ(m_WEIGHT_LE, 0.0);
    EXPECT_EQ(m_WEIGHT_SD, 0.0);
    EXPECT_EQ(m_WEIGHT_ZC, 0.0);
    // The hangover length and frame size come from Init applying the stored rate of 16000 again,
    // not from the statistics.
    EXPECT_EQ(m_HangOverCnt_thrs, 45);
    EXPECT_EQ(m_vad_frame_size, 512);
  }
  EXPECT_EQ(memcmp(work, m_left_tmp, sizeof work), 0);
  const Snapshot after = snapshot();
  // The filter memories, frame position and partial energy must survive, so that a stream can
  // continue across Init without a jump in the filtered signal.
  EXPECT_EQ(memcmp(after.data1, before.data1, sizeof after.data1), 0);
  EXPECT_EQ(memcmp(after.data2, before.data2, sizeof after.data2), 0);
  EXPECT_EQ(after.counter, before.counter);
  EXPECT_EQ(after.energy, before.energy);
  EXPECT_EQ(after.decision, before.decision);
  EXPECT_EQ(VOICE_THR, -7.5);
  EXPECT_EQ(m_update_e_thrs, 0.5);
  EXPECT_EQ(m_md_frm_cnt_thrs, 3);
  // The attenuation is also kept: still 36 dB and its factor 519, although Init selects the rate
  // again.
  EXPECT_EQ(m_gain_dB, 36);
  EXPECT_EQ(m_gain_reducer, 519);
}
