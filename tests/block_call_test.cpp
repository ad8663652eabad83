// The block call: early exits, conditioning into the work buffer, and
// blocks outside 1..4096 samples.
#include <gtest/gtest.h>

#include "detector_state.h"
#include "test_signals.h"

using namespace vadtest;

// The 300 samples fed first leave non-zero state and work-buffer content behind, so a forced or
// bypassed call that still touched the signal path would show up in the comparisons after the
// second call.
TEST(BlockCall, ForcedCodesWinOverTheBypassAndFreezeTheSignalPath) {
  const struct {
    int32_t thrs, gain_db, decision_before;
    int expect_return, expect_decision;
  } cases[] = {
      {999, 0, 0, 1, 1},     // forced voice, even in bypass
      {999, 36, 0, 1, 1},    //
      {-999, 0, 1, 0, 0},    // forced silence, even in bypass
      {-999, 36, 1, 0, 0},   //
      {45, 0, 0, 1, 0},      // bypass: 1 returned, the decision left at 0
      {45, 0, 1, 1, 1},      //
  };
  const auto signal = test_signal(700);
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.thrs << " " << c.gain_db << " " << c.decision_before);
    engine_setup(16000);
    Zorva_VOR(signal.data(), signal.data(), 300);
    m_HangOverCnt_thrs = c.thrs;
    m_gain_dB = c.gain_db;
    m_VAD_DECISION = c.decision_before;
    // Any value other than 0.002 will do here: finding 0.002 afterwards proves the call rewrites
    // this variable even when it exits early.
    m_update_e_thrs = 0.7;
    int16_t work[4096];
    memcpy(work, m_left_tmp, sizeof work);
    Snapshot before = snapshot();

    EXPECT_EQ(Zorva_VOR(signal.data() + 300, signal.data() + 300, 400), c.expect_return);
    EXPECT_EQ(m_VAD_DECISION, c.expect_decision);
    EXPECT_EQ(m_update_e_thrs, 0.002);
    // The decision is the one snapshot field the call may change, so the expected value is patched
    // in and everything else must match exactly.
    before.decision = c.expect_decision;
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(memcmp(work, m_left_tmp, sizeof work), 0);
  }
}

// At 16 kHz the first frame ends at sample 512, so 100 samples complete none and the second call
// can only return the 0 stored by the forced one. A counter of 100, not 200, shows that the forced
// call's samples are not carried over.
TEST(BlockCall, ReturnsTheLastStoredDecisionWhenNoFrameCompletes) {
  engine_setup(16000);
  m_HangOverCnt_thrs = -999;
  const auto signal = test_signal(100);
  EXPECT_EQ(Zorva_VOR(signal.data(), signal.data(), 100), 0);
  Zorva_VOR_SetFs(16000);  // lifts the forced code
  EXPECT_EQ(Zorva_VOR(signal.data(), signal.data(), 100), 0);
  EXPECT_EQ(m_counter, 100);
}

TEST(BlockCall, AttenuationAt36dBAndTheTwoChannelFloor) {
  // Conditioned values seen through section 1's state: from zero state one
  // sample c leaves s1 = 8 * trunc(2.5 c).
  const struct {
    int16_t left, right;
    // The rows fit c = floor(x * 519 / 32768): 6314 gives 100.004, hence 100, while 6313 would
    // give 99.
    int32_t s1;
  } cases[] = {
      {32767, 32767, 8 * 1295},   // 32767 -> 518 at gain 519, 2.5 * 518 = 1295
      {-32768, -32768, 8 * -1297},  // -32768 -> -519, 2.5 * -519 = -1297.5
      {6314, 6314, 8 * 250},      // 6314 -> 100
      {32767, -32768, 8 * -2},    // mean -0.5 floors to -1 -> -1, 2.5 * -1 = -2.5
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << " " << c.right);
    engine_setup(16000);
    const int16_t l[1] = {c.left}, r[1] = {c.right};
    Zorva_VOR(l, c.left == c.right ? l : r, 1);
    EXPECT_EQ(m_VAD_data1[0], c.s1);
  }
}

