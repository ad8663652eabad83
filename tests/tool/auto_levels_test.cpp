// The automatic settings across levels: the same recording (espeak-ng
// sentences after 2 s of lead-in, in brown noise from sox, stereo at
// 44.1 kHz) at gains 0.5 dB apart, through the range where the chosen
// attenuation reaches its lowest, starts its speech at the same time at
// every level; the same speech without noise is too quiet to measure, and
// --auto says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace {

using tooltest::run_tool;

constexpr double kLeadS = 2.0;

TEST(AutoLevels, SpeechStartsAtTheSameTimeAtEveryLevel) {
  tooltest::TempDir dir;
  const std::string raw = dir.path("raw.wav"), speech = dir.path("speech.wav");
  ASSERT_EQ(tooltest::run_command({"espeak-ng", "-w", raw,
                                   "The meeting starts at nine. Please bring your notes and the "
                                   "report from last week."}),
            0);
  tooltest::sox({raw, "-r", "44100", "-c", "2", "-b", "16", speech, "pad", std::to_string(kLeadS),
                 "1"});
  const std::string noise = dir.path("noise.wav"), mix = dir.path("mix.wav");
  tooltest::sox({speech, noise, "synth", "brownnoise", "vol", "0.006"});
  tooltest::sox({"-m", speech, noise, "-b", "16", mix});

  // Gains from +13 dB (attenuation 2 dB chosen) down to 0 dB (the noise 8 dB
  // above the frame level's floor), across the level where the attenuation
  // reaches its lowest (about +12 dB).
  std::vector<double> starts;
  for (int tenth = 130; tenth >= 0; tenth -= 5) {
    const std::string gain = std::to_string(tenth / 10.0);
    SCOPED_TRACE("gain " + gain + " dB");
    const std::string wav = dir.path("g" + std::to_string(tenth) + ".wav");
    tooltest::sox({mix, wav, "gain", gain});
    const tooltest::ToolOutput r = run_tool({"--auto", wav});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("too quiet"), std::string::npos) << r.err;
    const std::vector<tooltest::Span> segments = tooltest::parse_text_segments(r.out);
    ASSERT_FALSE(segments.empty()) << r.out;
    starts.push_back(segments[0].start);
  }
  const auto [low, high] = std::minmax_element(starts.begin(), starts.end());
  EXPECT_GE(*low, kLeadS - 0.05) << "noise called voice before the speech";
  EXPECT_LE(*high - *low, 0.1) << "the start moves with the level";

  // Without the noise the pauses are digital silence: nothing to measure.
  const tooltest::ToolOutput quiet = run_tool({"--auto", speech});
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_NE(quiet.err.find("--auto: the input is too quiet to measure"), std::string::npos)
      << quiet.err;
}

}  // namespace
