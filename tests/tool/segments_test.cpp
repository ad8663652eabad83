// Voice segments on fixtures whose voiced spans are known, and the ways of
// handing the same audio to the tool (several files, standard input, other
// block sizes) giving the same answer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace tooltest {
namespace {

// One run of the tool at a given rate, interface and block size. block_args goes to the tool and
// block_samples to the bounds helpers, so the two must describe the same block: {"--block-bytes",
// "4000"} goes with 2000, as a mono sample takes 2 bytes.
struct KnownSpansCase {
  int rate;
  std::string api;
  std::vector<std::string> block_args;  // block option, empty for the default
  int block_samples;                    // the block those options give
};

// googletest finds this through the type's namespace and uses it in failure messages; without it a
// case would be shown as raw bytes.
void PrintTo(const KnownSpansCase &c, std::ostream *os) {
  *os << c.rate << " Hz, " << c.api << ", " << c.block_samples << "-sample blocks";
}

// Test names may hold only letters, digits and underscores and must be unique. The block size is
// part of the name because rates repeat: 16000 Hz gives 16000_handle_block320 and
// 16000_engine_block512.
std::string case_name(const testing::TestParamInfo<KnownSpansCase> &p) {
  return std::to_string(p.param.rate) + "_" + p.param.api + "_block" +
         std::to_string(p.param.block_samples);
}

class KnownSpans : public testing::TestWithParam<KnownSpansCase> {};

// Two tone bursts after a quiet lead-in, hangover 3 frames: the warm-up
// segment ends exactly where the frame grid puts it, and each burst's
// segment lies within the bounds the frame and block grids give (see
// burst_segment_bounds).
TEST_P(KnownSpans, SegmentsFollowTheBursts) {
  const KnownSpansCase &c = GetParam();
  TempDir dir;
  const std::vector<Span> bursts = {{3.5, 5.0}, {7.5, 8.5}};
  const std::string file = dir.path("bursts.wav");
  write_bytes(file, wav_bytes(make_bursts(c.rate, 10.0, bursts), c.rate, 1));

  std::vector<std::string> args = {"--api", c.api, "--hangover", "3"};
  args.insert(args.end(), c.block_args.begin(), c.block_args.end());
  // The file goes last, since the CSV options are later inserted just before the final argument.
  args.push_back(file);
  const ToolOutput text = run_fixed(args);
  ASSERT_EQ(text.status, 0) << text.err;
  // The summary names the file, the duration and the segment count.
  EXPECT_NE(text.out.find(file + ": duration 10.000 s, voice "), std::string::npos) << text.out;
  // Three segments: the warm-up and one for each of the two bursts.
  EXPECT_NE(text.out.find(", 3 segments\n"), std::string::npos) << text.out;

  // Exact sample positions from the CSV output's microseconds.
  args.insert(args.end() - 1, {"--format", "csv"});
  const ToolOutput csv = run_fixed(args);
  ASSERT_EQ(csv.status, 0) << csv.err;
  const auto rows = parse_csv_rows(csv.out);
  ASSERT_EQ(rows.size(), 3u) << csv.out;
  // Turns printed seconds back into a sample index. Six decimals are off by less than a
  // microsecond, under 0.05 samples at 48000 Hz, so rounding gives the exact index: sample 220 at
  // 11025 Hz prints as 0.019955, which multiplies back to 220.004 and rounds to 220.
  auto sample = [&](const std::string &seconds) { return std::llround(std::stod(seconds) * c.rate); };

  EXPECT_EQ(sample(rows[0][1]), 0);
  EXPECT_EQ(sample(rows[0][2]), warmup_segment_end(c.rate, c.block_samples, 3)) << csv.out;
  // Row 0 is the warm-up segment, so burst k is found in row k + 1.
  for (std::size_t k = 0; k < bursts.size(); ++k) {
    SCOPED_TRACE("burst " + std::to_string(k));
    const SegmentBounds want = burst_segment_bounds(c.rate, c.block_samples, 3, bursts[k]);
    const int64_t start = sample(rows[k + 1][1]), end = sample(rows[k + 1][2]);
    EXPECT_GE(start, want.start_min) << csv.out;
    EXPECT_LE(start, want.start_max) << csv.out;
    // A check that does not rest on burst_segment_bounds: the segment may begin before the burst,
    // but by less than one block. At 16000 Hz with 320-sample blocks, the burst at 3.5 s begins at
    // sample 56000, so the start must be above 55680.
    EXPECT_GT(start, first_sample_at(bursts[k].start, c.rate) - c.block_samples) << csv.out;
    EXPECT_GE(end, want.end_min) << csv.out;
    EXPECT_LE(end, want.end_max) << csv.out;
  }
}

// Cases without a block option use 20 ms blocks, rounded down to whole samples: 11025 Hz gives
// 220.5, hence 220. The others give the size in bytes, two per sample, or in milliseconds: 32 ms
// at 16000 Hz is 512 samples. They range from a single sample to 16383.
INSTANTIATE_TEST_SUITE_P(
    RatesApisBlocks, KnownSpans,
    testing::Values(KnownSpansCase{8000, "handle", {}, 160},
                    KnownSpansCase{11025, "engine", {}, 220},
                    KnownSpansCase{12000, "handle", {"--block-bytes", "2"}, 1},
                    KnownSpansCase{16000, "handle", {}, 320},
                    KnownSpansCase{16000, "engine", {"--block-ms", "32"}, 512},
                    KnownSpansCase{22050, "handle", {"--block-bytes", "4000"}, 2000},
                    KnownSpansCase{24000, "engine", {"--block-ms", "5"}, 120},
                    KnownSpansCase{32000, "handle", {"--block-ms", "100"}, 3200},
                    KnownSpansCase{44100, "handle", {}, 882},
                    KnownSpansCase{48000, "engine", {"--block-bytes", "32766"}, 16383}),
    case_name);

// The tool's segments are exactly the runs of voice blocks that the library
// returns to a client feeding it the same blocks.
class SegmentsAgainstLibrary : public testing::TestWithParam<SettingsCase> {};

TEST_P(SegmentsAgainstLibrary, SameAsBlockDecisions) {
  const SettingsCase &c = GetParam();
  TempDir dir;
  const std::vector<int16_t> signal = make_varied(c.rate, 6.0);
  const std::string file = dir.path("varied.wav");
  write_bytes(file, wav_bytes(signal, c.rate, 1));
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"--format", "csv", file});
  const ToolOutput r = run_fixed(args);
  ASSERT_EQ(r.status, 0) << r.err;
  // The same samples go straight to the library, with the configuration that the case pairs with
  // its command line.
  const RefRun ref = reference_run(signal, nullptr, c.cfg);
  const auto rows = parse_csv_rows(r.out);
  // Must stop the test on a mismatch, since the loop indexes ref.segments by row number.
  ASSERT_EQ(rows.size(), ref.segments.size()) << r.out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 3u);
    EXPECT_EQ(rows[i][0], file);
    // The tolerance allows for the rounding of the printed times to microseconds.
    EXPECT_NEAR(std::stod(rows[i][1]), ref.segments[i].start, 1e-6) << "segment " << i;
    EXPECT_NEAR(std::stod(rows[i][2]), ref.segments[i].end, 1e-6) << "segment " << i;
  }
}

