// Framing: where frames end, what energy they carry, across blocks and rate
// changes.
#include <gtest/gtest.h>

#include "detector_state.h"
#include "test_signals.h"

using namespace vadtest;

namespace {

// Feeds the signal sample by sample and returns the 1-based sample numbers
// at which a frame was decided.
std::vector<long> frame_ends(const std::vector<int16_t> &signal) {
  std::vector<long> ends;
  for (size_t i = 0; i < signal.size(); ++i) {
    const int before = m_frm_cnt;
    Zorva_VOR(&signal[i], &signal[i], 1);
    if (m_frm_cnt != before) ends.push_back(static_cast<long>(i + 1));
  }
  return ends;
}

}  // namespace

TEST(Framing, FirstFrameHoldsNSamplesLaterOnesNMinus1) {
  for (const RateRow &rate : kRates) {
    SCOPED_TRACE(rate.rate_hz);
    engine_setup(rate.rate_hz);
    const auto ends = frame_ends(test_signal(4 * rate.frame_samples));
    ASSERT_GE(ends.size(), 3u);
    EXPECT_EQ(ends[0], rate.frame_samples);
    for (size_t k = 1; k < ends.size(); ++k) EXPECT_EQ(ends[k] - ends[k - 1], rate.frame_samples - 1);
  }
}

TEST(Framing, BlocksOf320At16kHz) {
  engine_setup(16000);
  const auto signal = test_signal(320 * 8);
  std::vector<int> counts;
  for (int b = 0; b < 8; ++b) {
    Zorva_VOR(&signal[320 * b], &signal[320 * b], 320);
    counts.push_back(m_frm_cnt);
  }
  // Frames end at samples 512, 1023, 1534, 2045, 2556.
  EXPECT_EQ(counts, (std::vector<int>{0, 1, 1, 2, 3, 3, 4, 5}));
  EXPECT_EQ(m_counter, 1 + (2560 - 2556));
}

TEST(Framing, EnergyIsTheSumOfSquaresOfTheFilteredFrame) {
  // With the decision step watching only the energies, check one frame by
  // recomputing it from the filtered samples left in the work buffer.
  engine_setup(16000);
  const auto signal = test_signal(1023, 5);
  Zorva_VOR(signal.data(), signal.data(), 511);  // positions 0..510 of frame 1
  int64_t sum = 0;
  for (int i = 0; i < 511; ++i) sum += int64_t{m_left_tmp[i]} * m_left_tmp[i];
  EXPECT_EQ(m_VAD_ENERGY, sum);
  EXPECT_EQ(m_counter, 511);
  EXPECT_EQ(m_frm_cnt, 0);

  Zorva_VOR(&signal[511], &signal[511], 1);  // the frame's last sample
  const int64_t frame = sum + int64_t{m_left_tmp[0]} * m_left_tmp[0];
  EXPECT_EQ(m_frm_cnt, 1);
  EXPECT_EQ(m_VAD_ENERGY, 0);
  EXPECT_EQ(m_counter, 1);
  // The decision saw that energy: replay it on a copy of the statistics.
  const double mean_after = m_MeanE;
  Zorva_VOR_Init();
  Zorva_VOR_VAD_frame(static_cast<double>(frame));
  EXPECT_EQ(m_MeanE, mean_after);
}

TEST(Framing, SeveralFrameEndsInOneBlockAreDecidedInOrder) {
  engine_setup(8000);
  const auto signal = test_signal(4096, 9);
  Zorva_VOR(signal.data(), signal.data(), 4096);
  EXPECT_EQ(m_frm_cnt, 16);  // ends at 256, 511, ..., 3921
  const Snapshot one_block = snapshot();

  engine_setup(8000);
  for (size_t i = 0; i < signal.size(); ++i) Zorva_VOR(&signal[i], &signal[i], 1);
  EXPECT_TRUE(snapshot() == one_block);
}

TEST(Framing, SwitchToASmallerFrameEndsTheCurrentFrameAtTheNextSample) {
  // 44100 Hz (N = 1280) with the position at 800, then 16000 Hz (N = 512):
  // the frame in progress ends with the next sample; later frames hold 511.
  engine_setup(44100);
  const auto signal = test_signal(800 + 2000, 4);
  Zorva_VOR(signal.data(), signal.data(), 800);
  ASSERT_EQ(m_counter, 800);
  ASSERT_EQ(m_frm_cnt, 0);
  const int64_t energy800 = m_VAD_ENERGY;
  Zorva_VOR_SetFs(16000);
  std::vector<int16_t> rest(signal.begin() + 800, signal.end());
  const auto ends = frame_ends(rest);
  ASSERT_GE(ends.size(), 3u);
  EXPECT_EQ(ends[0], 1);
  EXPECT_EQ(ends[1], 512);
  EXPECT_EQ(ends[2], 1023);
  EXPECT_GT(energy800, 0);
}

TEST(Framing, CounterPositionsOutsideTheFrameAreHandledByWrapping) {
  // A caller-written negative position counts up to N - 1 through the
  // 16-bit range; the frame ends there.
  engine_setup(8000);
  m_counter = -100;
  const auto ends = frame_ends(test_signal(600));
  ASSERT_FALSE(ends.empty());
  EXPECT_EQ(ends[0], 100 + 255 + 1);
}

TEST(Framing, SilentFrameHandsZeroEnergy) {
  engine_setup(16000);
  const std::vector<int16_t> zeros(512, 0);
  m_MeanE = 0.0015;
  Zorva_VOR(zeros.data(), zeros.data(), 512);
  // rms = sqrt(1e-4 / 513) is below 0.001, so the tracker took 0.001.
  EXPECT_EQ(m_MeanE, 0.015 * 0.001 + 0.985 * 0.0015);
}
