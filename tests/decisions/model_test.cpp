// The decider's speech model (velmora_vad_decider_set_model): on by default
// with the automatic settings, its probability the same however the blocks
// are cut (one channel and two), a threshold of 0 giving the level path's
// decisions and of 1 no voice, spoken sentences kept, and defined answers to
// bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "library_handles.h"
#include "tool_test_support.h"
#include "velmora/decisions.h"

namespace {

using vtool::DeciderPtr;

struct Frames {
  std::vector<int64_t> end;
  std::vector<int32_t> probability, decision, level;
  std::vector<int> blocks;
  bool operator==(const Frames &o) const {
    return end == o.end && probability == o.probability && decision == o.decision &&
           level == o.level && blocks == o.blocks;
  }
};

void record(void *ctx, const VelmoraVadFrame *f) {
  auto &out = *static_cast<Frames *>(ctx);
  const VelmoraVadDeciderFrame *r = velmora_vad_decider_frame(f);
  out.end.push_back(f->end_sample);
  out.probability.push_back(r->probability);
  out.decision.push_back(r->decision);
  out.level.push_back(f->decision);
}

// Runs s (and right, when given) through d in blocks of `block`, each given
// in one call or, with rng, in calls of random length.
Frames run(VelmoraVadDecider *d, const std::vector<int16_t> &s, const std::vector<int16_t> *right,
           int block, std::mt19937 *rng) {
  Frames out;
  velmora_vad_decider_set_frame_callback(d, record, &out);
  for (size_t at = 0; at < s.size();) {
    const size_t end = std::min(s.size(), at + static_cast<size_t>(block));
    int decision = 0;
    for (size_t p = at; p < end;) {
      size_t n = end - p;
      if (rng != nullptr) n = std::min(n, static_cast<size_t>((*rng)() % 300 + 1));
      decision = right ? velmora_vad_decider_process_stereo(d, s.data() + p, right->data() + p, n)
                       : velmora_vad_decider_process(d, s.data() + p, n);
      p += n;
    }
    out.blocks.push_back(decision);
    at = end;
  }
  velmora_vad_decider_finish(d);
  return out;
}

// Two sentences (espeak-ng) at rate, with a second of quiet before them
// and a pink room tone under everything.
std::vector<int16_t> sentences(int rate) {
  static tooltest::TempDir dir;
  const std::string r = std::to_string(rate);
  const std::string raw = dir.path("raw.wav"), speech = dir.path("speech-" + r + ".wav");
  const std::string tone = dir.path("tone-" + r + ".wav"), out = dir.path("mix-" + r + ".wav");
  tooltest::run_command({"espeak-ng", "-w", raw,
                         "The meeting starts at nine. Please bring your notes and the report."});
  tooltest::sox({raw, "-r", r, "-b", "16", speech, "pad", "1", "1", "gain", "-n", "-6"});
  tooltest::sox({speech, tone, "synth", "pinknoise", "gain", "-n", "-55"});
  tooltest::sox({"-m", speech, tone, "-b", "16", out});
  return tooltest::read_sndfile(out);
}

TEST(SpeechModel, OnWithTheAutomaticSettingsUnlessSet) {
  const DeciderPtr d(velmora_vad_decider_new(16000));
  EXPECT_EQ(velmora_vad_decider_model(d.get()), 0);
  ASSERT_EQ(velmora_vad_decider_set_auto(d.get(), 1), 0);
  EXPECT_EQ(velmora_vad_decider_model(d.get()), 1);
  ASSERT_EQ(velmora_vad_decider_set_model(d.get(), 0), 0);
  EXPECT_EQ(velmora_vad_decider_model(d.get()), 0);
  ASSERT_EQ(velmora_vad_decider_set_model(d.get(), 1), 0);
  ASSERT_EQ(velmora_vad_decider_set_auto(d.get(), 0), 0);
  EXPECT_EQ(velmora_vad_decider_model(d.get()), 1);
  // Bad values and a stream that has started.
  EXPECT_EQ(velmora_vad_decider_set_model(d.get(), 2), VELMORA_VAD_DECIDER_EINVAL);
  EXPECT_EQ(velmora_vad_decider_set_speech_threshold(d.get(), -0.01), VELMORA_VAD_DECIDER_EINVAL);
  EXPECT_EQ(velmora_vad_decider_set_speech_threshold(d.get(), 1.01), VELMORA_VAD_DECIDER_EINVAL);
  EXPECT_EQ(velmora_vad_decider_set_speech_threshold(d.get(), NAN), VELMORA_VAD_DECIDER_EINVAL);
  EXPECT_EQ(velmora_vad_decider_speech_threshold(d.get()), VELMORA_VAD_SPEECH_THRESHOLD_DEFAULT);
  ASSERT_EQ(velmora_vad_decider_set_speech_threshold(d.get(), 0.3), 0);
  EXPECT_EQ(velmora_vad_decider_speech_threshold(d.get()), 9830.0 / 32768);
  const int16_t zeros[400] = {};
  ASSERT_EQ(velmora_vad_decider_process(d.get(), zeros, 400), 0);
  EXPECT_EQ(velmora_vad_decider_set_model(d.get(), 0), VELMORA_VAD_DECIDER_ESTARTED);
  EXPECT_EQ(velmora_vad_decider_set_speech_threshold(d.get(), 0.7), 0);
  EXPECT_EQ(velmora_vad_decider_set_model(nullptr, 1), VELMORA_VAD_DECIDER_EINVAL);
  EXPECT_EQ(velmora_vad_decider_model(nullptr), VELMORA_VAD_DECIDER_EINVAL);
}

TEST(SpeechModel, ProbabilityDoesNotDependOnTheCalls) {
  std::mt19937 rng(3);
  for (const int rate : {8000, 16000, 22050, 44100, 48000}) {
    const std::vector<int16_t> s = sentences(rate);
    std::vector<int16_t> right(s.size());
    for (size_t i = 0; i < s.size(); ++i) right[i] = static_cast<int16_t>(s[(i + 7) % s.size()] / 2);
    for (const bool stereo : {false, true}) {
      SCOPED_TRACE("rate " + std::to_string(rate) + (stereo ? " stereo" : " mono"));
      const DeciderPtr d(velmora_vad_decider_new(rate));
      velmora_vad_decider_set_auto(d.get(), 1);
      const Frames whole = run(d.get(), s, stereo ? &right : nullptr, rate / 50, nullptr);
      ASSERT_EQ(velmora_vad_decider_reset(d.get()), 0);
      const Frames split = run(d.get(), s, stereo ? &right : nullptr, rate / 50, &rng);
      EXPECT_TRUE(whole == split);
      ASSERT_FALSE(whole.probability.empty());
      for (const int32_t p : whole.probability) {
        EXPECT_GE(p, 0);
        EXPECT_LT(p, VELMORA_VAD_PROBABILITY_ONE);
      }
    }
  }
}

TEST(SpeechModel, ThresholdMovesTheLine) {
  // 0: the gate always open, the level path's decisions; 1: never reached,
  // no voice; the default keeps most of the level detector's voice over the
  // sentences.
  for (const int rate : {8000, 16000, 48000}) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    const std::vector<int16_t> s = sentences(rate);
    const DeciderPtr level(velmora_vad_decider_new(rate));
    velmora_vad_decider_set_auto(level.get(), 1);
    velmora_vad_decider_set_model(level.get(), 0);
    const Frames want = run(level.get(), s, nullptr, rate / 50, nullptr);
    for (const double threshold : {0.0, 0.5, 1.0}) {
      SCOPED_TRACE("threshold " + std::to_string(threshold));
      const DeciderPtr d(velmora_vad_decider_new(rate));
      velmora_vad_decider_set_auto(d.get(), 1);
      velmora_vad_decider_set_speech_threshold(d.get(), threshold);
      const Frames got = run(d.get(), s, nullptr, rate / 50, nullptr);
      ASSERT_EQ(got.level, want.level);  // the model never changes the detector
      // Over the sentences (1 s of quiet on each side): the level detector's
      // voice there, and how much of it the model keeps.
      int kept = 0, voice = 0, kept_in_speech = 0, voice_in_speech = 0;
      const auto speech_end = static_cast<int64_t>(s.size()) - rate;
      for (size_t i = 0; i < got.decision.size(); ++i) {
        EXPECT_LE(got.decision[i], got.level[i]);  // it only takes voice away
        kept += got.decision[i];
        voice += got.level[i];
        if (got.end[i] > rate && got.end[i] <= speech_end) {
          kept_in_speech += got.decision[i];
          voice_in_speech += got.level[i];
        }
      }
      if (threshold == 0.0) {
        EXPECT_EQ(got.blocks, want.blocks);
        EXPECT_EQ(kept, voice);
      } else if (threshold == 1.0) {
        EXPECT_EQ(kept, 0);
      } else {
        EXPECT_GE(kept_in_speech, voice_in_speech * 7 / 10);
      }
    }
  }
}

