// The frame cues on signals whose answer is known (tones, noise, clicks,
// silence, syllable-like tones), fed in pieces of any length, and beside a
// detector whose decisions they must never change.
#include "frame_cues.h"

#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include "test_signals.h"
#include "velmora/vad.h"

namespace {

using velmora::CueArithmetic;
using velmora::CueDetail;
using velmora::CueValues;
using velmora::FrameCues;
using velmora::SpeechGate;

constexpr double kPi = 3.14159265358979323846;
constexpr int kRates[] = {8000, 16000, 22050, 48000};

struct Frame {
  CueValues cues;
  int detector = 0;  // the detector's decision
  int gated = 0;     // after the speech gate
  double level_db = 0;
};

struct Pipeline {
  FrameCues *cues;
  SpeechGate *gate;
  std::vector<Frame> frames;
  bool as_the_layer_asks;
};

// The detector at rate over s with the cues beside it, fed in pieces of
// piece samples; each frame's cues in full, or as the decisions layer asks
// for them (the periodicity only where it decides the evidence of a frame
// the detector calls voice).
std::vector<Frame> run_cues(const std::vector<int16_t> &s, int rate, size_t piece,
                            CueArithmetic arithmetic = CueArithmetic::kFast,
                            bool as_the_layer_asks = false) {
  VelmoraVad *vad = velmora_vad_new(rate);
  const int frame = velmora_vad_frame_samples(vad);
  FrameCues cues(rate, frame, arithmetic);
  SpeechGate gate(static_cast<double>(rate) / frame);
  Pipeline p{&cues, &gate, {}, as_the_layer_asks};
  velmora_vad_set_frame_callback(
      vad,
      [](void *ctx, const VelmoraVadFrame *f) {
        auto &q = *static_cast<Pipeline *>(ctx);
        Frame r;
        const CueDetail detail = !q.as_the_layer_asks ? CueDetail::kFull
                                 : f->decision != 0   ? CueDetail::kEvidence
                                                      : CueDetail::kSkip;
        r.cues = q.cues->finish_frame(f->end_sample, detail);
        r.detector = f->decision;
        r.gated = q.gate->decide(f->decision, r.cues.evidence);
        r.level_db = f->level_db;
        q.frames.push_back(r);
      },
      &p);
  for (size_t at = 0; at < s.size();) {
    const size_t n = std::min(piece, s.size() - at);
    cues.begin_block(s.data() + at, n);
    velmora_vad_process(vad, s.data() + at, n);
    cues.end_block();
    at += n;
  }
  velmora_vad_free(vad);
  return p.frames;
}

std::vector<int16_t> shaped(size_t n, int rate, const std::function<double(double)> &f) {
  return vadtest::seeded_signal(n, vadtest::SeededNoise(7, 99u), 2, [&](size_t i, int) -> long {
    return lround(f(static_cast<double>(i) / rate));
  });
}

double harmonics(double t, double f0) {
  double v = 0;
  for (int h = 1; h <= 5; ++h) v += sin(2 * kPi * f0 * h * t) / h;
  return v;
}

// Known signals: the range each cue stays in on every frame after the first
// few (the history filling).
TEST(FrameCues, ValuesOnKnownSignals) {
  struct Case {
    std::string name;
    std::function<std::vector<int16_t>(size_t, int)> make;
    float periodicity_min, periodicity_max, crest_min, crest_max;
  };
  const std::vector<Case> cases = {
      {"150 Hz tone",
       [](size_t n, int r) {
         return shaped(n, r, [](double t) { return 8000 * sin(2 * kPi * 150 * t); });
       },
       0.9f, 1.0f, 1.0f, 2.0f},
      {"220 Hz with harmonics",
       [](size_t n, int r) {
         return shaped(n, r, [](double t) { return 6000 * harmonics(t, 220); });
       },
       0.9f, 1.0f, 1.0f, 2.0f},
      {"white noise",
       [](size_t n, int) {
         return vadtest::seeded_signal(n, vadtest::SeededNoise(3, 5u), 14,
                                       [](size_t, int v) -> long { return v; });
       },
       0.0f, 0.6f, 1.0f, 2.5f},
      {"clicks",
       [](size_t n, int r) {
         const size_t every = static_cast<size_t>(velmora_vad_rate_frame_samples(r));
         return vadtest::seeded_signal(
             n, vadtest::SeededNoise(4, 6u), 4,
             [every](size_t i, int v) -> long { return i % every < 4 ? 20000 : v; });
       },
       0.0f, 1.0f, 12.0f, 16.0f},
      {"silence", [](size_t n, int) { return std::vector<int16_t>(n, 0); }, 0.0f, 0.0f, 1.0f, 1.0f},
  };
  for (const Case &c : cases) {
    for (int rate : kRates) {
      SCOPED_TRACE(c.name + " at " + std::to_string(rate));
      const std::vector<Frame> frames =
          run_cues(c.make(static_cast<size_t>(rate), rate), rate, 320);
      ASSERT_GT(frames.size(), 20u);
      for (size_t k = 4; k < frames.size(); ++k) {
        const CueValues &v = frames[k].cues;
        EXPECT_GE(v.periodicity, c.periodicity_min) << "frame " << k;
        EXPECT_LE(v.periodicity, c.periodicity_max) << "frame " << k;
        EXPECT_GE(v.crest, c.crest_min) << "frame " << k;
        EXPECT_LE(v.crest, c.crest_max) << "frame " << k;
      }
    }
  }
}

// Speech evidence: a voiced tone rising and falling by syllables (4 Hz) has
// it; the same tone held steady, and noise rising and falling alike, do not.
TEST(FrameCues, EvidenceNeedsPeriodicityAndModulation) {
  struct Case {
    std::string name;
    bool periodic, modulated;
    double min_share, max_share;  // frames of evidence among those after 0.5 s
  };
  const std::vector<Case> cases = {
      {"syllables", true, true, 0.6, 1.0},
      {"steady tone", true, false, 0.0, 0.0},
      {"modulated noise", false, true, 0.0, 0.05},
  };
  for (const Case &c : cases) {
    for (int rate : kRates) {
      SCOPED_TRACE(c.name + " at " + std::to_string(rate));
      vadtest::SeededNoise noise(11, 3u);
      std::vector<int16_t> s(static_cast<size_t>(3 * rate));
      for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double env = c.modulated ? 0.05 + 0.95 * pow(sin(kPi * 4 * t), 2) : 0.5;
        const double v = c.periodic ? 7000 * harmonics(t, 130) : noise.next(15);
        s[i] = static_cast<int16_t>(lround(env * v));
      }
      const std::vector<Frame> frames = run_cues(s, rate, 320);
      int with = 0, counted = 0;
      for (const Frame &f : frames) {
        if (counted++ * 2 * velmora_vad_rate_frame_samples(rate) < rate) continue;
        with += f.cues.evidence;
      }
      const double share = static_cast<double>(with) / counted;
      EXPECT_GE(share, c.min_share);
      EXPECT_LE(share, c.max_share);
    }
  }
}

