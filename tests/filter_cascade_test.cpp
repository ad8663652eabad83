// The two high-pass sections, against values worked out by hand and an
// independent model of the arithmetic.
#include <gtest/gtest.h>
#include <math.h>

#include "detector_state.h"
#include "test_signals.h"

using namespace vadtest;

namespace {

// Model of one section written from the transfer function, in exact
// integer-valued doubles and explicit modular reduction.
struct ModelSection {
  double s1 = 0, s2 = 0;  // delayed values x8

  static double wrap32(double v) {  // v mod 2^32, as a two's-complement value
    v = fmod(v, 4294967296.0);
    if (v < 0) v += 4294967296.0;
    return v >= 2147483648.0 ? v - 4294967296.0 : v;
  }
  static double wrap16(double v) {
    v = fmod(v, 65536.0);
    if (v < 0) v += 65536.0;
    return v >= 32768.0 ? v - 65536.0 : v;
  }
  static double scaled(double s, int c) { return floor(s * c / 65536.0); }

  int16_t step(int16_t in, const VadCoefRecord &k) {
    double x = trunc(2.5 * in);
    x = x > 32767 ? 32767 : (x < -32768 ? -32768 : x);
    const double w = wrap32(wrap32(x + scaled(s1, k.a1)) + scaled(s2, k.a2));
    const double y = wrap32(wrap32(w + scaled(s1, k.b1)) + scaled(s2, k.b2));
    double p = fmod(y * k.gain, 4294967296.0);  // y * gain mod 2^32, unsigned
    if (p < 0) p += 4294967296.0;
    const double out = wrap16(floor(p / 65536.0));
    s2 = s1;
    s1 = wrap32(w * 8);
    return static_cast<int16_t>(out);
  }
};

// Conditioning at gain g (Q15), as a model.
int16_t model_condition(int32_t g, int16_t v) {
  return static_cast<int16_t>(ModelSection::wrap16(floor(ModelSection::wrap32(double(g) * v) / 32768.0)));
}

}  // namespace

TEST(FilterCascade, ImpulseWorkedOutByHand) {
  // 6314 conditions to 100 at 36 dB. Section 1 gives 60, -4, -4 and section 2
  // 36, -5, -5 with the 16000 Hz row (see the worked steps in the model).
  engine_setup(16000);
  const int16_t block[3] = {6314, 0, 0};
  Zorva_VOR(block, block, 3);
  EXPECT_EQ(m_left_tmp[0], 36);
  EXPECT_EQ(m_left_tmp[1], -5);
  EXPECT_EQ(m_left_tmp[2], -5);
  EXPECT_EQ(m_VAD_data1[0], 8 * 708);  // w = 945 - 237
  EXPECT_EQ(m_VAD_data1[1], 8 * 486);
  EXPECT_EQ(m_VAD_data2[0], 8 * 394);  // w = -10 + 546 - 142
  EXPECT_EQ(m_VAD_data2[1], 8 * 281);
  EXPECT_EQ(m_VAD_ENERGY, 36 * 36 + 25 + 25);
}

TEST(FilterCascade, PreScaleTruncatesAndSaturates) {
  // One sample from zero state leaves s1 = 8 * x, x the pre-scaled input.
  const struct {
    int16_t in;
    int32_t x;
  } cases[] = {
      {20000, 32767},  {13107, 32767},  {13106, 32765},  {-13107, -32767},
      {-13108, -32768}, {-32768, -32768}, {1, 2},         {-1, -2},
      {3, 7},          {-3, -7},         {0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    engine_setup(16000);
    unity_gain();
    Zorva_VOR(&c.in, &c.in, 1);
    EXPECT_EQ(m_VAD_data1[0], 8 * c.x);
    EXPECT_EQ(m_VAD_data1[1], 0);
  }
}

TEST(FilterCascade, ZerosStayZero) {
  engine_setup(48000);
  const std::vector<int16_t> zeros(4096, 0);
  m_left_tmp[5] = 77;
  Zorva_VOR(zeros.data(), zeros.data(), 4096);
  for (int16_t v : m_left_tmp) ASSERT_EQ(v, 0);
  EXPECT_EQ(m_VAD_data1[0] | m_VAD_data1[1] | m_VAD_data2[0] | m_VAD_data2[1], 0);
  EXPECT_EQ(m_VAD_ENERGY, 0);
}

TEST(FilterCascade, MatchesTheModelSampleBySampleAtEveryRate) {
  // Full-scale material at several gains, including amplifying ones whose
  // conditioned and filtered values wrap.
  for (const RateRow &rate : kRates) {
    for (int mode : {36, 6, -6, -20}) {
      SCOPED_TRACE(testing::Message() << rate.rate_hz << " Hz, mode " << mode);
      engine_setup(rate.rate_hz, mode);
      const VadCoefRecord k = *m_VAD_coef1;
      ModelSection one, two;
      const auto signal = test_signal(3 * 4096 + 100, static_cast<unsigned>(rate.rate_hz + mode));
      size_t pos = 0;
      for (int n : {4096, 1, 2000, 4096, 2099}) {
        Zorva_VOR(signal.data() + pos, signal.data() + pos, n);
        for (int i = 0; i < n; ++i) {
          const int16_t c = model_condition(m_gain_reducer, signal[pos + i]);
          const int16_t want = two.step(one.step(c, k), k);
          ASSERT_EQ(m_left_tmp[i], want) << "sample " << pos + i;
        }
        pos += n;
        EXPECT_EQ(m_VAD_data1[0], one.s1);
        EXPECT_EQ(m_VAD_data1[1], one.s2);
        EXPECT_EQ(m_VAD_data2[0], two.s1);
        EXPECT_EQ(m_VAD_data2[1], two.s2);
      }
    }
  }
}

TEST(FilterCascade, SplitBlocksGiveTheSameOutputAsOneBlock) {
  const auto signal = test_signal(1000, 11);
  engine_setup(16000);
  Zorva_VOR(signal.data(), signal.data(), 1000);
  const std::vector<int16_t> whole(m_left_tmp + 400, m_left_tmp + 1000);
  const Snapshot one_call = snapshot();

  engine_setup(16000);
  Zorva_VOR(signal.data(), signal.data(), 400);
  Zorva_VOR(signal.data() + 400, signal.data() + 400, 600);
  EXPECT_EQ(std::vector<int16_t>(m_left_tmp, m_left_tmp + 600), whole);
  EXPECT_TRUE(snapshot() == one_call);
}

TEST(FilterCascade, HighPassResponseAt16kHz) {
  // Steady sines after both sections, relative to the conditioned amplitude.
  const struct {
    double hz, ratio;
  } cases[] = {{1000, 0.39}, {100, 0.19}, {50, 0.024}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.hz);
    engine_setup(16000);
    unity_gain();
    const int n = 16000;
    std::vector<int16_t> sine(n);
    for (int i = 0; i < n; ++i) sine[i] = static_cast<int16_t>(lround(8000 * sin(2 * M_PI * c.hz * i / 16000)));
    int peak = 0;
    for (int pos = 0; pos < n; pos += 4000) {
      Zorva_VOR(sine.data() + pos, sine.data() + pos, 4000);
      if (pos >= 8000)
        for (int i = 0; i < 4000; ++i) peak = std::max(peak, abs(m_left_tmp[i]));
    }
    EXPECT_NEAR(peak / 8000.0, c.ratio, c.ratio * 0.1);
  }
}