// Each case states its settings twice, as tool arguments and as a library configuration, and both
// must be changed together. An empty {} in ref_config stands where the option is not given. Some
// pairs also pin how arguments are read: 1e-320 must act like a threshold of 0, the word voice
// like a hangover of 999, and 1022 block bytes like 511 samples.
INSTANTIATE_TEST_SUITE_P(
    Settings, SegmentsAgainstLibrary,
    testing::Values(
        SettingsCase{"defaults", 16000, {}, ref_config(16000, 320)},
        SettingsCase{"threshold_zero_hangover_zero", 16000,
                     {"--threshold", "0", "--hangover", "0"}, ref_config(16000, 320, false, 0.0, 0)},
        SettingsCase{"threshold_below_normal_doubles", 16000,
                     {"--threshold", "1e-320", "--hangover", "0"}, ref_config(16000, 320, false, 0.0, 0)},
        SettingsCase{"fractional_threshold", 8000, {"--threshold=-2.9", "--hangover=10"},
                     ref_config(8000, 160, false, -2.9, 10)},
        SettingsCase{"attenuation_20", 44100, {"--attenuation", "20"},
                     ref_config(44100, 882, false, {}, {}, 20)},
        SettingsCase{"bypass", 16000, {"--attenuation", "0"}, ref_config(16000, 320, false, {}, {}, 0)},
        SettingsCase{"forced_voice", 22050, {"--hangover", "voice"},
                     ref_config(22050, 441, false, {}, 999)},
        SettingsCase{"forced_silence", 22050, {"--hangover", "-999"},
                     ref_config(22050, 441, false, {}, -999)},
        SettingsCase{"engine_odd_block", 32000, {"--api", "engine", "--block-bytes", "1022"},
                     ref_config(32000, 511, true)},
        SettingsCase{"engine_long_hangover", 48000, {"--api", "engine", "--hangover", "200"},
                     ref_config(48000, 960, true, {}, 200)}),
    [](const testing::TestParamInfo<SettingsCase> &p) { return p.param.name; });

