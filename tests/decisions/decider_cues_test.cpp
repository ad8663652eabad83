// The decisions layer's cues beyond level (velmora_vad_decider_set_cues) on
// spoken sentences (espeak-ng) followed by loud non-speech (sox): they only
// take voice away, keep the speech, silence a loud fan, give the same
// decisions however the blocks are cut, and have defined answers to bad
// calls.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "library_handles.h"
#include "tool_test_support.h"
#include "velmora/decisions.h"

namespace {

using vtool::DeciderPtr;

constexpr double kSpeechEndS = 8.5;  // the sentences end before this

// 1.5 s of quiet, the sentences, then about 6 s of noise as loud as the
// speech: keyboard-like clicks and a fan switching on (its broadband hiss,
// white noise low-passed); at rate, with a room tone under it all.
std::vector<int16_t> speech_then_noise(int rate) {
  static tooltest::TempDir dir;
  const std::string r = std::to_string(rate);
  const std::string raw = dir.path("raw.wav"), speech = dir.path("speech-" + r + ".wav");
  tooltest::run_command({"espeak-ng", "-w", raw,
                         "The meeting starts at nine. Please bring your notes, a pen and the "
                         "report from last week."});
  tooltest::sox({raw, "-r", r, "-b", "16", speech, "pad", "1.5", "0", "trim", "0",
                 std::to_string(kSpeechEndS), "gain", "-n", "-6"});
  const std::string click = dir.path("click-" + r + ".wav"),
                    clicks = dir.path("clicks-" + r + ".wav"), fan = dir.path("fan-" + r + ".wav"),
                    tone = dir.path("tone-" + r + ".wav"), out = dir.path("all-" + r + ".wav");
  tooltest::sox({"-n",    "-r",         r,          "-c",   "1",    "-b",  "16", click,   "synth",
                 "0.004", "whitenoise", "highpass", "1500", "fade", "q",   "0",  "0.004", "0.0035",
                 "gain",  "-n",         "-8",       "pad",  "0",    "0.15"});
  tooltest::sox({click, click, click, click, click, click, click, click, click, click,
                 click, click, click, click, click, click, click, click, click, clicks});
  tooltest::sox({"-n", "-r",    r,   "-c",         "1",       "-b",   "16",
                 fan,  "synth", "3", "whitenoise", "lowpass", "2500", "fade",
                 "t",  "0.3",   "3", "0.3",        "gain",    "-n",   "-14"});
  tooltest::sox({speech, clicks, fan, "-b", "16", dir.path("seq-" + r + ".wav")});
  tooltest::sox({dir.path("seq-" + r + ".wav"), tone, "synth", "pinknoise", "gain", "-n", "-60"});
  tooltest::sox({"-m", dir.path("seq-" + r + ".wav"), tone, "-b", "16", out});
  SF_INFO info{};
  SNDFILE *sf = sf_open(out.c_str(), SFM_READ, &info);
  EXPECT_NE(sf, nullptr) << out;
  std::vector<int16_t> s(static_cast<std::size_t>(info.frames));
  if (sf != nullptr) {
    EXPECT_EQ(sf_readf_short(sf, s.data(), info.frames), info.frames);
    sf_close(sf);
  }
  return s;
}

// Block decisions of 20 ms blocks, each block cut into random calls.
std::vector<int> decide(VelmoraVadDecider *d, const std::vector<int16_t> &s, int rate,
                        uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<int> blocks;
  const auto block = static_cast<std::size_t>(rate / 50);
  for (std::size_t at = 0; at + block <= s.size(); at += block) {
    int decision = -1;
    for (std::size_t p = at; p < at + block;) {
      const std::size_t n = std::min(at + block - p, 1 + static_cast<std::size_t>(rng() % 400));
      decision = velmora_vad_decider_process(d, s.data() + p, n);
      p += n;
    }
    blocks.push_back(decision);
  }
  return blocks;
}

TEST(DeciderCues, KeepSpeechSilenceLoudNoise) {
  for (int rate : {8000, 16000, 48000}) {
    SCOPED_TRACE("rate " + std::to_string(rate));
    const std::vector<int16_t> s = speech_then_noise(rate);
    std::vector<std::vector<int>> runs;
    // Without cues, with cues (two cuttings of the blocks), at a fixed
    // setting that hears the room tone as silence and the noise as voice
    // (as the automatic settings choose for such a file before they follow
    // the noise).
    for (int k = 0; k < 3; ++k) {
      const DeciderPtr d(velmora_vad_decider_new(rate));
      ASSERT_EQ(velmora_vad_decider_set_attenuation(d.get(), 1), 0);
      ASSERT_EQ(velmora_vad_decider_set_threshold(d.get(), 1), 0);
      ASSERT_EQ(velmora_vad_decider_set_hangover(d.get(), 6), 0);
      ASSERT_EQ(velmora_vad_decider_set_cues(d.get(), k > 0 ? 1 : 0), 0);
      runs.push_back(decide(d.get(), s, rate, static_cast<uint32_t>(k)));
    }
    const std::vector<int> &level = runs[0], &cues = runs[1];
    EXPECT_EQ(runs[2], cues);  // however the blocks are cut
    // The fan from 11.4 s on (after the clicks): steady, as loud as speech.
    const std::size_t speech_from = 50 * 2, speech_to = 50 * 7, noise_from = 50 * 23 / 2;
    int speech_level = 0, speech_cues = 0, noise_level = 0, noise_cues = 0;
    for (std::size_t b = 0; b < cues.size(); ++b) {
      EXPECT_LE(cues[b], level[b]) << "block " << b;  // the cues only take voice away
      if (b >= speech_from && b < speech_to) {
        speech_level += level[b];
        speech_cues += cues[b];
      }
      if (b >= noise_from) {
        noise_level += level[b];
        noise_cues += cues[b];
      }
    }
    // The speech stays (nearly all that the level gate finds); the fan is
    // voice to the level gate and hardly to the cues. (The clicks before it
    // pass in part: docs/cues.md.)
    EXPECT_GE(speech_cues, speech_level * 9 / 10);
    EXPECT_GT(noise_level, static_cast<int>(cues.size() - noise_from) / 2);
    EXPECT_LE(noise_cues, noise_level / 10);
  }
}

TEST(DeciderCues, SettingAndWhereTheyApply) {
  const int rate = 16000;
  const std::vector<int16_t> s = speech_then_noise(rate);
  struct Case {
    std::string name;
    int attenuation;  // explicit, or -1
    bool forced;      // forced voice from the start
  };
  // Where the detector decides no frames, the cues do not apply: the
  // decisions are those without them.
  for (const Case &c : {Case{"bypass", 0, false}, Case{"forced voice", -1, true}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<int>> runs;
    for (int on : {0, 1}) {
      const DeciderPtr d(velmora_vad_decider_new(rate));
      ASSERT_EQ(velmora_vad_decider_set_cues(d.get(), on), 0);
      if (c.attenuation >= 0) velmora_vad_decider_set_attenuation(d.get(), c.attenuation);
      if (c.forced) velmora_vad_decider_set_forced(d.get(), VELMORA_VAD_FORCE_VOICE);
      runs.push_back(decide(d.get(), s, rate, 1));
    }
    EXPECT_EQ(runs[1], runs[0]);
    EXPECT_EQ(runs[1], std::vector<int>(runs[1].size(), 1));
  }
  const DeciderPtr d(velmora_vad_decider_new(rate));
  EXPECT_EQ(velmora_vad_decider_set_cues(nullptr, 1), VELMORA_VAD_DECIDER_EINVAL);
  EXPECT_EQ(velmora_vad_decider_set_cues(d.get(), 2), VELMORA_VAD_DECIDER_EINVAL);
  EXPECT_EQ(velmora_vad_decider_set_cues(d.get(), 1), 0);
  ASSERT_EQ(velmora_vad_decider_process(d.get(), s.data(), 320), 0);  // no evidence yet
  EXPECT_EQ(velmora_vad_decider_set_cues(d.get(), 0), VELMORA_VAD_DECIDER_ESTARTED);
  velmora_vad_decider_finish(d.get());
  EXPECT_EQ(velmora_vad_decider_set_cues(d.get(), 0), VELMORA_VAD_DECIDER_EFINISHED);
  ASSERT_EQ(velmora_vad_decider_reset(d.get()), 0);
  EXPECT_EQ(velmora_vad_decider_set_cues(d.get(), 0), 0);
}

}  // namespace