TEST(BlockCall, TwoChannelMeanIsTheFloorAndEqualChannelsMatchMono) {
  // With unity gain, left -3 and right 0 average to -2 (floor), not -1.
  const std::vector<int16_t> minus3(600, -3), zero(600, 0), minus2(600, -2), minus1(600, -1);
  // Unity gain matters: at the 519 gain of the test above, -1 and -2 would both floor to -1 and
  // the two means could not be told apart.
  auto run = [](const std::vector<int16_t> &l, const std::vector<int16_t> &r, bool mono) {
    engine_setup(16000);
    unity_gain();
    Zorva_VOR(l.data(), mono ? l.data() : r.data(), static_cast<int>(l.size()));
    return snapshot();
  };
  const Snapshot stereo = run(minus3, zero, false);
  EXPECT_TRUE(stereo == run(minus2, minus2, true));
  EXPECT_FALSE(stereo == run(minus1, minus1, true));

  const auto signal = test_signal(5000, 7);
  // A second buffer with equal contents makes the channel pointers differ, so the two-channel mean
  // is really taken; (x + x) / 2 must give back x.
  const std::vector<int16_t> copy = signal;
  EXPECT_TRUE(run(signal, copy, false) == run(signal, signal, true));
}

TEST(BlockCall, LongBlocksAreProcessedAsConsecutive4096SampleCalls) {
  const auto signal = test_signal(10000, 3);
  engine_setup(16000);
  Zorva_VOR(signal.data(), signal.data(), 4096);
  Zorva_VOR(signal.data() + 4096, signal.data() + 4096, 4096);
  const int last = Zorva_VOR(signal.data() + 8192, signal.data() + 8192, 1808);
  const Snapshot separate = snapshot();
  // Comparing all 4096 entries also covers what earlier pieces left beyond the 1808 samples of the
  // last one.
  std::vector<int16_t> work(m_left_tmp, m_left_tmp + 4096);

  engine_setup(16000);
  EXPECT_EQ(Zorva_VOR(signal.data(), signal.data(), 10000), last);
  EXPECT_TRUE(snapshot() == separate);
  EXPECT_EQ(std::vector<int16_t>(m_left_tmp, m_left_tmp + 4096), work);
  // Frame ends are 511 samples apart after the first: 512 + 18 * 511 = 9710, and the next, 10221,
  // lies past the end.
  EXPECT_EQ(m_frm_cnt, 19);  // frame ends at 512, 1023, ... 9710
}

TEST(BlockCall, EmptyAndNegativeBlocksOnlyRunTheEarlyChecks) {
  const auto signal = test_signal(400);
  // The smallest int is written as a subtraction because 2147483648 does not fit an int, and the
  // list needs a single element type.
  for (int n : {0, -1, -4096, -2147483647 - 1}) {
    SCOPED_TRACE(n);
    engine_setup(16000);
    Zorva_VOR(signal.data(), signal.data(), 400);
    m_VAD_DECISION = 0;
    m_update_e_thrs = 1.0;
    Snapshot before = snapshot();
    EXPECT_EQ(Zorva_VOR(signal.data(), signal.data(), n), 0);
    EXPECT_EQ(m_update_e_thrs, 0.002);
    EXPECT_TRUE(snapshot() == before);

    m_HangOverCnt_thrs = 999;
    // Null pointers are passed because these exits must be taken before any sample is read.
    EXPECT_EQ(Zorva_VOR(nullptr, nullptr, n), 1);
    EXPECT_EQ(m_VAD_DECISION, 1);
    m_HangOverCnt_thrs = -999;
    EXPECT_EQ(Zorva_VOR(nullptr, nullptr, n), 0);
    EXPECT_EQ(m_VAD_DECISION, 0);
    // 45 ends the forcing and gain 0 selects the bypass, which returns 1 yet leaves the stored 0
    // alone.
    m_HangOverCnt_thrs = 45;
    m_gain_dB = 0;
    EXPECT_EQ(Zorva_VOR(nullptr, nullptr, n), 1);
    EXPECT_EQ(m_VAD_DECISION, 0);
  }
}

// Running with a stored 0 and then a stored 1 shows that the return value is the stored decision,
// not a constant; the bypass would have returned 1 both times.
TEST(BlockCall, WithoutARateProfileNothingIsProcessed) {
  reset_to_load_state();
  Zorva_VOR_SetMode(36);
  m_VAD_DECISION = 0;
  const auto signal = test_signal(600);
  EXPECT_EQ(Zorva_VOR(signal.data(), signal.data(), 600), 0);
  EXPECT_EQ(m_counter, 0);
  EXPECT_EQ(m_left_tmp[0], 0);
  m_VAD_DECISION = 1;
  EXPECT_EQ(Zorva_VOR(signal.data(), signal.data(), 600), 1);
}
