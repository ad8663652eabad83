// Bad input and bad options: one line on stderr naming the file (or the
// option) and the problem, exit status 2, no result printed for it.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace tooltest {
namespace {

std::string pcm(std::size_t samples) {
  std::vector<int16_t> s(samples);
  for (std::size_t i = 0; i < samples; ++i) s[i] = static_cast<int16_t>((i * 37) % 2000);
  return wav_bytes(s, 16000, 1).substr(44);
}

struct BadCase {
  std::string name;
  // Makes the fixture in the directory and returns the tool's arguments.
  std::function<std::vector<std::string>(const TempDir &)> setup;
  std::optional<std::string> stdin_data;
  std::string problem;  // expected in the error line
  std::string subject;  // expected before the problem: a file name or "" for options
};

void PrintTo(const BadCase &c, std::ostream *os) {
  *os << "expects \"" << (c.subject.empty() ? "" : c.subject + ": ") << "..." << c.problem << "\"";
}

std::vector<std::string> file_case(const TempDir &d, const std::string &bytes,
                                   std::vector<std::string> opts = {}) {
  const std::string f = d.path("in.wav");
  write_bytes(f, bytes);
  opts.push_back(f);
  return opts;
}

const std::string kGood = wav_bytes(std::vector<int16_t>(8000, 100), 16000, 1);

std::vector<BadCase> bad_files() {
  return {
      {"missing_file", [](const TempDir &d) { return std::vector<std::string>{d.path("in.wav")}; },
       {}, "cannot open (No such file or directory)", "in.wav"},
      {"directory",
       [](const TempDir &d) {
         mkdir(d.path("in.wav").c_str(), 0755);
         return std::vector<std::string>{d.path("in.wav")};
       },
       {}, "is a directory", "in.wav"},
      {"empty_file", [](const TempDir &d) { return file_case(d, ""); }, {}, "empty file", "in.wav"},
      {"not_audio",
       [](const TempDir &d) { return file_case(d, "this is a text file, not a recording\n"); },
       {}, "not an audio file", "in.wav"},
      {"truncated_header", [](const TempDir &d) { return file_case(d, kGood.substr(0, 30)); },
       {}, "malformed or truncated header", "in.wav"},
      {"header_only_no_samples",
       [](const TempDir &d) { return file_case(d, wav_header_bytes(1, 1, 16000, 16, 0, "")); },
       {}, "no audio samples", "in.wav"},
      {"truncated_data",
       [](const TempDir &d) {
         return file_case(d, wav_header_bytes(1, 1, 16000, 16, 32000, pcm(1000)));
       },
       {}, "truncated data", "in.wav"},
      {"truncated_flac",
       [](const TempDir &d) {
         const std::string f = d.path("full.flac");
         std::vector<int16_t> s(48000);
         for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
         write_sndfile(f, s, 16000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
         const std::string bytes = read_bytes(f);
         const std::string cut = d.path("in.flac");
         write_bytes(cut, bytes.substr(0, bytes.size() / 3));
         return std::vector<std::string>{cut};
       },
       {}, "truncated data", "in.flac"},
      {"unsupported_encoding",
       [](const TempDir &d) { return file_case(d, wav_header_bytes(0x1234, 1, 16000, 16, 2000, pcm(1000))); },
       {}, "unsupported encoding (WAV format tag 0x1234)", "in.wav"},
      {"unsupported_sample_width",
       [](const TempDir &d) { return file_case(d, wav_header_bytes(1, 1, 16000, 64, 2000, pcm(1000))); },
       {}, "unsupported encoding", "in.wav"},
      {"zero_channels",
       [](const TempDir &d) { return file_case(d, wav_header_bytes(1, 0, 16000, 16, 2000, pcm(1000))); },
       {}, "zero channels", "in.wav"},
      {"absurd_channels",
       [](const TempDir &d) { return file_case(d, wav_header_bytes(1, 40000, 16000, 16, 2000, pcm(1000))); },
       {}, "40000 channels in the header is more than supported", "in.wav"},
      {"too_many_channels_for_the_tool",
       [](const TempDir &d) { return file_case(d, wav_header_bytes(1, 64, 16000, 16, 25600, pcm(12800))); },
       {}, "64 channels is more than supported (32)", "in.wav"},
      {"zero_rate",
       [](const TempDir &d) { return file_case(d, wav_header_bytes(1, 1, 0, 16, 2000, pcm(1000))); },
       {}, "sampling rate of 0 Hz", "in.wav"},
      {"rate_too_low_to_resample",
       [](const TempDir &d) { return file_case(d, wav_header_bytes(1, 1, 500, 16, 2000, pcm(1000))); },
       {}, "sampling rate 500 Hz cannot be resampled", "in.wav"},
      {"rate_too_high_to_resample",
       [](const TempDir &d) { return file_case(d, wav_header_bytes(1, 1, 1000000, 16, 2000, pcm(1000))); },
       {}, "sampling rate 1000000 Hz cannot be resampled", "in.wav"},
      {"three_channels_without_choice",
       [](const TempDir &d) { return file_case(d, wav_header_bytes(1, 3, 16000, 16, 6000, pcm(3000))); },
       {}, "has 3 channels: choose one with --channel", "in.wav"},
      {"channel_not_in_file",
       [](const TempDir &d) {
         return file_case(d, wav_header_bytes(1, 2, 16000, 16, 4000, pcm(2000)), {"--channel", "3"});
       },
       {}, "has 2 channels, there is no channel 3", "in.wav"},
      {"block_below_one_sample",
       [](const TempDir &d) { return file_case(d, kGood, {"--block-ms", "0.05"}); },
       {}, "less than one sample at 16000 Hz", "in.wav"},
      {"block_above_limit",
       [](const TempDir &d) {
         return file_case(d, wav_bytes(std::vector<int16_t>(48000, 5), 48000, 1), {"--block-ms", "500"});
       },
       {}, "more than 16383 samples", "in.wav"},
      {"unwritable_plot",
       [](const TempDir &d) { return file_case(d, kGood, {"--plot", d.path("no/such/dir/p.svg")}); },
       {}, "cannot write", "p.svg"},
      {"empty_standard_input", [](const TempDir &) { return std::vector<std::string>{"-"}; },
       std::string(), "empty input", "standard input"},
      {"raw_standard_input_odd_bytes", [](const TempDir &) { return std::vector<std::string>{"-"}; },
       std::string("\x01\x02\x03", 3), "truncated data", "standard input"},
      {"raw_standard_input_partial_frame",
       [](const TempDir &) { return std::vector<std::string>{"--channels", "2", "-"}; },
       pcm(3), "not a whole number of 4-byte sample frames", "standard input"},
      {"truncated_wav_on_standard_input", [](const TempDir &) { return std::vector<std::string>{"-"}; },
       wav_header_bytes(1, 1, 16000, 16, 32000, pcm(1000)), "truncated data", "standard input"},
  };
}

std::vector<BadCase> bad_options() {
  auto opts = [](std::vector<std::string> o) {
    return [o](const TempDir &d) { return file_case(d, kGood, o); };
  };
  return {
      {"unknown_option", opts({"--loud"}), {}, "unknown option '--loud'", ""},
      {"unknown_short_option", opts({"-x"}), {}, "unknown option '-x'", ""},
      {"threshold_too_high", opts({"--threshold", "101"}), {}, "--threshold 101 is out of range", ""},
      {"threshold_too_low", opts({"--threshold=-100.5"}), {}, "--threshold -100.5 is out of range", ""},
      {"threshold_not_a_number", opts({"--threshold", "loud"}), {}, "is not a number", ""},
      {"threshold_nan", opts({"--threshold", "nan"}), {}, "is not a number", ""},
      {"hangover_too_long", opts({"--hangover", "1000"}), {}, "--hangover 1000 is out of range", ""},
      {"hangover_negative", opts({"--hangover", "-5"}), {}, "--hangover -5 is out of range", ""},
      {"hangover_not_integer", opts({"--hangover", "4.5"}), {}, "is not an integer", ""},
      {"attenuation_negative", opts({"--attenuation", "-6"}), {}, "--attenuation -6 is out of range", ""},
      {"attenuation_too_high", opts({"--attenuation", "97"}), {}, "--attenuation 97 is out of range", ""},
      {"block_ms_zero", opts({"--block-ms", "0"}), {}, "--block-ms 0 is out of range", ""},
      {"block_ms_too_long", opts({"--block-ms", "1001"}), {}, "--block-ms 1001 is out of range", ""},
      {"block_bytes_odd", opts({"--block-bytes", "641"}), {}, "--block-bytes 641 is odd", ""},
      {"block_bytes_too_many", opts({"--block-bytes", "32768"}), {}, "--block-bytes 32768 is out of range", ""},
      {"block_bytes_zero", opts({"--block-bytes", "0"}), {}, "--block-bytes 0 is out of range", ""},
      {"both_block_options", opts({"--block-bytes", "640", "--block-ms", "20"}), {}, "exclude each other", ""},
      {"unknown_format", opts({"--format", "xml"}), {}, "--format 'xml' is not one of", ""},
      {"unknown_api", opts({"--api", "jni"}), {}, "--api 'jni' is not one of", ""},
      {"channel_zero", opts({"--channel", "0"}), {}, "--channel 0 is out of range", ""},
      {"raw_rate_out_of_range", opts({"--rate", "100"}), {}, "--rate 100 is out of range", ""},
      {"raw_channels_zero", opts({"--channels", "0"}), {}, "--channels 0 is out of range", ""},
      {"plot_not_svg", opts({"--plot", "p.png"}), {}, "name it FILE.svg", ""},
      {"missing_value", [](const TempDir &) { return std::vector<std::string>{"--threshold"}; },
       {}, "--threshold needs a value", ""},
      {"no_inputs", [](const TempDir &) { return std::vector<std::string>{"--frames"}; },
       {}, "no input files", ""},
      {"standard_input_twice", [](const TempDir &) { return std::vector<std::string>{"-", "-"}; },
       {}, "given more than once", ""},
  };
}

class BadInput : public testing::TestWithParam<BadCase> {};

TEST_P(BadInput, OneLineErrorAndStatus2) {
  const BadCase &c = GetParam();
  TempDir dir;
  const std::vector<std::string> args = c.setup(dir);
  const ToolOutput r = run_tool(args, c.stdin_data);
  EXPECT_EQ(r.status, 2) << r.err;
  // Exactly one line, "velmora-vad: [SUBJECT: ]PROBLEM".
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(r.err.rfind("velmora-vad: ", 0), 0u) << r.err;
  const std::size_t at = r.err.find(c.problem);
  EXPECT_NE(at, std::string::npos) << r.err;
  if (!c.subject.empty()) {
    const std::size_t subject_at = r.err.find(c.subject + ": ");
    EXPECT_NE(subject_at, std::string::npos) << r.err;
    EXPECT_LT(subject_at, at) << r.err;
  }
  // No result for the bad input (a plot failure comes after the result).
  if (c.name != "unwritable_plot") {
    EXPECT_EQ(r.out, "") << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BadInput, testing::ValuesIn(bad_files()),
                         [](const testing::TestParamInfo<BadCase> &p) { return p.param.name; });
INSTANTIATE_TEST_SUITE_P(Options, BadInput, testing::ValuesIn(bad_options()),
                         [](const testing::TestParamInfo<BadCase> &p) { return p.param.name; });

// A bad file among good ones: the good ones are still reported, the bad one
// gets its error line, and the status says something failed.
TEST(BadInputAmongGood, OthersStillReported) {
  TempDir dir;
  const std::string good = dir.path("good.wav"), bad = dir.path("bad.wav");
  write_bytes(good, kGood);
  write_bytes(bad, "not audio at all");
  const ToolOutput alone = run_tool({good});
  const ToolOutput mixed = run_tool({good, bad, good});
  EXPECT_EQ(mixed.status, 2);
  EXPECT_EQ(mixed.out, alone.out + alone.out);
  EXPECT_EQ(mixed.err.find('\n'), mixed.err.size() - 1) << mixed.err;
  EXPECT_NE(mixed.err.find("bad.wav: not an audio file"), std::string::npos) << mixed.err;

  // JSON stays one well-formed document holding the good files.
  const ToolOutput json = run_tool({"--format", "json", bad, good});
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(json.out.rfind("{\"files\": [\n  {\"file\": ", 0), 0u) << json.out;
  EXPECT_EQ(json.out.find("bad.wav"), std::string::npos);
}

TEST(Help, UsageOnStdoutStatus0) {
  const ToolOutput r = run_tool({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  for (const char *opt : {"--format", "--frames", "--plot", "--threshold", "--hangover",
                          "--attenuation", "--block-ms", "--block-bytes", "--api", "--channel",
                          "--rate", "--channels", "1.8"}) {
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
  }
}

}  // namespace
}  // namespace tooltest
