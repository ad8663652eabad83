// The per-frame trace against the library's own state, read in this process
// after every sample of a reference run; and the engine path against the
// handle path.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace tooltest {
namespace {

// Compares the tool's CSV trace rows with the reference frames.
void expect_trace_matches(const std::string &csv, const std::vector<RefFrame> &ref, int rate) {
  // Row i must belong to reference frame i, so the counts are compared first; the loop would
  // otherwise index past the end of ref. A failed ASSERT here returns from this helper only, and
  // the calling test goes on.
  const auto rows = parse_csv_rows(csv);
  ASSERT_EQ(rows.size(), ref.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto &row = rows[i];
    const RefFrame &f = ref[i];
    // Columns 1 to 8 are read below, so a shorter row must stop here. Column 0, the file name, is
    // not compared.
    ASSERT_EQ(row.size(), 9u);
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(std::stoul(row[1]), i);
    // A frame's time is that of its end. The cast keeps the division from dropping the fraction:
    // end_sample 512 at 16000 Hz is 0.032 s, not 0. The tolerance is far below one sample, which
    // is about 21 microseconds even at 48000 Hz.
    EXPECT_NEAR(std::stod(row[2]), static_cast<double>(f.end_sample) / rate, 1e-6);
    EXPECT_NEAR(std::stod(row[3]), f.level_db, 2e-6);
    EXPECT_NEAR(std::stod(row[4]), f.background_db, 2e-6);
    EXPECT_NEAR(std::stod(row[5]), f.score_db, 4e-6);
    // The last three columns are whole numbers and must match exactly, unlike the dB values above.
    EXPECT_EQ(std::stoi(row[6]), f.threshold_db);
    EXPECT_EQ(std::stoi(row[7]), f.hangover);
    EXPECT_EQ(std::stoi(row[8]), f.decision);
  }
}

class FrameTrace : public testing::TestWithParam<SettingsCase> {};

// The same samples go two ways: through a mono WAV file to the tool, and directly to reference_run
// in this process.
TEST_P(FrameTrace, AgreesWithLibraryState) {
  const SettingsCase &c = GetParam();
  TempDir dir;
  const std::vector<int16_t> signal = make_varied(c.rate, 5.0, 11);
  const std::string file = dir.path("trace.wav");
  write_bytes(file, wav_bytes(signal, c.rate, 1));
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"--frames", "--format", "csv", file});
  const ToolOutput r = run_fixed(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const RefRun ref = reference_run(signal, nullptr, c.cfg);
  // With no reference frames, a trace without rows would match and the test would prove nothing.
  ASSERT_FALSE(ref.frames.empty());
  expect_trace_matches(r.out, ref.frames, c.rate);
}

// Each case states its settings twice, as tool arguments and as ref_config, and both must change
// together. A sample takes two bytes, so --block-bytes 1022 is 511 samples. Without a block option
// the block is 20 ms: 11025 / 50 = 220.5, cut to 220. The third ref_config argument is true just
// where the case has --api engine.
INSTANTIATE_TEST_SUITE_P(
    Settings, FrameTrace,
    testing::Values(
        SettingsCase{"r16000_default", 16000, {}, ref_config(16000, 320)},
        SettingsCase{"r8000_one_sample_blocks", 8000, {"--block-bytes", "2"}, ref_config(8000, 1)},
        SettingsCase{"r11025_threshold_hangover_att", 11025,
                  {"--threshold", "-9.7", "--hangover", "3", "--attenuation", "20"},
                  ref_config(11025, 220, false, -9.7, 3, 20)},
        SettingsCase{"r12000_zero_threshold_zero_hangover", 12000,
                  {"--threshold", "0", "--hangover", "0"}, ref_config(12000, 240, false, 0.0, 0)},
        SettingsCase{"r22050_engine", 22050, {"--api", "engine"}, ref_config(22050, 441, true)},
        SettingsCase{"r24000_engine_short_blocks", 24000, {"--api", "engine", "--block-ms", "1"},
                  ref_config(24000, 24, true)},
        SettingsCase{"r32000_odd_block", 32000, {"--block-bytes", "1022", "--attenuation", "6"},
                  ref_config(32000, 511, false, {}, {}, 6)},
        SettingsCase{"r44100_block_of_frames", 44100, {"--block-bytes", "2560"}, ref_config(44100, 1280)},
        SettingsCase{"r48000_long_blocks", 48000, {"--block-bytes", "32766", "--threshold", "3"},
                  ref_config(48000, 16383, false, 3.0)}),
    [](const testing::TestParamInfo<SettingsCase> &p) { return p.param.name; });

