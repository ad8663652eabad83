// The frame decision: level, background tracking, warm-up, threshold,
// hangover and frame count.
#include <gtest/gtest.h>
#include <math.h>

#include <limits>

#include "detector_state.h"

using namespace vadtest;

namespace {

// Energy of a frame at full scale relative level r (rms / 32768) for frame
// size n, as the decision computes it: rms^2 (n + 1) = E / 2^30 + 1e-4.
double energy_for_rms(double rms, int n) { return (rms * rms * (n + 1) - 0.0001) * 1073741824.0; }

// Decision set-up at 48000 Hz past the warm-up, without hangover.
void past_warm_up(int hangover = -1) {
  engine_setup(48000);
  m_frm_cnt = 26;
  m_HangOverCnt_thrs = hangover;
}

const double kLoud = 1e12;  // far above any background

}  // namespace

TEST(FrameDecision, WarmUpVoicesThe26FirstFrames) {
  engine_setup(16000);
  Zorva_VOR_SetThr(50.0);
  m_HangOverCnt_thrs = 45;
  for (int k = 1; k <= 26; ++k) {
    ASSERT_EQ(Zorva_VOR_VAD_frame(0.0), 1) << k;
    ASSERT_EQ(m_HangOverCnt, 0);
  }
  EXPECT_EQ(m_frm_cnt, 26);
  // Then 45 hangover frames, then silence.
  for (int k = 1; k <= 45; ++k) {
    ASSERT_EQ(Zorva_VOR_VAD_frame(0.0), 1) << k;
    ASSERT_EQ(m_HangOverCnt, k);
  }
  EXPECT_EQ(Zorva_VOR_VAD_frame(0.0), 0);
  EXPECT_EQ(m_VAD_DECISION, 0);
  EXPECT_EQ(m_HangOverCnt, 45);
  EXPECT_EQ(Zorva_VOR_VAD_frame(0.0), 0);
}

TEST(FrameDecision, AFrameAboveThresholdRestartsTheHangover) {
  past_warm_up(45);
  EXPECT_EQ(Zorva_VOR_VAD_frame(kLoud), 1);
  for (int k = 0; k < 30; ++k) ASSERT_EQ(Zorva_VOR_VAD_frame(0.0), 1);
  EXPECT_EQ(m_HangOverCnt, 30);
  EXPECT_EQ(Zorva_VOR_VAD_frame(kLoud), 1);
  EXPECT_EQ(m_HangOverCnt, 0);
  for (int k = 0; k < 45; ++k) ASSERT_EQ(Zorva_VOR_VAD_frame(0.0), 1);
  EXPECT_EQ(Zorva_VOR_VAD_frame(0.0), 0);
}

TEST(FrameDecision, SilentFrameScoreAgainstTheRateThresholds) {
  // At N = 512 a silent frame scores 20 log10(sqrt(1e-4 / 513) / 0.001),
  // about -7.1 dB: silent against -5, voice against -9.
  const double score = 20 * log10(sqrt(0.0001 / 513) / 0.001);
  ASSERT_NEAR(score, -7.1, 0.01);
  for (double thr : {-5.0, -9.0}) {
    engine_setup(16000);
    m_frm_cnt = 26;
    m_HangOverCnt_thrs = -1;
    VOICE_THR = thr;
    EXPECT_EQ(Zorva_VOR_VAD_frame(0.0), thr > score ? 0 : 1) << thr;
  }
}

TEST(FrameDecision, ThresholdIsTruncatedTowardZero) {
  // A frame at about -9.25 dB and one at about 3.35 dB above a background of
  // exactly 0.001 (quiet frames keep the tracker at 0.001).
  const double quiet = energy_for_rms(0.001 * pow(10, -9.25 / 20), 1536);
  const double above = energy_for_rms(0.001 * pow(10, 3.35 / 20), 1536);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double thr, energy;
    int decision;
  } cases[] = {
      {-9.5, quiet, 0},  {-9.0, quiet, 0}, {-9.99, quiet, 0}, {-10.0, quiet, 1},
      {3.7, above, 1},   {3.0, above, 1},  {4.0, above, 0},   {nan, quiet, 0},
      {nan, above, 1},   {-inf, quiet, 1}, {inf, above, 0},   {-1e300, quiet, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.thr << " " << c.energy);
    past_warm_up();
    m_MeanE = 0.001;
    VOICE_THR = c.thr;
    m_update_e_thrs = 0.001;  // keep the background exactly at 0.001
    EXPECT_EQ(Zorva_VOR_VAD_frame(c.energy), c.decision);
  }
}

TEST(FrameDecision, ScoreEqualToTheThresholdIsNotAbove) {
  // All weights 0 make the score exactly 0; a threshold of 0.7 acts as 0.
  past_warm_up(1);
  m_WEIGHT_E = 0.0;
  VOICE_THR = 0.7;
  EXPECT_EQ(Zorva_VOR_VAD_frame(kLoud), 1);  // hangover frame
  EXPECT_EQ(m_HangOverCnt, 1);
  EXPECT_EQ(Zorva_VOR_VAD_frame(kLoud), 0);
  VOICE_THR = -1.0;
  EXPECT_EQ(Zorva_VOR_VAD_frame(kLoud), 1);
  EXPECT_EQ(m_HangOverCnt, 0);
}

TEST(FrameDecision, BackgroundStaysBetween0001And0002) {
  engine_setup(16000);
  EXPECT_EQ(Zorva_VOR_VAD_frame(kLoud), 1);
  EXPECT_EQ(m_MeanE, 0.015 * 0.002 + 0.985 * 0.001);
  double previous = m_MeanE;
  for (int k = 0; k < 3000; ++k) {
    Zorva_VOR_VAD_frame(kLoud);
    ASSERT_GE(m_MeanE, previous);
    ASSERT_LE(m_MeanE, 0.002);
    previous = m_MeanE;
  }
  EXPECT_NEAR(m_MeanE, 0.002, 1e-15);
  for (int k = 0; k < 3000; ++k) {
    Zorva_VOR_VAD_frame(0.0);
    ASSERT_LE(m_MeanE, previous);
    ASSERT_GE(m_MeanE, 0.001);
    previous = m_MeanE;
  }
  EXPECT_NEAR(m_MeanE, 0.001, 1e-15);
  // A level inside the band is tracked as it is.
  Zorva_VOR_VAD_frame(energy_for_rms(0.0015, 512));
  EXPECT_NEAR(m_MeanE, 0.015 * 0.0015 + 0.985 * previous, 1e-18);
}

TEST(FrameDecision, FrameCountSaturatesAt10000) {
  engine_setup(8000);
  for (int k = 0; k < 10005; ++k) Zorva_VOR_VAD_frame(0.0);
  EXPECT_EQ(m_frm_cnt, 10000);
}

TEST(FrameDecision, NegativeEnergyCountsByItsMagnitude) {
  past_warm_up();
  const double e = energy_for_rms(0.0018, 1536);
  Zorva_VOR_VAD_frame(e);
  const double positive = m_MeanE;
  past_warm_up();
  Zorva_VOR_VAD_frame(-e);
  EXPECT_EQ(m_MeanE, positive);
}
