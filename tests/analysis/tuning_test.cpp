// The settings search against real detector runs: the table's counts for a
// sample of settings at every rate, block length and channel layout equal
// those of running the detector with the setting; the ranking finds the
// optimum a brute-force search over real runs finds; threads change nothing.
#include "tuning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tool_test_support.h"
#include "velmora/vad.h"

namespace vtool {
namespace {

// An in-memory input handed out in pieces of varying length.
class VectorSource : public SampleSource {
 public:
  VectorSource(const std::vector<int16_t> *left, const std::vector<int16_t> *right, uint32_t seed)
      : left_(left), right_(right), rng_(seed) {}
  std::size_t read(int16_t *l, int16_t *r, std::size_t max) override {
    const std::size_t left_over = left_->size() - pos_;
    const std::size_t n = std::min({max, left_over, std::size_t{1} + rng_() % 3000});
    std::copy_n(left_->data() + pos_, n, l);
    if (right_ != nullptr) std::copy_n(right_->data() + pos_, n, r);
    pos_ += n;
    return n;
  }

 private:
  const std::vector<int16_t> *left_, *right_;
  std::mt19937 rng_;
  std::size_t pos_ = 0;
};

struct Fixture {
  std::vector<int16_t> left, right;
  TuneInput input;
};

// A varied signal (levels, tones and noise changing every 50 to 600 ms)
// with reference spans that cut across it.
std::unique_ptr<Fixture> varied_fixture(int rate, int block, bool stereo, uint32_t seed) {
  auto f = std::make_unique<Fixture>();
  f->left = tooltest::make_varied(rate, 3.0, seed);
  if (stereo) f->right = tooltest::make_varied(rate, 3.0, seed + 100);
  f->input.name = "varied";
  f->input.rate = rate;
  f->input.block_samples = block;
  f->input.stereo = stereo;
  f->input.reference = {{0.4, 1.1}, {1.25, 1.3}, {1.9, 2.7}};
  Fixture *p = f.get();
  f->input.open = [p, seed] {
    return std::make_unique<VectorSource>(&p->left, p->input.stereo ? &p->right : nullptr, seed);
  };
  return f;
}

void expect_same_counts(const FrameCounts &a, const FrameCounts &b) {
  EXPECT_EQ(a.speech, b.speech);
  EXPECT_EQ(a.speech_voice, b.speech_voice);
  EXPECT_EQ(a.nonspeech, b.nonspeech);
  EXPECT_EQ(a.nonspeech_voice, b.nonspeech_voice);
  EXPECT_EQ(a.far, b.far);
  EXPECT_EQ(a.far_voice, b.far_voice);
}

TEST(Tuning, TableEqualsRealRunsAtEveryRate) {
  const TuneRange range{14, 44, -14, 14, 45};
  std::mt19937 rng(11);
  for (std::size_t i = 0; velmora_vad_supported_rate(i) != 0; ++i) {
    const int rate = velmora_vad_supported_rate(i);
    // Block lengths of 20 ms, 10 ms and an odd count; two channels and the
    // warm-up removal on some rates; a scored start on others.
    const int block = i % 3 == 0 ? rate / 50 : i % 3 == 1 ? rate / 100 : 317;
    const bool stereo = i % 2 == 1;
    const ScoringRules rules{i % 4 == 2 ? 0.37 : 0.0, i % 3 != 1};
    SCOPED_TRACE("rate " + std::to_string(rate) + " block " + std::to_string(block) +
                 (stereo ? " stereo" : " mono") + (rules.no_warmup ? " no-warmup" : ""));
    const auto fx = varied_fixture(rate, block, stereo, static_cast<uint32_t>(rate));
    const SettingsTable table = search_settings({fx->input}, range, rules, 2);
    for (int k = 0; k < 24; ++k) {
      const Setting s{range.attenuation_min +
                          static_cast<int>(rng() % (range.attenuation_max - range.attenuation_min + 1)),
                      range.threshold_min +
                          static_cast<int>(rng() % (range.threshold_max - range.threshold_min + 1)),
                      static_cast<int>(rng() % (range.hangover_max + 1))};
      SCOPED_TRACE("attenuation " + std::to_string(s.attenuation) + " threshold " +
                   std::to_string(s.threshold) + " hangover " + std::to_string(s.hangover));
      expect_same_counts(table.counts(s), score_setting(fx->input, s, rules).frames);
    }
  }
}

TEST(Tuning, RankingFindsTheBruteForceOptimum) {
  // Tone bursts over a faint noise floor, labelled at the bursts, in a range
  // where the bursts sit near the background level: every setting of the
  // range run for real and ranked by the same rule.
  const int rate = 8000;
  auto fx = std::make_unique<Fixture>();
  const std::vector<tooltest::Span> bursts = {{1.2, 1.7}, {2.3, 2.45}, {3.1, 3.9}};
  fx->left = tooltest::make_bursts(rate, 4.5, bursts, 1500, 3);
  fx->input = {"bursts", rate, 160, false, nullptr, {}};
  for (const auto &b : bursts) fx->input.reference.push_back({b.start, b.end});
  Fixture *p = fx.get();
  fx->input.open = [p] { return std::make_unique<VectorSource>(&p->left, nullptr, 5); };

  const TuneRange range{28, 36, -3, 3, 8};
  // Without the warm-up's voice, so that a low false-alarm rate is possible.
  const ScoringRules rules{0.0, true};
  const SettingsTable table = search_settings({fx->input}, range, rules, 3);
  struct Run {
    Setting s;
    Metrics m;
  };
  std::vector<Run> runs;  // in order of attenuation, threshold, hangover
  for (int a = range.attenuation_min; a <= range.attenuation_max; ++a) {
    for (int t = range.threshold_min; t <= range.threshold_max; ++t) {
      for (int h = 0; h <= range.hangover_max; ++h) {
        runs.push_back({{a, t, h}, metrics_of(score_setting(fx->input, {a, t, h}, rules).frames)});
      }
    }
  }
  const std::vector<ObjectiveSpec> objectives = {
      {Objective::kF1, 0}, {Objective::kRecallAtFalseAlarm, 0.02},
      {Objective::kPrecisionAtRecall, 0.9}};
  for (const ObjectiveSpec &obj : objectives) {
    SCOPED_TRACE("objective " + std::to_string(static_cast<int>(obj.kind)));
    const std::vector<RankedSetting> ranked = rank_settings(table, obj, 3);
    ASSERT_FALSE(ranked.empty());
    double best = -2, best_f1 = -2;
    Setting best_s{};
    for (const Run &r : runs) {
      double v = r.m.f1;
      bool meets = true;
      if (obj.kind == Objective::kRecallAtFalseAlarm) {
        v = r.m.recall;
        meets = r.m.false_alarm <= obj.limit;
      } else if (obj.kind == Objective::kPrecisionAtRecall) {
        v = r.m.precision;
        meets = r.m.recall >= obj.limit;
      }
      // Strictly better only: ties keep the lower attenuation and threshold;
      // the hangover tie-break is checked below.
      if (meets && (v > best || (v == best && r.m.f1 > best_f1))) {
        best = v;
        best_f1 = r.m.f1;
        best_s = r.s;
      }
    }
    EXPECT_DOUBLE_EQ(ranked[0].value, best);
    EXPECT_DOUBLE_EQ(metrics_of(ranked[0].counts).f1, best_f1);
    EXPECT_LE(ranked[0].setting.hangover, best_s.hangover);
    for (std::size_t k = 1; k < ranked.size(); ++k) EXPECT_LE(ranked[k].value, ranked[k - 1].value);
  }
  // The optimum is a real one: F1 well above that of calling all voice, and
  // not at the edge of the hangover range.
  const RankedSetting top = rank_settings(table, {}, 1).at(0);
  EXPECT_GT(top.value, 0.9);
  EXPECT_LT(top.setting.hangover, range.hangover_max);
}

TEST(Tuning, ThreadsAndGroupsChangeNothing) {
  const TuneRange range{20, 30, -6, 6, 12};
  const auto a = varied_fixture(16000, 320, false, 1);
  const auto b = varied_fixture(11025, 220, true, 2);
  const SettingsTable one = search_settings({a->input, b->input}, range, {}, 1);
  const SettingsTable many = search_settings({a->input, b->input}, range, {}, 5);
  for (int att = range.attenuation_min; att <= range.attenuation_max; ++att) {
    for (int t = range.threshold_min; t <= range.threshold_max; ++t) {
      for (int h = 0; h <= range.hangover_max; h += 3) {
        expect_same_counts(one.counts({att, t, h}), many.counts({att, t, h}));
      }
    }
  }
  // Pooled counts are the sums of the files' counts.
  FrameCounts sum = score_setting(a->input, {25, 0, 6}, {}).frames;
  sum += score_setting(b->input, {25, 0, 6}, {}).frames;
  expect_same_counts(one.counts({25, 0, 6}), sum);
}

}  // namespace
}  // namespace vtool