// Several files in one call give what each gives alone: every file starts
// from a freshly initialised detector, whatever the file before it left.
TEST(SeveralInputs, EachFileAsIfAlone) {
  TempDir dir;
  // The files hold different signals, so state carried over from a into b would have a chance to
  // change b's segments.
  const std::string a = dir.path("a.wav"), b = dir.path("b.wav");
  write_bytes(a, wav_bytes(make_varied(16000, 5.0, 3), 16000, 1));
  write_bytes(b, wav_bytes(make_bursts(16000, 6.0, {{0.3, 1.2}, {3.0, 3.1}}), 16000, 1));
  // Run once for the segment lines and once for the per-frame trace, where a difference shows even
  // if it moves no segment.
  for (const std::vector<std::string> &extra :
       {std::vector<std::string>{}, std::vector<std::string>{"--frames"}}) {
    std::vector<std::string> both = extra, only_a = extra, only_b = extra;
    both.insert(both.end(), {a, b});
    only_a.push_back(a);
    only_b.push_back(b);
    const ToolOutput r = run_fixed(both), ra = run_fixed(only_a), rb = run_fixed(only_b);
    ASSERT_EQ(r.status, 0) << r.err;
    // With several files each segment line starts with its file's name.
    auto named = [&](const std::string &out, const std::string &name) {
      // The trace is compared as it stands; only segment lines gain a name when there are several
      // files.
      if (!extra.empty()) return out;
      std::string o;
      std::istringstream lines(out);
      for (std::string line; std::getline(lines, line);) {
        // Only lines that parse as a segment get the prefix: "0.000 2.000" becomes the file name,
        // a colon and the same times, while the summary line stays as it is. getline drops the
        // newline, so it is put back.
        o += (parse_text_segments(line).empty() ? "" : name + ": ") + line + "\n";
      }
      return o;
    };
    // Joining the outputs in this order also checks that results come in argument order.
    EXPECT_EQ(r.out, named(ra.out, a) + named(rb.out, b));
  }
}

// Standard input, as a WAV stream or as raw PCM, gives what the file gives.
TEST(StandardInput, WavAndRawSameAsFile) {
  TempDir dir;
  // The two channels carry different signals, so reading the raw data with the wrong channel count
  // or order would not go unnoticed.
  const std::vector<int16_t> stereo =
      interleave({make_varied(11025, 4.0, 5), make_bursts(11025, 4.0, {{1.0, 2.0}})});
  const std::string wav = wav_bytes(stereo, 11025, 2);
  const std::string file = dir.path("s.wav");
  write_bytes(file, wav);
  const ToolOutput from_file = run_fixed({"--format", "csv", "--frames", file});
  ASSERT_EQ(from_file.status, 0) << from_file.err;

  const ToolOutput from_wav = run_fixed({"--format", "csv", "--frames", "-"}, wav);
  ASSERT_EQ(from_wav.status, 0) << from_wav.err;
  // Drops the 44-byte WAV header and leaves bare interleaved samples. The raw run must then be
  // told the rate and channel count that the header held.
  const std::string raw = wav.substr(44);
  const ToolOutput from_raw =
      run_fixed({"--format", "csv", "--frames", "--raw", "--rate", "11025", "--channels", "2", "-"}, raw);
  ASSERT_EQ(from_raw.status, 0) << from_raw.err;
  EXPECT_NE(from_raw.err.find("raw 16-bit PCM, 11025 Hz, 2 channels"), std::string::npos)
      << from_raw.err;

  // Same rows but for the file column.
  auto strip_names = [](const std::string &out) {
    std::string s;
    for (const auto &row : parse_csv_rows(out)) {
      // Starts at 1 to skip the file column, which holds the path in one run and "standard input"
      // in the others.
      for (std::size_t i = 1; i < row.size(); ++i) s += row[i] + ",";
      s += "\n";
    }
    return s;
  };
  EXPECT_EQ(strip_names(from_wav.out), strip_names(from_file.out));
  EXPECT_EQ(strip_names(from_raw.out), strip_names(from_file.out));
  EXPECT_NE(from_wav.out.find("standard input,"), std::string::npos);
}