// Forced decisions and the bypass decide no frames at all.
TEST(FrameTraceForced, NoFramesWhenNothingIsDecided) {
  TempDir dir;
  const std::string file = dir.path("f.wav");
  write_bytes(file, wav_bytes(make_varied(16000, 2.0), 16000, 1));
  // The first element spells out its type because the list's element type is deduced from it; the
  // plain braces after it convert to that type.
  for (const std::vector<std::string> &opt :
       {std::vector<std::string>{"--hangover", "999"}, {"--hangover", "silence"},
        {"--attenuation", "0"}}) {
    std::vector<std::string> args = opt;
    args.insert(args.end(), {"--frames", "--format", "csv", file});
    const ToolOutput r = run_fixed(args);
    // An exit status of 0 shows that the missing rows come from a completed run, not from one that
    // failed before printing.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(parse_csv_rows(r.out).empty()) << r.out;
  }
}

// A stereo file with equal channels: the engine fed the two buffers gives
// exactly the trace and segments of the handle fed the mono signal, since
// both see the same samples after the 1.8 input gain.
class EngineAgainstHandle : public testing::TestWithParam<int> {};

TEST_P(EngineAgainstHandle, EqualChannelsGiveIdenticalResults) {
  const int rate = GetParam();
  TempDir dir;
  const std::vector<int16_t> mono = make_varied(rate, 4.0, 21);
  const std::string mono_file = dir.path("mono.wav"), stereo_file = dir.path("stereo.wav");
  write_bytes(mono_file, wav_bytes(mono, rate, 1));
  write_bytes(stereo_file, wav_bytes(interleave({mono, mono}), rate, 2));
  // The first pass compares frame traces. The second only repeats the CSV format already given, so
  // it adds no --frames and compares the segment lists.
  for (const char *what : {"--frames", "--format=csv"}) {
    const ToolOutput handle = run_fixed({"--api", "handle", "--format", "csv", what, mono_file});
    const ToolOutput engine = run_fixed({"--api", "engine", "--format", "csv", what, stereo_file});
    // The handle on the stereo file must also arrive at the mono samples, or its rows would
    // differ.
    const ToolOutput handle_stereo =
        run_fixed({"--api", "handle", "--format", "csv", what, stereo_file});
    ASSERT_EQ(handle.status, 0) << handle.err;
    ASSERT_EQ(engine.status, 0) << engine.err;
    ASSERT_FALSE(parse_csv_rows(handle.out).empty());
    // The file name in the first column differs between the mono and stereo runs, so it is
    // dropped. The other columns are compared as text, with no tolerance.
    auto rows_without_name = [](const std::string &out) {
      auto rows = parse_csv_rows(out);
      for (auto &row : rows) row.erase(row.begin());
      return rows;
    };
    EXPECT_EQ(rows_without_name(engine.out), rows_without_name(handle.out)) << what;
    EXPECT_EQ(rows_without_name(handle_stereo.out), rows_without_name(handle.out)) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, EngineAgainstHandle,
                         testing::Values(8000, 16000, 22050, 44100, 48000),
                         [](const testing::TestParamInfo<int> &p) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // and each must be unique.
                           return std::to_string(p.param) + "Hz";
                         });

// Different channels: the engine gets them in separate buffers, exactly as
// the reference hands them to Zorva_VOR; --channel picks one of them.
TEST(EngineStereo, SeparateBuffersAndChannelPick) {
  const int rate = 16000;
  TempDir dir;
  const std::vector<int16_t> left = make_varied(rate, 4.0, 31);
  // Both channels last 4.0 s at one rate, so they interleave sample for sample.
  const std::vector<int16_t> right = make_bursts(rate, 4.0, {{0.5, 1.5}, {2.5, 2.8}}, 9000);
  const std::string file = dir.path("lr.wav");
  write_bytes(file, wav_bytes(interleave({left, right}), rate, 2));

  const ToolOutput engine = run_fixed({"--api", "engine", "--frames", "--format", "csv", file});
  ASSERT_EQ(engine.status, 0) << engine.err;
  // The left channel is the first buffer and the right the second; swapping them would be a
  // different reference. The block is 320 samples, 20 ms at 16000 Hz.
  expect_trace_matches(engine.out, reference_run(left, &right, ref_config(rate, 320, true)).frames, rate);

  // Channels count from 1, so 1 is the left. Both APIs run on each channel, four runs in all.
  for (int ch : {1, 2}) {
    const std::vector<int16_t> &picked = ch == 1 ? left : right;
    for (const char *api : {"handle", "engine"}) {
      const ToolOutput r = run_fixed({"--api", api, "--channel", std::to_string(ch), "--frames",
                                     "--format", "csv", file});
      ASSERT_EQ(r.status, 0) << r.err;
      SCOPED_TRACE(std::string(api) + " channel " + std::to_string(ch));
      // The picked channel is the only one to reach the detector, hence nullptr for the second
      // buffer. The std::string around api makes == compare the text; between two C strings it
      // would compare addresses.
      expect_trace_matches(
          r.out, reference_run(picked, nullptr, ref_config(rate, 320, std::string(api) == "engine")).frames,
          rate);
    }
  }
}

}  // namespace
}  // namespace tooltest
