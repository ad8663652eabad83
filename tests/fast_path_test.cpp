// The fused per-sample path against the general arithmetic.
//
// The block call takes a fused loop when the gain, the coefficient record and
// the filter state allow it, and the general sections otherwise; both must
// give the same bits. Random streams run through the library block by block
// while an independent transcription of the general arithmetic (conditioning,
// two sections, framing) follows the same samples; after every block the work
// buffer, both filter states, the frame energy, the frame position and the
// number of frames decided must match. Between blocks the cases write the
// exported state the way a caller may (state words that are not multiples of
// 8, gains on both sides of the fused limit, caller-owned coefficient
// records, other frame sizes, input overlapping the work buffer), so that both
// paths and the switches between them are covered.
//
// The target forms of the fixed-point helpers (the ARMv5TE DSP multiplies
// where the build targets them), of the handle's input gain copy, of the
// frame energy's sum of squares and of the fused loop's state forms are
// compared with the portable references on edge and random operands.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <cmath>
#include <random>
#include <vector>

#include "filter/filter_arith.h"
#include "filter/filter_bound.h"
#include "filter/fused_cascade.h"
#include "fixed_point.h"
#include "framing.h"
#include "input_gain.h"
#include "legacy_state.h"
#include "model.h"
#include "target.h"
#if VELMORA_WORD64
#include "filter/word64/fused_forms.h"
#endif
#if VELMORA_SSE2_OUTPUT_GAIN
#include "x86/output_gain_sse2.h"
#endif
#include "block.h"
#include "detector_state.h"
#include "test_random.h"

using namespace vadtest;

namespace {

// ---------------------------------------------------------------------------
// Reference model of the general path, in 64-bit integers.

int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

struct ModelSection {
  int32_t s1 = 0, s2 = 0;
  int16_t step(int16_t in, const VadCoefRecord &k) {
    int32_t x = (5 * in) / 2;
    x = x > 32767 ? 32767 : (x < -32768 ? -32768 : x);
    const auto m = [](int32_t s, int16_t c) {
      return static_cast<int64_t>((static_cast<int64_t>(s) * c) >> 16);
    };
    const int32_t w = wrap32(static_cast<int64_t>(x) + m(s1, k.a1) + m(s2, k.a2));
    const int32_t y = wrap32(static_cast<int64_t>(w) + m(s1, k.b1) + m(s2, k.b2));
    const uint32_t p =
        static_cast<uint32_t>(y) * static_cast<uint32_t>(static_cast<int32_t>(k.gain));
    s2 = s1;
    s1 = static_cast<int32_t>(static_cast<uint32_t>(w) << 3);
    return static_cast<int16_t>(p >> 16);
  }
};

struct Model {
  ModelSection one, two;
  uint64_t energy = 0;
  int16_t counter = 0;
  long frames = 0;

  // One mono or two-channel block, as Zorva_VOR with n <= 4096.
  std::vector<int16_t> block(const int16_t *l, const int16_t *r, int n, int32_t g,
                             const VadCoefRecord &k, int32_t frame_size) {
    std::vector<int16_t> out(static_cast<size_t>(n));
    const int32_t last = wrap32(static_cast<int64_t>(frame_size) - 1);
    for (int i = 0; i < n; ++i) {
      const int32_t v = l == r ? l[i] : (l[i] + r[i]) >> 1;
      const int16_t c =
          static_cast<int16_t>(wrap32(static_cast<int64_t>(g) * v) >> 15);  // low 16 bits
      const int16_t f = two.step(one.step(c, k), k);
      out[static_cast<size_t>(i)] = f;
      energy += static_cast<uint64_t>(static_cast<int64_t>(f) * f);
      if (counter >= last) {
        ++frames;
        energy = 0;
        counter = 1;
      } else {
        counter = static_cast<int16_t>(counter + 1);
      }
    }
    return out;
  }

