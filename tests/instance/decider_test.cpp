// The decisions layer on every target (this suite also runs on ARMv5TE under
// qemu and under ThreadSanitizer): with its extras off a decider's block
// decisions and frame records are the instance library's, bit for bit; with
// them on, its output does not depend on how the stream is cut into calls.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

#include "legacy_reference.h"
#include "test_random.h"
#include "test_signals.h"
#include "velmora/decisions.h"

using namespace vadtest;

namespace {

struct DeciderFree {
  void operator()(VelmoraVadDecider *d) const { velmora_vad_decider_free(d); }
};
using DeciderPtr = std::unique_ptr<VelmoraVadDecider, DeciderFree>;

struct Output {
  std::vector<int> blocks;
  std::vector<VelmoraVadFrame> frames;
  std::vector<std::pair<int64_t, int64_t>> events;
  bool operator==(const Output &o) const {
    if (blocks != o.blocks || events != o.events || frames.size() != o.frames.size()) return false;
    for (size_t i = 0; i < frames.size(); ++i) {
      if (!same_frame(frames[i], o.frames[i])) return false;
    }
    return true;
  }
};

void record_frame(void *ctx, const VelmoraVadFrame *f) {
  static_cast<Output *>(ctx)->frames.push_back(*f);
}
void record_event(void *ctx, int64_t start, int64_t end) {
  static_cast<Output *>(ctx)->events.push_back({start, end});
}

// left (and right, for two channels) through d in blocks of `block`, each
// block in calls of random length when rng is given; then finish.
Output run(VelmoraVadDecider *d, const std::vector<int16_t> &left,
           const std::vector<int16_t> *right, int block, Rng *rng) {
  Output out;
  velmora_vad_decider_set_frame_callback(d, record_frame, &out);
  velmora_vad_decider_set_segment_callback(d, record_event, &out);
  for (size_t at = 0; at < left.size();) {
    const size_t end = std::min(left.size(), at + static_cast<size_t>(block));
    int decision = -1;
    for (size_t p = at; p < end;) {
      const size_t n = rng ? std::min(end - p, static_cast<size_t>(rng->range(1, 900))) : end - p;
      decision = right
                     ? velmora_vad_decider_process_stereo(d, left.data() + p, right->data() + p, n)
                     : velmora_vad_decider_process(d, left.data() + p, n);
      p += n;
    }
    out.blocks.push_back(decision);
    at = end;
  }
  EXPECT_EQ(velmora_vad_decider_finish(d), static_cast<int64_t>(left.size()));
  return out;
}

TEST(Decider, ExtrasOffIsTheInstanceLibrary) {
  Rng rng(11);
  for (size_t r = 0; velmora_vad_supported_rate(r) != 0; ++r) {
    const int rate = velmora_vad_supported_rate(r);
    for (int stereo = 0; stereo < 2; ++stereo) {
      SCOPED_TRACE("rate " + std::to_string(rate) + (stereo ? " stereo" : " mono"));
      const std::vector<int16_t> left =
          test_signal(static_cast<size_t>(rate) * 3, static_cast<unsigned>(3 + r));
      const std::vector<int16_t> right = test_signal(left.size(), static_cast<unsigned>(40 + r));
      const int block = rng.range(1, 2000);
      const int attenuation = rng.range(1, 60), hangover = rng.range(0, 45);
      const double threshold = rng.range(-80, 40) / 10.0;

      VelmoraVad *vad = velmora_vad_new(rate);
      velmora_vad_set_attenuation(vad, attenuation);
      velmora_vad_set_threshold(vad, threshold);
      velmora_vad_set_hangover(vad, hangover);
      Output want;
      velmora_vad_set_frame_callback(vad, record_frame, &want);
      for (size_t at = 0; at < left.size(); at += static_cast<size_t>(block)) {
        const size_t n = std::min(left.size() - at, static_cast<size_t>(block));
        want.blocks.push_back(
            stereo ? velmora_vad_process_stereo(vad, left.data() + at, right.data() + at, n)
                   : velmora_vad_process(vad, left.data() + at, n));
      }
      velmora_vad_free(vad);

      const DeciderPtr d(velmora_vad_decider_new(rate));
      ASSERT_EQ(velmora_vad_decider_set_block_samples(d.get(), block), 0);
      ASSERT_EQ(velmora_vad_decider_set_attenuation(d.get(), attenuation), 0);
      ASSERT_EQ(velmora_vad_decider_set_threshold(d.get(), threshold), 0);
      ASSERT_EQ(velmora_vad_decider_set_hangover(d.get(), hangover), 0);
      Output got = run(d.get(), left, stereo ? &right : nullptr, block, &rng);
      got.events.clear();
      EXPECT_TRUE(got == want);
    }
  }
}

TEST(Decider, OutputDoesNotDependOnTheCalls) {
  // Automatic settings (stream and offline), warm-up removal and segment
  // rules: one call per block and calls of random length give the same
  // decisions, frames and segment events; so does the same decider after
  // reset.
  Rng rng(5);
  for (const int rate : {8000, 11025, 48000}) {
    for (const bool offline : {false, true}) {
      SCOPED_TRACE("rate " + std::to_string(rate) + (offline ? " offline" : " stream"));
      std::vector<int16_t> s = test_signal(static_cast<size_t>(rate) * 8, 7);
      for (size_t i = s.size() / 2; i < s.size(); ++i) s[i] = static_cast<int16_t>(s[i] / 8);
      const DeciderPtr d(velmora_vad_decider_new(rate));
      velmora_vad_decider_set_auto(d.get(), 1);
      velmora_vad_decider_set_warmup_removal(d.get(), 1);
      velmora_vad_decider_set_segment_rules(d.get(), 100, 150, 20);
      // The speech model's gate always open: the generated signal is no
      // speech to it, and the segments here are the level path's
      // (tests/decisions/model_test.cpp splits the model's own input).
      velmora_vad_decider_set_speech_threshold(d.get(), 0);
      const auto measured = [&] {
        if (offline) velmora_vad_decider_measure(d.get(), s.data(), s.size());
      };
      measured();
      const Output whole = run(d.get(), s, nullptr, rate / 50, nullptr);
      ASSERT_EQ(velmora_vad_decider_reset(d.get()), 0);
      measured();
      const Output split = run(d.get(), s, nullptr, rate / 50, &rng);
      EXPECT_TRUE(whole == split);
      EXPECT_FALSE(whole.events.empty());
      VelmoraVadAutoLevels a;
      velmora_vad_decider_auto_levels(d.get(), &a);
      EXPECT_GT(a.choices, 1);
    }
  }
}

}  // namespace