// The text, CSV and JSON outputs report the same segments.
TEST(OutputFormats, TextCsvJsonAgree) {
  TempDir dir;
  const std::string file = dir.path("f.wav");
  write_bytes(file, wav_bytes(make_bursts(16000, 8.0, {{3.0, 4.0}, {5.5, 6.0}}), 16000, 1));
  const ToolOutput text = run_fixed({file});
  const ToolOutput csv = run_fixed({"--format", "csv", file});
  const ToolOutput json = run_fixed({"--format", "json", file});
  ASSERT_EQ(text.status, 0);
  ASSERT_EQ(csv.status, 0);
  ASSERT_EQ(json.status, 0);
  const std::vector<Span> segs = parse_text_segments(text.out);
  const auto rows = parse_csv_rows(csv.out);
  // Must stop on a mismatch, because rows is indexed by the positions in segs below.
  ASSERT_EQ(rows.size(), segs.size());
  std::string expected_json;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    // The text output has three decimals and the CSV six, so they may differ by half a
    // millisecond.
    EXPECT_NEAR(std::stod(rows[i][1]), segs[i].start, 5e-4);
    EXPECT_NEAR(std::stod(rows[i][2]), segs[i].end, 5e-4);
    char buf[96];
    // Built from the CSV strings themselves, so the JSON must print the same digits and not merely
    // close values. The buffer leaves about 70 characters for the two times; longer ones would be
    // cut and fail the comparison.
    std::snprintf(buf, sizeof buf, "%s{\"start\": %s, \"end\": %s}", i ? ", " : "",
                  rows[i][1].c_str(), rows[i][2].c_str());
    expected_json += buf;
  }
  // The brackets are part of the search, so an extra or missing segment fails as well.
  EXPECT_NE(json.out.find("\"segments\": [" + expected_json + "]"), std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"rate\": 16000"), std::string::npos);
  // No options were given for these, so this pins the values the tool reports when the threshold
  // and hangover are left alone.
  EXPECT_NE(json.out.find("\"threshold_db\": -5"), std::string::npos);
  EXPECT_NE(json.out.find("\"hangover_frames\": 45"), std::string::npos);
  EXPECT_EQ(json.out.rfind("{\"files\": [", 0), 0u);
  EXPECT_EQ(json.out.substr(json.out.size() - 3), "]}\n");
}

// The JSON trace holds the CSV trace's frames, field by field.
TEST(OutputFormats, JsonFramesAreTheCsvTrace) {
  TempDir dir;
  const std::string file = dir.path("f.wav");
  write_bytes(file, wav_bytes(make_varied(8000, 4.0, 13), 8000, 1));
  const ToolOutput csv = run_fixed({"--frames", "--format", "csv", file});
  const ToolOutput json = run_fixed({"--frames", "--format", "json", file});
  ASSERT_EQ(csv.status, 0) << csv.err;
  ASSERT_EQ(json.status, 0) << json.err;
  const auto rows = parse_csv_rows(csv.out);
  // With no rows the expected text would be an empty list and the field comparison would check
  // nothing.
  ASSERT_FALSE(rows.empty());
  std::string expected = "\"frames\": [";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto &f = rows[i];
    // Fields 2 to 8 go in as the CSV printed them; fields 0 and 1 have no place in a JSON frame.
    // The comma comes before each frame but the first, and the std::string makes the + a
    // concatenation rather than an addition of two pointers.
    expected += std::string(i ? "," : "") + "\n    {\"time_s\": " + f[2] + ", \"level_db\": " + f[3] +
                ", \"background_db\": " + f[4] + ", \"score_db\": " + f[5] +
                ", \"threshold_db\": " + f[6] + ", \"hangover\": " + f[7] +
                ", \"decision\": " + f[8] + "}";
  }
  // The closing bracket ties the match to the end of the list, so surplus frames after the last
  // CSV row fail too.
  expected += "\n   ]}";
  EXPECT_NE(json.out.find(expected), std::string::npos) << json.out.substr(0, 2000);
}

}  // namespace
}  // namespace tooltest