// Pieces of any length give the same cues, and the detector beside them
// decides as it does on plain 20 ms blocks: the cues read the samples and
// the frame records and change nothing; the gate only takes voice away.
TEST(FrameCues, PiecesAndDetectorUnchanged) {
  for (int rate : kRates) {
    SCOPED_TRACE(rate);
    const std::vector<int16_t> s = vadtest::test_signal(static_cast<size_t>(4 * rate));
    const std::vector<Frame> whole = run_cues(s, rate, s.size());
    VelmoraVad *plain = velmora_vad_new(rate);
    std::vector<std::pair<int, double>> records;
    velmora_vad_set_frame_callback(
        plain,
        [](void *ctx, const VelmoraVadFrame *f) {
          static_cast<std::vector<std::pair<int, double>> *>(ctx)->push_back(
              {f->decision, f->level_db});
        },
        &records);
    for (size_t at = 0; at < s.size(); at += static_cast<size_t>(rate / 50)) {
      velmora_vad_process(plain, s.data() + at, std::min<size_t>(rate / 50, s.size() - at));
    }
    velmora_vad_free(plain);
    ASSERT_EQ(records.size(), whole.size());
    int gated_off = 0;
    for (size_t k = 0; k < whole.size(); ++k) {
      EXPECT_EQ(whole[k].detector, records[k].first) << "frame " << k;
      EXPECT_EQ(whole[k].level_db, records[k].second) << "frame " << k;
      EXPECT_LE(whole[k].gated, whole[k].detector) << "frame " << k;
      gated_off += whole[k].detector - whole[k].gated;
    }
    EXPECT_GT(gated_off, 0);  // the test signal's sawtooth bursts are not speech-like
    for (size_t piece : {size_t{1}, size_t{7}, size_t{320}, size_t{4099}}) {
      const std::vector<Frame> parts = run_cues(s, rate, piece);
      ASSERT_EQ(parts.size(), whole.size()) << "pieces of " << piece;
      for (size_t k = 0; k < whole.size(); ++k) {
        EXPECT_EQ(parts[k].cues.periodicity, whole[k].cues.periodicity) << piece << " " << k;
        EXPECT_EQ(parts[k].cues.crest, whole[k].cues.crest) << piece << " " << k;
        EXPECT_EQ(parts[k].cues.modulation, whole[k].cues.modulation) << piece << " " << k;
        EXPECT_EQ(parts[k].gated, whole[k].gated) << piece << " " << k;
      }
    }
  }
}