// Bad input, 4 s at 16000 Hz each: the probabilities and decisions from the
// second second on (docs/model.md).
TEST(SpeechModel, BadInputHasDefinedAnswers) {
  const int rate = 16000;
  const size_t n = static_cast<size_t>(rate) * 4;
  std::mt19937 rng(9);
  std::vector<int16_t> zeros(n), dc(n, 12000), clipped(n), tone(n), white(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    clipped[i] = std::sin(2 * M_PI * 220 * t) > 0 ? 32767 : -32768;
    tone[i] = static_cast<int16_t>(std::lround(30000 * std::sin(2 * M_PI * 1000 * t)));
    white[i] = static_cast<int16_t>(static_cast<int32_t>(rng() & 0xFFFF) - 32768);
  }
  struct Case {
    const char *name;
    const std::vector<int16_t> *s;
    int max_probability;  // Q15, every frame from 1 s on
    int max_voice_frames;
  };
  const std::vector<Case> cases = {
      {"all zero", &zeros, 8192, 0},       {"DC", &dc, 8192, 0},
      {"clipped square", &clipped, 8192, 0}, {"pure tone", &tone, 8192, 0},
      {"full-scale white noise", &white, 8192, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const DeciderPtr d(velmora_vad_decider_new(rate));
    velmora_vad_decider_set_auto(d.get(), 1);
    const Frames f = run(d.get(), *c.s, nullptr, rate / 50, nullptr);
    int voice = 0, top = 0;
    for (size_t i = 0; i < f.end.size(); ++i) {
      if (f.end[i] < rate) continue;
      top = std::max(top, f.probability[i]);
      voice += f.decision[i];
    }
    EXPECT_LE(top, c.max_probability);
    EXPECT_LE(voice, c.max_voice_frames);
  }
  // A rate change between streams: the model starts afresh at the new rate.
  const DeciderPtr d(velmora_vad_decider_new(rate));
  velmora_vad_decider_set_auto(d.get(), 1);
  const Frames first = run(d.get(), sentences(16000), nullptr, 320, nullptr);
  ASSERT_EQ(velmora_vad_decider_reset(d.get()), 0);
  ASSERT_EQ(velmora_vad_decider_set_rate(d.get(), 8000), 0);
  const Frames second = run(d.get(), sentences(8000), nullptr, 160, nullptr);
  const DeciderPtr fresh(velmora_vad_decider_new(8000));
  velmora_vad_decider_set_auto(fresh.get(), 1);
  EXPECT_TRUE(second == run(fresh.get(), sentences(8000), nullptr, 160, nullptr));
  EXPECT_FALSE(first.end.empty());
}

}  // namespace
