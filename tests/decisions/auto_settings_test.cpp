// Automatic settings: the level histogram's percentiles, and the library's
// offline choice following the noise floor of real runs: 20 dB more noise,
// 20 dB more attenuation, and the bursts found either way.
#include "level_tracker.h"

#include <gtest/gtest.h>

#include <random>

#include "tool_test_support.h"
#include "tuning.h"
#include "velmora/decisions.h"

namespace vtool {
namespace {

TEST(AutoSettings, HistogramPercentiles) {
  velmora::LevelTracker h;
  h.clear(0);
  EXPECT_EQ(h.count(), 0);
  EXPECT_EQ(h.noise_db(), velmora::LevelTracker::kLowestDb);
  for (int i = 0; i < 100; ++i) h.add(1200 + i * 5);  // -80.0 .. -30.5 dB
  EXPECT_EQ(h.count(), 100);
  EXPECT_NEAR(h.percentile(0.0), -80.0, 1e-9);   // the bin's lower edge
  EXPECT_NEAR(h.percentile(0.05), -78.0, 1e-9);  // the 5th of 100
  EXPECT_NEAR(h.percentile(0.5), -55.5, 1e-9);
  EXPECT_NEAR(h.percentile(1.0), -30.5, 1e-9);
  // A window keeps the latest levels only.
  h.clear(10);
  for (int i = 0; i < 100; ++i) h.add(1200 + i * 5);
  EXPECT_EQ(h.count(), 10);
  EXPECT_NEAR(h.percentile(0.0), -35.0, 1e-9);
}

// The two percentiles kept current equal a count through the bins, on
// every level of random streams: whole, windowed, across jumps of level
// and after a restart from a recent window.
TEST(AutoSettings, KeptPercentilesEqualTheCount) {
  std::mt19937 rng(7);
  for (int window : {0, 1, 10, 125, velmora::LevelTracker::kMaxWindow}) {
    SCOPED_TRACE("window " + std::to_string(window));
    velmora::LevelTracker h, recent;
    h.clear(window);
    recent.clear(31);
    int centre = 1400;
    for (int i = 0; i < 3000; ++i) {
      if (i % 500 == 0) centre = 600 + static_cast<int>(rng() % 1400);  // a step of level
      int bin = centre + static_cast<int>(rng() % 200) - 100;
      if (rng() % 50 == 0) bin = static_cast<int>(rng() % velmora::LevelTracker::kBins);
      h.add(bin);
      recent.add(bin);
      if (i % 700 == 699) h.restart_from(recent, window);
      ASSERT_EQ(h.noise_db(), h.percentile(0.05)) << "level " << i;
      ASSERT_EQ(h.speech_db(), h.percentile(0.95)) << "level " << i;
    }
  }
}

// The offline choice for samples: measured whole (or their first `measure`
// samples), then the settings chosen.
struct Chosen {
  Setting setting;
  VelmoraVadAutoLevels levels;
};
Chosen choose(const std::vector<int16_t> &s, int rate, std::size_t measure) {
  VelmoraVadDecider *d = velmora_vad_decider_new(rate);
  velmora_vad_decider_set_auto(d, 1);
  velmora_vad_decider_measure(d, s.data(), std::min(measure, s.size()));
  velmora_vad_decider_process(d, nullptr, 0);
  Chosen c;
  velmora_vad_decider_auto_levels(d, &c.levels);
  const VelmoraVad *vad = velmora_vad_decider_detector(d);
  c.setting = {velmora_vad_attenuation(vad), static_cast<int>(velmora_vad_threshold(vad)),
               velmora_vad_hangover(vad)};
  velmora_vad_decider_free(d);
  return c;
}

class Source : public SampleSource {
 public:
  explicit Source(const std::vector<int16_t> *s) : s_(s) {}
  std::size_t read(int16_t *l, int16_t *, std::size_t max) override {
    const std::size_t n = std::min(max, s_->size() - pos_);
    std::copy_n(s_->data() + pos_, n, l);
    pos_ += n;
    return n;
  }

 private:
  const std::vector<int16_t> *s_;
  std::size_t pos_ = 0;
};

TEST(AutoSettings, FollowsTheNoiseFloor) {
  const std::vector<tooltest::Span> bursts = {{1.5, 2.5}, {3.5, 3.9}, {5.0, 6.5}};
  std::vector<TimeSpan> reference;
  for (const auto &b : bursts) reference.push_back({b.start, b.end});
  for (int rate : {8000, 16000, 48000}) {
    std::vector<int> attenuations;
    for (int noise : {200, 2000}) {  // peak noise amplitude: 20 dB apart
      SCOPED_TRACE("rate " + std::to_string(rate) + " noise " + std::to_string(noise));
      std::vector<int16_t> s = tooltest::make_bursts(rate, 7.0, bursts, 6000, 9);
      std::mt19937 rng(static_cast<uint32_t>(rate + noise));
      std::uniform_int_distribution<int> u(-noise, noise);
      for (int16_t &x : s) x = static_cast<int16_t>(x + u(rng));
      TuneInput in{"bursts", rate, rate / 50, false, [&s] { return std::make_unique<Source>(&s); },
                   reference};
      const Chosen a = choose(s, rate, s.size());
      EXPECT_TRUE(a.levels.separated);
      EXPECT_NEAR(static_cast<double>(a.levels.frames),
                  static_cast<double>(s.size()) / velmora_vad_rate_frame_samples(rate), 1.0);
      // The bursts are found at the chosen settings (scored after the
      // warm-up and its hangover).
      const Metrics m = metrics_of(score_setting(in, a.setting, {1.2, false}).frames);
      EXPECT_GT(m.f1, 0.85);
      attenuations.push_back(a.setting.attenuation);
      // The calibration on a lead-in measures only that.
      EXPECT_NEAR(
          static_cast<double>(choose(s, rate, static_cast<std::size_t>(rate)).levels.frames),
          static_cast<double>(rate) / velmora_vad_rate_frame_samples(rate), 1.0);
    }
    EXPECT_NEAR(attenuations[1] - attenuations[0], 20, 1);
  }
}

}  // namespace
}  // namespace vtool