  void load_from_library() {
    one.s1 = m_VAD_data1[0];
    one.s2 = m_VAD_data1[1];
    two.s1 = m_VAD_data2[0];
    two.s2 = m_VAD_data2[1];
    energy = static_cast<uint64_t>(m_VAD_ENERGY);
    counter = m_counter;
  }
};

// ---------------------------------------------------------------------------
// Random streams.

using vadtest::Rng;

// Speech-like noise, tones, silence, full-scale square waves (whose steps
// drive section 1 past the range where section 2 needs no saturation) and
// raw full-range noise.
std::vector<int16_t> random_stream(Rng &rng, size_t n) {
  std::vector<int16_t> s(n);
  size_t i = 0;
  while (i < n) {
    const size_t len = static_cast<size_t>(rng.range(1, 3000));
    const int kind = rng.range(0, 4);
    const int amp = rng.range(0, 32767);
    const int period = rng.range(2, 200);
    for (size_t k = 0; k < len && i < n; ++k, ++i) {
      int v = 0;
      switch (kind) {
        case 0:
          v = static_cast<int>(rng.next() % 4001) - 2000;
          break;
        case 1:
          v = ((static_cast<int>(k) % period) * 2 * amp / period) - amp;
          break;
        case 2:
          v = 0;
          break;
        case 3:
          v = (static_cast<int>(k) / (period / 2 + 1)) % 2 ? 32767 : -32768;
          break;
        default:
          v = static_cast<int16_t>(rng.next() >> 16);
          break;
      }
      s[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    }
  }
  return s;
}

struct Case {
  int rate;
  int mode;
  bool stereo;
};

// Runs one case: blocks through the library and the model, with state
// writes between blocks, comparing everything after every block.
void run_case(const Case &c, uint32_t seed, bool perturb) {
  SCOPED_TRACE(testing::Message() << c.rate << " Hz, mode " << c.mode
                                  << (c.stereo ? ", stereo" : ", mono") << ", seed " << seed
                                  << (perturb ? ", state writes" : ""));
  Rng rng(seed);
  engine_setup(c.rate, c.mode);
  Zorva_VOR_SetHangOverTime(45);
  const auto left = random_stream(rng, 60000);
  const auto right = random_stream(rng, 60000);
  static VadCoefRecord own;  // a caller-owned record
  Model model;
  model.load_from_library();
  const long frames_before = m_frm_cnt;
  size_t pos = 0;
  int block_no = 0;
  while (pos + 4096 <= left.size()) {
    if (perturb) {
      switch (rng.range(0, 10)) {
        case 0:  // state words that are not multiples of 8
          m_VAD_data1[rng.range(0, 1)] ^= rng.range(1, 7);
          break;
        case 1:
          m_VAD_data2[rng.range(0, 1)] = static_cast<int32_t>(rng.next());
          break;
        case 2: {  // gains on both sides of the fused limit
          static const int32_t gains[] = {0, 1, 519, 13106, 13107, 13108, 32768, -5, 65380};
          m_gain_reducer = gains[rng.range(0, 8)];
          break;
        }
        case 3:  // a caller record equal to a table row: fused, compared by value
          own = *m_VAD_coef1;
          m_VAD_coef1 = &own;
          break;
        case 4:  // a caller record with other poles: fused, coefficients in registers
          own = *m_VAD_coef1;
          own.a1 = static_cast<int16_t>(own.a1 - rng.range(1, 300));
          own.gain = static_cast<int16_t>(rng.range(1000, 20000));
          m_VAD_coef1 = &own;
          break;
        case 5:  // another feed-forward row: general sections
          own = *m_VAD_coef1;
          own.b1 = static_cast<int16_t>(own.b1 + rng.range(-3, 3));
          own.b2 = static_cast<int16_t>(own.b2 + rng.range(-3, 3));
          m_VAD_coef1 = &own;
          break;
        case 6:  // back to the rate's own row and gain
          Zorva_VOR_SetFs(c.rate);
          Zorva_VOR_SetMode(c.mode);
          break;
        case 7: {  // other frame sizes, including beyond the 16-bit counter
          static const int32_t sizes[] = {1, 2, 256, 1536, 40000, -5};
          m_vad_frame_size = sizes[rng.range(0, 5)];
          break;
        }
        case 8:
          m_counter = static_cast<int16_t>(rng.next());
          break;
        case 9: {  // multiples of 8 on both sides of the bounds of the unwrapped loop
          static const int32_t q[] = {0,
                                      1 << 21,
                                      -(3 << 21),
                                      1 << 22,
                                      -(1 << 23),
                                      velmora::kBoundStateMax,
                                      velmora::kBoundStateMax + 1,
                                      -velmora::kBoundStateMax,
                                      -velmora::kBoundStateMax - 1,
                                      (1 << 28) - 1,
                                      -(1 << 28)};
          static const int32_t d[] = {0,       1 << 16,  -(1 << 17),
                                      1 << 19, velmora::kBoundStepMax, velmora::kBoundStepMax + 1,
                                      -velmora::kBoundStepMax, -velmora::kBoundStepMax - 1};
          int32_t *words = rng.chance(50) ? m_VAD_data1 : m_VAD_data2;
          const int32_t q1 = q[rng.range(0, 10)];
          words[0] = static_cast<int32_t>(static_cast<uint32_t>(q1) << 3);
          words[1] = static_cast<int32_t>(static_cast<uint32_t>(q1 - d[rng.range(0, 7)]) << 3);
          break;
        }
        default:
          break;
      }
      model.load_from_library();
    }
    const int n = rng.chance(10) ? 4096 : rng.range(1, 1200);
    const int16_t *l = left.data() + pos;
    const int16_t *r = c.stereo ? right.data() + pos : l;
    const std::vector<int16_t> want =
        model.block(l, r, n, m_gain_reducer, *m_VAD_coef1, m_vad_frame_size);
    Zorva_VOR(l, r, n);
    ++block_no;
    ASSERT_EQ(std::vector<int16_t>(m_left_tmp, m_left_tmp + n), want) << "block " << block_no;
    ASSERT_EQ(m_VAD_data1[0], model.one.s1) << "block " << block_no;
    ASSERT_EQ(m_VAD_data1[1], model.one.s2) << "block " << block_no;
    ASSERT_EQ(m_VAD_data2[0], model.two.s1) << "block " << block_no;
    ASSERT_EQ(m_VAD_data2[1], model.two.s2) << "block " << block_no;
    ASSERT_EQ(static_cast<uint64_t>(m_VAD_ENERGY), model.energy) << "block " << block_no;
    ASSERT_EQ(m_counter, model.counter) << "block " << block_no;
    // m_frm_cnt counts the frames decided, up to 10000.
    const long decided = frames_before + model.frames;
    ASSERT_EQ(m_frm_cnt, decided < 10000 ? decided : 10000) << "block " << block_no;
    pos += static_cast<size_t>(n);
  }
  Zorva_VOR_SetFs(c.rate);
}

}  // namespace

TEST(FastPath, MatchesTheGeneralArithmeticOnRandomStreams) {
  // Modes 36, 20 and 8 take the fused loop (gain 519, 3276, 13045), 7 and 1
  // dB too with the saturating pre-scale (gain 14636, 29204), 0 dB and the
  // amplifying modes the general sections.
  for (const RateRow &rate : kRates) {
    for (int mode : {36, 20, 8, 7, 1, -6}) {
      for (bool stereo : {false, true}) {
        run_case({rate.rate_hz, mode, stereo}, static_cast<uint32_t>(rate.rate_hz * 7 + mode), false);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(FastPath, FallsBackAndResumesWhenCallersWriteTheState) {
  for (const RateRow &rate : kRates) {
    for (bool stereo : {false, true}) {
      for (uint32_t seed = 1; seed <= 3; ++seed) {
        run_case({rate.rate_hz, 36, stereo}, seed * 1000 + static_cast<uint32_t>(rate.rate_hz), true);
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(FastPath, InputOverlappingTheWorkBuffer) {
  // The block call reads the caller's buffer before anything is written to
  // m_left_tmp; a caller may even pass (a part of) m_left_tmp itself.
  for (int offset : {0, 1, -1, 100}) {
    SCOPED_TRACE(offset);
    engine_setup(16000);
    Rng rng(static_cast<uint32_t>(offset + 50));
    const auto signal = random_stream(rng, 4096);
    Model model;
    model.load_from_library();
    for (int b = 0; b < 5; ++b) {
      const int n = 1000;
      int16_t *in = m_left_tmp + 200 + offset;
      if (offset == 0) in = m_left_tmp;
      memcpy(in, signal.data() + b * 500, n * sizeof(int16_t));
      const std::vector<int16_t> copy(in, in + n);
      const std::vector<int16_t> want =
          model.block(copy.data(), copy.data(), n, m_gain_reducer, *m_VAD_coef1, m_vad_frame_size);
      Zorva_VOR(in, in, n);
      ASSERT_EQ(std::vector<int16_t>(m_left_tmp, m_left_tmp + n), want) << "block " << b;
      ASSERT_EQ(m_VAD_data2[0], model.two.s1);
      ASSERT_EQ(m_VAD_ENERGY, static_cast<int64_t>(model.energy));
    }
  }
}

TEST(FastPath, FusedLoopOnTheCallersSamplesMatchesTheGeneralArithmetic) {
  // The fused loop reading the caller's mono samples, conditioning them
  // itself, and also applying an input gain (the handle's, or 16384: none)
  // to them first, as targets with VELMORA_FUSE_CONDITIONING and
  // VELMORA_FUSE_INPUT_GAIN take a block, in this target's state form:
  // against the model on the samples at that input gain.
  using namespace velmora;
  struct FromSamples {
    int input;
    int16_t ig;
  };
  static const FromSamples kInputs[] = {
      {fused::kFromSamples, int16_t{1 << 14}},
      {fused::kFromSamplesAtInputGain, int16_t{1 << 14}},
      {fused::kFromSamplesAtInputGain, static_cast<int16_t>(kInputGainQ14)},
  };
  for (const RateRow &rate : kRates) {
    for (int mode : {36, 20, 8}) {
      for (const FromSamples &from : kInputs) {
        SCOPED_TRACE(testing::Message() << rate.rate_hz << " Hz, mode " << mode << ", input "
                                        << from.input << ", input gain " << from.ig);
        engine_setup(rate.rate_hz, mode);
        Rng rng(static_cast<uint32_t>(rate.rate_hz + mode + from.input * 7 + from.ig));
        const auto signal = random_stream(rng, 30000);
        Model model;
        model.load_from_library();
        for (size_t pos = 0, block = 1;; ++block) {
          const int n = rng.range(1, 1200);
          if (pos + static_cast<size_t>(n) > signal.size()) break;
          const int16_t *src = signal.data() + pos;
          std::vector<int16_t> gained(src, src + n);
          if (from.input == fused::kFromSamplesAtInputGain) {
            for (int16_t &v : gained) v = gain_q14_wrap_ref(from.ig, v);
          }
          LegacyState s;
          const int32_t g = m_gain_reducer;
          ASSERT_TRUE(fused_cascade_applies(s, g, *m_VAD_coef1));
          const std::vector<int16_t> want =
              model.block(gained.data(), gained.data(), n, g, *m_VAD_coef1, m_vad_frame_size);
          if (from.input == fused::kFromSamples) {
            fused::fused_dispatch<fused::kFromSamples>(s, src, static_cast<int16_t>(g), from.ig,
                                                       m_left_tmp, n, *m_VAD_coef1);
          } else {
            fused::fused_dispatch<fused::kFromSamplesAtInputGain>(
                s, src, static_cast<int16_t>(g), from.ig, m_left_tmp, n, *m_VAD_coef1);
          }
          ASSERT_EQ(std::vector<int16_t>(m_left_tmp, m_left_tmp + n), want) << "block " << block;
          ASSERT_EQ(m_VAD_data1[0], model.one.s1) << "block " << block;
          ASSERT_EQ(m_VAD_data1[1], model.one.s2) << "block " << block;
          ASSERT_EQ(m_VAD_data2[0], model.two.s1) << "block " << block;
          ASSERT_EQ(m_VAD_data2[1], model.two.s2) << "block " << block;
          ASSERT_EQ(static_cast<uint64_t>(m_VAD_ENERGY), model.energy) << "block " << block;
          ASSERT_EQ(m_counter, model.counter) << "block " << block;
          pos += static_cast<size_t>(n);
        }
      }
    }
  }
}

TEST(FastPath, HandlePathMatchesTheEngineOnScaledSamples) {
  // The handle's 1.8 copy feeds the fused loop through the engine call.
  Rng rng(77);
  const auto signal = random_stream(rng, 20 * 320);
  std::vector<uint64_t> storage((sizeof(VadHandle) + 320 * sizeof(int16_t)) / 8 + 1);
  VadHandle *h = reinterpret_cast<VadHandle *>(storage.data());
  reset_to_load_state();
  VoiceActivityDetectionInit();
  VoiceActivityDetectionConfigAll(h, 16000, 640, nullptr, 1, 0, 0, 0);
  Model model;
  model.load_from_library();
  for (int b = 0; b < 20; ++b) {
    std::vector<int16_t> scaled(320);
    for (int i = 0; i < 320; ++i) {
      scaled[static_cast<size_t>(i)] =
          static_cast<int16_t>((signal[static_cast<size_t>(b * 320 + i)] * 29491) >> 14);
    }
    const auto want =
        model.block(scaled.data(), scaled.data(), 320, m_gain_reducer, *m_VAD_coef1, 512);
    h->pInOut = const_cast<int16_t *>(signal.data()) + b * 320;
    h->frameLength = 640;
    VoiceActivityDetectionExe(h);
    ASSERT_EQ(std::vector<int16_t>(m_left_tmp, m_left_tmp + 320), want) << "block " << b;
    ASSERT_EQ(std::vector<int16_t>(h->workSamples, h->workSamples + 320), scaled);
  }
}

// ---------------------------------------------------------------------------
// The frame decision: settled on estimates of the logarithms where they are
// far enough from the threshold, computed exactly otherwise. Compared with a
// transcription of the exact computation on random and near-threshold
// frames, in every state the decision reads.

namespace {

struct DecisionState {
  double mean_e, mean_sd, mean_szc, coef, c_coef, coefzc, c_coefzc, w_e, w_le, w_sd, w_zc;
  double thr, ceiling;
  int32_t frame_size, frm_cnt, hang, hang_thrs, warmup;
};

void apply(const DecisionState &d) {
  m_MeanE = d.mean_e;
  m_MeanSD = d.mean_sd;
  m_MeanSZC = d.mean_szc;
  m_COEF = d.coef;
  m_C_COEF = d.c_coef;
  m_COEFZC = d.coefzc;
  m_C_COEFZC = d.c_coefzc;
  m_WEIGHT_E = d.w_e;
  m_WEIGHT_LE = d.w_le;
  m_WEIGHT_SD = d.w_sd;
  m_WEIGHT_ZC = d.w_zc;
  VOICE_THR = d.thr;
  m_update_e_thrs = d.ceiling;
  m_vad_frame_size = d.frame_size;
  m_frm_cnt = d.frm_cnt;
  m_HangOverCnt = d.hang;
  m_HangOverCnt_thrs = d.hang_thrs;
  m_md_frm_cnt_thrs = d.warmup;
}

int32_t trunc_sat(double d) {
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// The exact computation, on a copy of the state.
struct DecisionResult {
  int decision;
  double mean_e, mean_szc;
  int32_t frm_cnt, hang;
};

DecisionResult exact_decision(DecisionState d, double energy) {
  double x = energy * (1.0 / 32768.0);
  x = x * (1.0 / 32768.0);
  if (x < 0.0) x = -x;
  const double frames_div = static_cast<double>(
      static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(d.frame_size) + 1u)));
  const double rms = sqrt((x + 0.0001) / frames_div);
  double u;
  if (rms > 0.001) {
    u = rms < d.ceiling ? rms : d.ceiling;
  } else {
    u = 0.001;
  }
  d.mean_e = d.c_coef * u + d.coef * d.mean_e;
  d.mean_szc = d.c_coefzc * 0.0 + d.coefzc * d.mean_szc;
  const double level_db = log10(rms);
  const double background_db = log10(d.mean_e);
  int decision;
  if (d.frm_cnt <= d.warmup) {
    decision = 1;
  } else {
    double s = (level_db * 20.0 - background_db * 20.0) * d.w_e;
    s = (rms - d.mean_e) * d.w_le + s;
    s = (0.0 - d.mean_sd) * d.w_sd + s;
    s = (0.0 - d.mean_szc) * d.w_zc + s;
    if (s > static_cast<double>(trunc_sat(d.thr))) {
      d.hang = 0;
      decision = 1;
    } else if (d.hang < d.hang_thrs) {
      d.hang = d.hang + 1;
      decision = 1;
    } else {
      decision = 0;
    }
  }
  if (d.frm_cnt < 10000) d.frm_cnt = d.frm_cnt + 1;
  return {decision, d.mean_e, d.mean_szc, d.frm_cnt, d.hang};
}

// Bit-identical, except that any two NaNs match: which operand's NaN an
// addition of two NaNs passes on is the compiler's choice of operand order.
bool same_bits(double a, double b) {
  if (a != a && b != b) return true;
  return memcmp(&a, &b, sizeof a) == 0;
}

void check_decision(const DecisionState &d, double energy, long *checked) {
  const DecisionResult want = exact_decision(d, energy);
  apply(d);
  const int got = Zorva_VOR_VAD_frame(energy);
  ++*checked;
  ASSERT_EQ(got, want.decision) << "energy " << energy << " MeanE " << d.mean_e << " thr " << d.thr
                                << " N " << d.frame_size;
  ASSERT_EQ(m_VAD_DECISION, want.decision);
  ASSERT_TRUE(same_bits(m_MeanE, want.mean_e)) << m_MeanE << " " << want.mean_e;
  ASSERT_TRUE(same_bits(m_MeanSZC, want.mean_szc))
      << m_MeanSZC << " " << want.mean_szc << " C " << d.c_coefzc << " K " << d.coefzc << " S "
      << d.mean_szc;
  ASSERT_EQ(m_frm_cnt, want.frm_cnt);
  ASSERT_EQ(m_HangOverCnt, want.hang);
}

DecisionState default_state(int32_t frame_size, double thr) {
  return {0.0015, 0.0, 0.0, 0.985, 0.015,      0.985, 0.015, 1.0, 0.0,
          0.0,    0.0, thr, 0.002, frame_size, 30,    0,     45,  25};
}

}  // namespace

TEST(FastPath, FrameDecisionMatchesTheExactComputation) {
  std::mt19937_64 e(99);
  auto uniform = [&](double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(e() >> 11) / 9007199254740992.0;
  };
  long checked = 0;
  const int32_t sizes[] = {256, 512, 768, 1024, 1280, 1536, 1, 0, -1, -2, 40000, 1 << 24, 1 << 25};
  // Random frames over the whole range of levels and states.
  for (int k = 0; k < 40000; ++k) {
    DecisionState d =
        default_state(sizes[e() % 13], static_cast<double>(static_cast<int>(e() % 41) - 20) +
                                           (e() % 4 == 0 ? 0.5 : 0.0));
    d.mean_e = uniform(0.0009, 0.0021);
    d.frm_cnt = static_cast<int32_t>(e() % 40);
    d.hang = static_cast<int32_t>(e() % 50);
    switch (e() % 14) {
      case 0:
        d.mean_e = (e() % 2) ? 0.0 : -0.001;
        break;
      case 1:
        d.mean_e = e() % 2 ? INFINITY : NAN;
        break;
      case 2:
        d.mean_e = 1e-310;
        break;  // subnormal
      case 3:
        d.w_le = 1.0;
        break;
      case 4:
        d.w_e = 0.5;
        break;
      case 5:
        d.mean_sd = INFINITY;
        d.w_sd = 0.0;
        break;
      case 6:
        d.ceiling = uniform(0.0, 0.004);
        break;
      case 7:
        d.ceiling = (e() % 2) ? NAN : -1.0;
        break;
      case 8:
        d.thr = (e() % 2) ? 1e12 : -1e12;
        break;
      case 9:
        d.mean_szc = uniform(-1.0, 1.0);
        d.w_zc = (e() % 2) ? 0.0 : 2.0;
        break;
      case 10: {  // the zero-crossing tracker's weights and signed zeros
        static const double weights[] = {0.015, -0.015, 0.0, -0.0, INFINITY, NAN, 1e-310};
        d.c_coefzc = weights[e() % 7];
        d.coefzc = weights[e() % 7];
        d.mean_szc = (e() % 2) ? -0.0 : 0.0;
        break;
      }
      default:
        break;
    }
    double energy = std::ldexp(uniform(1.0, 2.0), static_cast<int>(e() % 70)) - 1.0;
    switch (e() % 10) {
      case 0:
        energy = 0.0;
        break;
      case 1:
        energy = -energy;
        break;
      case 2:
        energy = (e() % 2) ? INFINITY : NAN;
        break;
      case 3:
        energy = std::ldexp(1.0, 62 + static_cast<int>(e() % 3));
        break;
      default:
        break;
    }
    check_decision(d, energy, &checked);
    if (HasFatalFailure()) return;
  }
  // Frames whose score lies just around the threshold, and whose level lies
  // around the tracker's bounds: the estimates must hand these to the exact
  // computation.
  for (int32_t n : {256, 512, 1536}) {
    for (int thr = -20; thr <= 20; ++thr) {
      for (double offset_db : {0.0, 1e-12, -1e-12, 1e-6, -1e-6, 0.004, -0.004, 0.02, -0.02, 0.5}) {
        DecisionState d = default_state(n, thr);
        d.mean_e = uniform(0.0012, 0.0018);
        // Background after the update, assuming the level beyond the ceiling.
        const double mean_after = d.c_coef * d.ceiling + d.coef * d.mean_e;
        const double rms = mean_after * pow(10.0, (thr + offset_db) / 20.0);
        const double energy = (rms * rms * (n + 1) - 0.0001) * 1073741824.0;
        for (double step : {-2.0, -1.0, 0.0, 1.0, 2.0}) {
          const double en = floor(energy) + step;
          if (en >= 0.0) check_decision(d, en, &checked);
          if (HasFatalFailure()) return;
        }
      }
    }
    for (double level : {0.001, 0.002}) {
      for (double rel : {0.0, 1e-15, -1e-15, 1e-9, -1e-9, 1e-4, -1e-4, 1e-3, -1e-3}) {
        const double rms = level * (1.0 + rel);
        const double energy = (rms * rms * (n + 1) - 0.0001) * 1073741824.0;
        for (double step : {-1.0, 0.0, 1.0}) {
          check_decision(default_state(n, -5), floor(energy) + step, &checked);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
  EXPECT_GT(checked, 40000);
}

// ---------------------------------------------------------------------------
// Target forms of the helpers against the portable references.

TEST(FastPathHelpers, TargetFormsEqualTheReferences) {
  using namespace velmora;
  const int32_t words[] = {0,
                           1,
                           -1,
                           7,
                           -8,
                           INT32_MAX,
                           INT32_MIN,
                           INT32_MAX - 7,
                           INT32_MIN + 8,
                           0x12345678,
                           -0x12345678,
                           65536,
                           -65536,
                           0x7FFF8000,
                           static_cast<int32_t>(0x80007FFF)};
  const int16_t coefs[] = {0,     1,     -1,    8192,  -16384, 15929,
                           -7749, 16232, -8042, 32767, -32768, 29491};
  std::mt19937 e(2024);
  std::vector<int32_t> a_values(words, words + sizeof words / sizeof words[0]);
  for (int k = 0; k < 20000; ++k) a_values.push_back(static_cast<int32_t>(e()));
  std::vector<int16_t> b_values(coefs, coefs + sizeof coefs / sizeof coefs[0]);
  for (int k = 0; k < 200; ++k) b_values.push_back(static_cast<int16_t>(e() >> 16));
  for (int32_t a : a_values) {
    for (int16_t b : b_values) {
      const int32_t acc = static_cast<int32_t>(e());
      ASSERT_EQ(mul32x16_shr16(a, b), mul32x16_shr16_ref(a, b)) << a << " " << b;
      ASSERT_EQ(mla32x16_shr16(acc, a, b), add32_wrap(acc, mul32x16_shr16_ref(a, b)))
          << acc << " " << a << " " << b;
      const int32_t q = sext29(a);
      ASSERT_EQ(shl32_wrap(q, 3), shl32_wrap(a, 3));
      ASSERT_EQ(sext29_wide(a), q);
      ASSERT_EQ(mul29x16_shr13_ref(q, b), mul32x16_shr16_ref(shl32_wrap(q, 3), b));
      ASSERT_EQ(mla29x16_shr13_wide(acc, sext29_wide(a), b),
                add32_wrap(acc, mul29x16_shr13_ref(q, b)));
      ASSERT_EQ(mul32_wrap_shr16(a, b), mul32_wrap_shr16_ref(a, b));
      ASSERT_EQ(add32_shr3(acc, a), add32_shr3_ref(acc, a));
      ASSERT_EQ(sub32_shr2(acc, a), sub32_shr2_ref(acc, a));
      ASSERT_EQ(mul32_wrap_shr16(a, b), static_cast<int32_t>(mul32x16_wrap_hi16(a, b)));
    }
  }
  for (int v = -32768; v <= 32767; ++v) {
    const int16_t x = static_cast<int16_t>(v);
    ASSERT_EQ(gain_q14_wrap(29491, x), gain_q14_wrap_ref(29491, x)) << v;
    ASSERT_EQ(prescale_2p5_sat16_split(v), prescale_2p5_sat16(x)) << v;
    for (uint64_t acc : {uint64_t{0}, uint64_t{0xFFFFFFFFu}, ~uint64_t{0} - 5, uint64_t{1} << 63}) {
      ASSERT_EQ(add_square64(acc, x), add_square64_ref(acc, x)) << v;
    }
    if (v >= -13107 && v <= 13107) {
      ASSERT_EQ(prescale_2p5(v), prescale_2p5_sat16(x)) << v;
    }
    for (int16_t b :
         {static_cast<int16_t>(0), static_cast<int16_t>(519), static_cast<int16_t>(13107),
          static_cast<int16_t>(32767), static_cast<int16_t>(-32768)}) {
      ASSERT_EQ(mul16x16(b, x), mul16x16_ref(b, x)) << b << " " << v;
    }
  }
}

// ---------------------------------------------------------------------------
// The bounds under which the fused loop keeps the filter values unwrapped
// and section 2's pre-scale unsaturated (filter_bound.h): their constants,
// recomputed for every row of the rate table from the impulse response of
// w[n] = u[n] + (a1 w[n-1] + a2 w[n-2]) / 8192, in long double.

namespace {

struct RowBounds {
  long double l1 = 0, k1 = 0, k2 = 0;  // sum |h|, sup |h[n+1] + b h[n]|, sup |b h[n]|
  long double g1 = 0, y1 = 0, y2 = 0;  // the same for y = w - 2 w' + w''
};

RowBounds row_bounds(const VadCoefRecord &k) {
  const long double a = k.a1 / 8192.0L, b = k.a2 / 8192.0L;
  // h[n], and the state's response r[n] = (h[n+1] + b h[n]) q - b h[n] d
  // for (q, d) = (1, 0) and (0, 1), with r[-1] = q, r[-2] = q - d.
  std::vector<long double> h = {1.0L, a};
  for (size_t n = 2; n < 400000; ++n) {
    h.push_back(a * h[n - 1] + b * h[n - 2]);
    if (n > 1000 && std::fabs(h[n]) < 1e-40L && std::fabs(h[n - 1]) < 1e-40L) break;
  }
  RowBounds r;
  const auto at = [&h](long n) { return n < 0 ? 0.0L : h[static_cast<size_t>(n)]; };
  const auto state = [&](long n, long double q, long double d) {
    if (n == -1) return q;
    if (n == -2) return q - d;
    return (at(n + 1) + b * at(n)) * q - b * at(n) * d;
  };
  for (long n = 0; n + 1 < static_cast<long>(h.size()); ++n) {
    r.l1 += std::fabs(at(n));
    r.k1 = std::max(r.k1, std::fabs(at(n + 1) + b * at(n)));
    r.k2 = std::max(r.k2, std::fabs(b * at(n)));
    r.g1 += std::fabs(at(n) - 2 * at(n - 1) + at(n - 2));
    r.y1 = std::max(r.y1, std::fabs(state(n, 1, 0) - 2 * state(n - 1, 1, 0) + state(n - 2, 1, 0)));
    r.y2 = std::max(r.y2, std::fabs(state(n, 0, 1) - 2 * state(n - 1, 0, 1) + state(n - 2, 0, 1)));
  }
  return r;
}

}  // namespace

TEST(FastPathBounds, ConstantsHoldForEveryRow) {
  using namespace velmora;
  for (const VadCoefRecord &k : kVadCoefTable) {
    SCOPED_TRACE(testing::Message() << "a1 " << k.a1 << " a2 " << k.a2);
    const RowBounds r = row_bounds(k);
    EXPECT_LT(r.l1, static_cast<long double>(kBoundImpulseL1));
    EXPECT_LT(r.k1, static_cast<long double>(kBoundStateGain));
    EXPECT_LT(r.k2, static_cast<long double>(kBoundStepGain));
    EXPECT_LT(r.g1, static_cast<long double>(kBoundFeedForwardL1Num) / kBoundFeedForwardL1Den);
    EXPECT_LT(r.y1, std::ldexp(1.0L, -static_cast<int>(kBoundStateShift)));
    EXPECT_LT(r.y2, std::ldexp(1.0L, -static_cast<int>(kBoundStepShift)));
    EXPECT_LE(k.gain, kBoundOutputGainMax);
    EXPECT_GE(k.gain, 0);
  }
}

TEST(FastPathBounds, WorstCaseInputsReachTheBoundsAndStayWithinThem) {
  // The input that drives section 1's value w (or its feed-forward value y)
  // furthest at sample N is full scale with the sign of h[N - k] (or of its
  // second difference g[N - k]). Run through the general arithmetic from
  // the largest state the bound admits, it must end near L1 (or G1) times
  // full scale, which shows that the sums describe the arithmetic, and never
  // exceed the row's bound.
  using namespace velmora;
  for (const VadCoefRecord &k : kVadCoefTable) {
    SCOPED_TRACE(testing::Message() << "a1 " << k.a1);
    const RowBounds bounds = row_bounds(k);
    const long double a = k.a1 / 8192.0L, b = k.a2 / 8192.0L;
    constexpr int kN = 20000;
    std::vector<long double> h = {1.0L, a};
    while (h.size() < static_cast<size_t>(kN) + 1) h.push_back(a * h.back() + b * h[h.size() - 2]);
    const auto at = [&h](long n) { return n < 0 ? 0.0L : h[static_cast<size_t>(n)]; };
    for (bool feed_forward : {false, true}) {
      SCOPED_TRACE(feed_forward ? "y" : "w");
      const int32_t g = feed_forward ? 519 : kFusedMaxGain;  // 36 dB, or the fused limit
      const int32_t x_max = prescale_2p5(g);
      const int32_t q = feed_forward ? 1 << 21 : kBoundStateMax;
      int32_t s1 = static_cast<int32_t>(static_cast<uint32_t>(q) << 3), s2 = s1;  // d = 0
      int64_t peak = 0, last = 0;
      for (long n = 0; n <= kN; ++n) {
        const long m = kN - n;
        const long double c = feed_forward ? at(m) - 2 * at(m - 1) + at(m - 2) : at(m);
        const int32_t x = c >= 0 ? x_max : -x_max;
        // One step of the general section on the pre-scaled input.
        const int32_t w =
            add32_wrap(add32_wrap(x, mul32x16_shr16_ref(s1, k.a1)), mul32x16_shr16_ref(s2, k.a2));
        const int32_t y =
            add32_wrap(add32_wrap(w, mul32x16_shr16_ref(s1, k.b1)), mul32x16_shr16_ref(s2, k.b2));
        s2 = s1;
        s1 = shl32_wrap(w, 3);
        last = feed_forward ? y : w;
        peak = std::max<int64_t>(peak, last < 0 ? -last : last);
      }
      const long double sum = feed_forward ? bounds.g1 : bounds.l1;
      const long double state_gain = feed_forward ? bounds.y1 : bounds.k1;
      EXPECT_GT(static_cast<long double>(last), 0.99L * sum * x_max);
      EXPECT_LE(static_cast<long double>(peak), sum * (x_max + 2) + state_gain * q);
      EXPECT_LT(peak, feed_forward ? kBoundFeedForwardMax : int64_t{1} << 28);
    }
  }
}

#if VELMORA_WORD64
TEST(FastPathBounds, BoundedFormEqualsTheWrappedForm) {
  // Within |w| < 2^28 the unwrapped step gives the wrapped one's output and
  // state; within +-13107 section 2's unsaturated pre-scale the saturating one.
  // Random states within +-2^26 and full-scale inputs keep w within 2^28.
  using namespace velmora;
  using namespace velmora::fused;
  std::mt19937 e(31);
  for (const VadCoefRecord &k : kVadCoefTable) {
    for (int i = 0; i < 200000; ++i) {
      const int32_t x = static_cast<int32_t>(e() % 65535) - 32767;
      const Word q1 = static_cast<int32_t>(e() % (1u << 27)) - (1 << 26);
      const Word q2 = static_cast<int32_t>(e() % (1u << 27)) - (1 << 26);
      Word wrapped = q2, bounded = q2, unused = 0, d = q1 - q2;
      const int32_t out_w = WrappedForm::step(x, q1, wrapped, unused, k.a1, k.a2, k.gain);
      const Word out_b = BoundedForm::step(x, q1, bounded, d, k.a1, k.a2, k.gain);
      // The same 16-bit output; the whole value where the product fits in
      // 32 bits (output within the 16-bit range).
      ASSERT_EQ(static_cast<int16_t>(out_b), static_cast<int16_t>(out_w))
          << x << " " << q1 << " " << q2;
      if (out_b >= -32768 && out_b <= 32767) {
        ASSERT_EQ(out_b, out_w) << x << " " << q1 << " " << q2;
      }
      ASSERT_EQ(bounded, wrapped) << x << " " << q1 << " " << q2;
      ASSERT_EQ(to_stored(bounded), to_stored(wrapped));
      ASSERT_EQ(d, bounded - q1);  // the step the next sample uses
      // Section 2's output, through the vector gain where the form defers it.
      Word wrapped2 = q2, bounded2 = q2, d2 = q1 - q2;
      const int16_t want2 = WrappedForm::step_output(x, q1, wrapped2, unused, k.a1, k.a2, k.gain);
      const BoundedForm::Output y2 = BoundedForm::step_output(x, q1, bounded2, d2, k.a1, k.a2, k.gain);
      int16_t got2 = 0;
      if constexpr (BoundedForm::kDeferredRun > 0) {
        BoundedForm::output_gain(&y2, &got2, 1, k.gain);
      } else {
        got2 = static_cast<int16_t>(y2);
      }
      ASSERT_EQ(got2, want2) << x << " " << q1 << " " << q2;
    }
  }
  for (int v = -13107; v <= 13107; ++v) {
    ASSERT_EQ(BoundedForm::section2_input(v), WrappedForm::section2_input(v)) << v;
  }
}
#endif

TEST(FastPathHelpers, SumOfSquaresEqualsTheReference) {
  using namespace velmora;
  Rng rng(5);
  std::vector<int16_t> buf(600);
  for (int trial = 0; trial < 200; ++trial) {
    for (int16_t &v : buf) {
      v = rng.chance(20) ? static_cast<int16_t>(rng.chance(50) ? -32768 : 32767)
                         : static_cast<int16_t>(rng.next() >> 16);
    }
    const int offset = rng.range(0, 7);
    const int n = trial < 64 ? trial : rng.range(0, 590);
    ASSERT_EQ(sum_of_squares(buf.data() + offset, n), sum_of_squares_ref(buf.data() + offset, n))
        << "offset " << offset << " n " << n;
  }
  std::vector<int16_t> full(4096, -32768);
  EXPECT_EQ(sum_of_squares(full.data(), 4096), uint64_t{4096} << 30);
}

#if VELMORA_SSE2_OUTPUT_GAIN
TEST(FastPathHelpers, VectorOutputGainEqualsTheReference) {
  // Bits 16..31 of y * gain for every row's gain, on edge and random words,
  // every length around the eight-sample steps.
  using namespace velmora;
  std::mt19937 e(17);
  std::vector<int32_t> y(300);
  for (const VadCoefRecord &k : kVadCoefTable) {
    for (int trial = 0; trial < 60; ++trial) {
      for (int32_t &v : y) {
        static const int32_t edges[] = {0, -1, 1, INT32_MAX, INT32_MIN, 65535, -65536, 32768};
        v = e() % 8 == 0 ? edges[e() % 8] : static_cast<int32_t>(e());
      }
      const int n = trial < 40 ? trial : static_cast<int>(e() % 300);
      std::vector<int16_t> got(static_cast<size_t>(n) + 1, 0x5A5A), want(got);
      sse2::output_gain(y.data(), got.data(), n, k.gain);
      for (int i = 0; i < n; ++i) want[static_cast<size_t>(i)] = mul32x16_wrap_hi16(y[static_cast<size_t>(i)], k.gain);
      ASSERT_EQ(got, want) << "gain " << k.gain << " n " << n;
    }
  }
}
#endif

#if VELMORA_SSE2_CONDITIONING
TEST(FastPathHelpers, VectorSaturatingConditioningEqualsTheScalarForm) {
  // The low attenuations' gains and the extremes below 2^15, mono and the
  // mean of two channels, edge and random samples, every length around the
  // eight-sample steps, in place and apart.
  using namespace velmora;
  std::mt19937 e(23);
  std::vector<int16_t> l(300), r(300);
  for (int32_t g : {13108, 14636, 18427, 23198, 29204, 32767}) {
    for (int trial = 0; trial < 60; ++trial) {
      for (std::size_t i = 0; i < l.size(); ++i) {
        static const int16_t edges[] = {0, -1, 1, INT16_MAX, INT16_MIN, 14706, -14707, 13107};
        l[i] = e() % 6 == 0 ? edges[e() % 8] : static_cast<int16_t>(e());
        r[i] = e() % 6 == 0 ? edges[e() % 8] : static_cast<int16_t>(e());
      }
      const int n = trial < 40 ? trial : static_cast<int>(e() % 300);
      for (bool stereo : {false, true}) {
        const int16_t *right = stereo ? r.data() : l.data();
        std::vector<int16_t> got(static_cast<size_t>(n) + 1, 0x5A5A), want(got);
        const int done = sse2::condition_prescaled_saturating(l.data(), right, got.data(), n, g);
        block_detail::condition_prescaled_saturating(l.data(), right, got.data(), n, g, done);
        block_detail::condition_prescaled_saturating(l.data(), right, want.data(), n, g);
        ASSERT_EQ(got, want) << "gain " << g << " n " << n << " stereo " << stereo;
        if (!stereo) {
          std::vector<int16_t> in_place(l.begin(), l.begin() + n);
          const int k = sse2::condition_prescaled_saturating(in_place.data(), in_place.data(),
                                                             in_place.data(), n, g);
          block_detail::condition_prescaled_saturating(l.data(), l.data(), in_place.data(), n, g,
                                                       k);
          ASSERT_EQ(in_place, std::vector<int16_t>(want.begin(), want.begin() + n));
        }
      }
    }
  }
}
#endif

TEST(FastPathHelpers, InputGainCopyEqualsTheInOrderCopy) {
  // Every alignment of the input, lengths around the word pairs, and every
  // overlap of the two buffers, against the in-order sample-by-sample copy.
  using namespace velmora;
  Rng rng(9);
  std::vector<int16_t> source(80);  // room for the furthest output
  for (int16_t &v : source) v = static_cast<int16_t>(rng.next() >> 16);
  source[3] = -32768;
  source[4] = 32767;
  source[5] = 18205;  // wraps
  for (int in_at = 8; in_at < 12; ++in_at) {
    for (int shift : {0, 1, -1, 2, -2, 3, 40}) {
      for (int n = 0; n < 20; ++n) {
        std::vector<int16_t> want(source), got(source);
        apply_input_gain_ref(want.data() + in_at, want.data() + in_at + shift, n);
        apply_input_gain(got.data() + in_at, got.data() + in_at + shift, n);
        ASSERT_EQ(got, want) << "input at " << in_at << ", output at +" << shift << ", n " << n;
      }
    }
  }
}