// Signals for comparing one way of computing the cues with another: speech-
// like bursts, voiced syllables, noise rising and falling, clicks, and
// full-scale square waves (the extremes of the sums and squares) switched on
// and off.
std::vector<std::pair<std::string, std::vector<int16_t>>> comparison_signals(int rate) {
  const size_t n = static_cast<size_t>(3 * rate);
  vadtest::SeededNoise noise(21, 8u);
  std::vector<int16_t> syllables(n), noisy(n), square(n), clicks(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double env = 0.05 + 0.95 * pow(sin(kPi * 4 * t), 2);
    syllables[i] = static_cast<int16_t>(lround(env * 7000 * harmonics(t, 130 + 40 * t)));
    noisy[i] = static_cast<int16_t>(lround(env * noise.next(15)));
    const bool on = static_cast<int>(t * 5) % 2 == 0;
    square[i] = !on ? 0 : static_cast<int>(t * 150 * 2) % 2 == 0 ? 32767 : -32768;
    clicks[i] = i % static_cast<size_t>(rate / 7) < 3 ? -32768 : static_cast<int16_t>(noise.next(6));
  }
  return {{"speech-like bursts", vadtest::test_signal(n)},
          {"syllables", syllables},
          {"modulated noise", noisy},
          {"full-scale square", square},
          {"clicks", clicks}};
}

constexpr int kAllRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// The fast arithmetic (whole sub-blocks, SSE2 on x86-64, the modulation from
// a log2 estimate) against the reference (sample by sample, log10 each
// frame), at every rate, in pieces cutting sub-blocks and frames anywhere.
TEST(FrameCues, FastArithmeticMatchesTheReference) {
  for (int rate : kAllRates) {
    for (const auto &[name, s] : comparison_signals(rate)) {
      for (size_t piece : {size_t{7}, size_t{320}, size_t{4099}}) {
        SCOPED_TRACE(name + " at " + std::to_string(rate) + " in pieces of " +
                     std::to_string(piece));
        const std::vector<Frame> ref = run_cues(s, rate, s.size(), CueArithmetic::kReference);
        const std::vector<Frame> fast = run_cues(s, rate, piece, CueArithmetic::kFast);
        ASSERT_EQ(fast.size(), ref.size());
        for (size_t k = 0; k < ref.size(); ++k) {
          const CueValues &a = fast[k].cues, &b = ref[k].cues;
          ASSERT_EQ(a.periodicity, b.periodicity) << "frame " << k;
          ASSERT_EQ(a.crest, b.crest) << "frame " << k;
          ASSERT_NEAR(a.modulation, b.modulation, 0.01) << "frame " << k;
          ASSERT_EQ(a.modulation > 1.5f, b.modulation > 1.5f) << "frame " << k;
          ASSERT_EQ(a.evidence, b.evidence) << "frame " << k;
          ASSERT_EQ(fast[k].gated, ref[k].gated) << "frame " << k;
        }
      }
    }
  }
}

// The evidence as the decisions layer asks for it (periodicity only where it
// decides, of as few frames as decide it) is the full computation's, on the
// frames the detector calls voice, and so are the gate's decisions.
TEST(FrameCues, EvidenceAsTheLayerAsksIsTheFullOnes) {
  for (int rate : kRates) {
    for (const auto &[name, s] : comparison_signals(rate)) {
      SCOPED_TRACE(name + " at " + std::to_string(rate));
      const std::vector<Frame> full = run_cues(s, rate, 320);
      const std::vector<Frame> asked = run_cues(s, rate, 320, CueArithmetic::kFast, true);
      ASSERT_EQ(asked.size(), full.size());
      SpeechGate gate(static_cast<double>(rate) / velmora_vad_rate_frame_samples(rate));
      int evidence = 0;
      for (size_t k = 0; k < full.size(); ++k) {
        const bool expected = full[k].cues.evidence && full[k].detector != 0;
        EXPECT_EQ(asked[k].cues.evidence, expected) << "frame " << k;
        EXPECT_EQ(asked[k].gated, gate.decide(full[k].detector, expected)) << "frame " << k;
        evidence += asked[k].cues.evidence;
      }
      if (name == "syllables") {
        EXPECT_GT(evidence, 0);
      }
    }
  }
}

// The gate: the detector's voice from a frame of evidence on, until 1 s
// passes without evidence (4 frames at 4 frames a second) or the detector
// has called 0.7 s (3 frames) voice without evidence; pauses count only
// towards the first.
TEST(SpeechGate, OpensOnEvidenceClosesAfterTheHolds) {
  struct Case {
    std::string name;
    std::string detector, evidence, expected;
  };
  const std::vector<Case> cases = {
      {"no evidence", "1111", "0000", "0000"},
      {"opens on evidence", "1111", "0100", "0111"},
      {"stays open over a pause", "1101", "1000", "1101"},
      {"closes after 0.7 s of voice without evidence", "111111", "100000", "111000"},
      {"closes after 1 s without evidence", "10101", "10000", "10100"},
      {"a pause as long as the hold closes it", "1000011", "1000000", "1000000"},
      {"evidence renews both holds", "11111111", "10100000", "11111000"},
      {"evidence in silence opens it for what follows", "0111", "1000", "0110"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SpeechGate gate(4.0);
    std::string got;
    for (size_t k = 0; k < c.detector.size(); ++k) {
      got += static_cast<char>('0' + gate.decide(c.detector[k] - '0', c.evidence[k] == '1'));
    }
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
