// Bad input and bad options: one line on stderr naming the file (or the
// option) and the problem, exit status 2, no result printed for it.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace tooltest {
namespace {

// Builds a WAV file in memory and drops its first 44 bytes, the header, which leaves 2 * samples
// bytes of bare 16-bit PCM. pcm(1000) is thus 2000 bytes, the data size that the cases pass to
// wav_header_bytes beside it. The values climb in steps of 37 and wrap below 2000, so the data is
// neither silent nor constant.
std::string pcm(std::size_t samples) {
  std::vector<int16_t> s(samples);
  for (std::size_t i = 0; i < samples; ++i) s[i] = static_cast<int16_t>((i * 37) % 2000);
  return wav_bytes(s, 16000, 1).substr(44);
}

struct BadCase {
  // Becomes the last part of the test's name, so googletest needs it unique within its list and
  // made of letters, digits and underscores.
  std::string name;
  // Makes the fixture in the directory and returns the tool's arguments.
  std::function<std::vector<std::string>(const TempDir &)> setup;
  // {} leaves this without a value. An empty std::string() is something else: an input that is
  // there but holds no bytes, as in empty_standard_input.
  std::optional<std::string> stdin_data;
  // Matched as a substring, so a fragment from the middle of the message is enough and the wording
  // around it may change.
  std::string problem;  // expected in the error line
  std::string subject;  // expected before the problem: a file name or "" for options
};

// googletest finds this by argument-dependent lookup, so it has to stay in BadCase's namespace.
// Without it a failing case would print its parameter as raw bytes.
void PrintTo(const BadCase &c, std::ostream *os) {
  *os << "expects \"" << (c.subject.empty() ? "" : c.subject + ": ") << "..." << c.problem << "\"";
}

// Writes the bytes as in.wav whatever format they hold, so AU, AIFF, CAF and FLAC fixtures all
// carry the .wav extension and the expected subject stays the same. The path goes after the
// options, and opts is taken by value because it is extended and returned.
std::vector<std::string> file_case(const TempDir &d, const std::string &bytes,
                                   std::vector<std::string> opts = {}) {
  const std::string f = d.path("in.wav");
  write_bytes(f, bytes);
  opts.push_back(f);
  return opts;
}

// Half a second of a constant value, 8000 samples at 16 kHz. The option cases use it so that
// nothing but the option can be at fault; truncated_header keeps its first 30 bytes, which end
// inside the 44-byte header.
const std::string kGood = wav_bytes(std::vector<int16_t>(8000, 100), 16000, 1);

// Appends the low bytes of v, most significant first, whatever the host's byte order: put_be(s,
// 2000, 4) adds 00 00 07 d0. Higher bits are dropped silently, and bytes must not exceed 8, since
// a shift by 64 or more is undefined.
void put_be(std::string &s, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

// An AU file (big-endian header, 16-bit PCM) with the rate and channels given.
std::string au_bytes(uint32_t rate, uint32_t channels) {
  std::string s = ".snd";
  // Offset of the sample data: the magic and the five numbers after it take 4 bytes each, 24 in
  // all.
  put_be(s, 24, 4);
  // Length of the sample data; it has to agree with the 2000 bytes appended at the end.
  put_be(s, 2000, 4);
  put_be(s, 3, 4);  // 16-bit linear PCM
  put_be(s, rate, 4);
  put_be(s, channels, 4);
  return s + std::string(2000, '\x10');
}

// An AIFF file whose COMM chunk holds the 80-bit rate given as exponent
// (with sign) and mantissa.
std::string aiff_bytes(unsigned exponent, uint64_t mantissa) {
  std::string comm = "COMM";
  // Size of the chunk's body without its 8-byte chunk header: 2 + 4 + 2 bytes for channels, frames
  // and bits, then 10 for the rate.
  put_be(comm, 18, 4);
  put_be(comm, 1, 2);     // channels
  // 1000 mono frames of 2 bytes match the 2000 bytes of sound below.
  put_be(comm, 1000, 4);  // frames
  put_be(comm, 16, 2);    // bits
  // The exponent is biased by 16383 and the mantissa holds its leading 1 explicitly, so 16383 with
  // 0x8000000000000000 would be 1.0. Exponent 0x7fff means infinity with that mantissa and NaN
  // with further fraction bits set, as in 0xc000000000000000. 16383 + 996 gives 2^996 times about
  // 1.49, roughly 1e300.
  put_be(comm, exponent, 2);
  put_be(comm, mantissa, 8);
  std::string ssnd = "SSND";
  put_be(ssnd, 8 + 2000, 4);
  // Two 4-byte fields, offset and block size, both zero and written in one go; they are the 8 in
  // the chunk size above.
  put_be(ssnd, 0, 8);
  ssnd += std::string(2000, '\x10');
  std::string s = "FORM";
  // The FORM size counts what follows it: 4 for "AIFF", 26 for COMM and 2016 for SSND, 2046 in
  // all. comm and ssnd already include their own 8-byte chunk headers.
  put_be(s, 4 + comm.size() + ssnd.size(), 4);
  return s + "AIFF" + comm + ssnd;
}

// A CAF file (16-bit integer PCM) with the rate and channels given.
std::string caf_bytes(double rate, uint32_t channels) {
  std::string s = "caff";
  put_be(s, 1, 2);
  put_be(s, 0, 2);
  s += "desc";
  // Size of the description: the 8-byte rate and six 4-byte fields, 32 bytes.
  put_be(s, 32, 8);
  uint64_t bits = 0;
  // Copies the bit pattern of the double, since a cast would convert the value; put_be then writes
  // it big-endian.
  std::memcpy(&bits, &rate, sizeof bits);
  put_be(s, bits, 8);
  s += "lpcm";
  put_be(s, 2, 4);  // big-endian integer... flags: signed integer
  // Bytes per packet follow from the channel count, so a header with zero channels has zero here
  // too.
  put_be(s, 2 * channels, 4);
  put_be(s, 1, 4);
  put_be(s, channels, 4);
  put_be(s, 16, 4);
  s += "data";
  // The data chunk starts with a 4-byte edit count, written next, which its size includes.
  put_be(s, 4 + 2000, 8);
  put_be(s, 0, 4);
  return s + std::string(2000, '\x10');
}

// A FLAC file written by libsndfile whose STREAMINFO rate is then zeroed.
std::string flac_with_rate_zero(const TempDir &d) {
  const std::string f = d.path("ok.flac");
  // Starting from a valid file leaves the rate as the one thing wrong once it is patched.
  write_sndfile(f, std::vector<int16_t>(4000, 300), 16000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  std::string bytes = read_bytes(f);
  // STREAMINFO: "fLaC", block header (4), block and frame sizes (10), then
  // 20 bits of rate.
  bytes[18] = 0;
  bytes[19] = 0;
  // The last 4 bits of the rate share this byte with the channel count and the top bit of the
  // sample width, so the low half is kept. 16000 is 0x03e80, stored as 03, e8 and a high half of
  // 0. Metadata blocks carry no checksum, so nothing else needs adjusting.
  bytes[20] = static_cast<char>(bytes[20] & 0x0f);
  return bytes;
}

// The setups run later, inside the test and with its own directory, so building this list touches
// no disk. Where a WAV header comes with samples, its data size is twice the count given to pcm();
// keep the two in step when adding a case, or the tool may meet a second problem first.
std::vector<BadCase> bad_files() {
  return {
      {"missing_file", [](const TempDir &d) { return std::vector<std::string>{d.path("in.wav")}; },
       {}, "cannot open (No such file or directory)", "in.wav"},
      {"directory",
       [](const TempDir &d) {
         // The directory takes the name a file would have, so the expected subject is in.wav here
         // too.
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
       {}, "64 channels in the header is more than supported (32)", "in.wav"},
      {"zero_rate",
       [](const TempDir &d) { return file_case(d, wav_header_bytes(1, 1, 0, 16, 2000, pcm(1000))); },
       {}, "sampling rate of 0 Hz", "in.wav"},
      {"wav_rate_all_ones",
       [](const TempDir &d) { return file_case(d, wav_header_bytes(1, 1, 0xffffffffu, 16, 2000, pcm(1000))); },
       {}, "sampling rate of 4294967295 Hz in the header", "in.wav"},
      {"au_rate_zero", [](const TempDir &d) { return file_case(d, au_bytes(0, 1)); }, {},
       "sampling rate of 0 Hz in the header", "in.wav"},
      {"flac_rate_zero", [](const TempDir &d) { return file_case(d, flac_with_rate_zero(d)); }, {},
       "sampling rate of 0 Hz in the header", "in.wav"},
      {"caf_rate_zero", [](const TempDir &d) { return file_case(d, caf_bytes(0.0, 1)); }, {},
       "sampling rate of 0 Hz in the header", "in.wav"},
      {"caf_zero_channels", [](const TempDir &d) { return file_case(d, caf_bytes(16000.0, 0)); }, {},
       "zero channels in the header", "in.wav"},
      {"aiff_rate_nan", [](const TempDir &d) { return file_case(d, aiff_bytes(0x7fff, 0xc000000000000000ull)); },
       {}, "sampling rate of NaN in the header", "in.wav"},
      {"aiff_rate_infinite", [](const TempDir &d) { return file_case(d, aiff_bytes(0x7fff, 0x8000000000000000ull)); },
       {}, "sampling rate of infinity in the header", "in.wav"},
      {"aiff_rate_1e300", [](const TempDir &d) { return file_case(d, aiff_bytes(16383 + 996, 0xbee9e8c4e6c3d000ull)); },
       {}, "Hz in the header", "in.wav"},
      {"aiff_rate_zero", [](const TempDir &d) { return file_case(d, aiff_bytes(0, 0)); }, {},
       "sampling rate of 0 Hz in the header", "in.wav"},
      // An MPEG frame sync with a bitrate index no frame has.
      {"mpeg_sync_with_bad_bitrate",
       [](const TempDir &d) { return file_case(d, std::string("\xff\xfb\xf0\x00", 4) + std::string(3000, '\x55')); },
       {}, "not an audio file in a format libsndfile reads", "in.wav"},
      {"raw_on_standard_input_without_raw", [](const TempDir &) { return std::vector<std::string>{"-"}; },
       pcm(4000), "for raw PCM give --raw with --rate and --channels", "standard input"},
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
      {"unwritable_plot",
       [](const TempDir &d) { return file_case(d, kGood, {"--plot", d.path("no/such/dir/p.svg")}); },
       {}, "p.svg' cannot be created (folder", ""},
      {"empty_standard_input", [](const TempDir &) { return std::vector<std::string>{"-"}; },
       std::string(), "empty input", "standard input"},
  };
}

// The opts helper puts the options in front of a valid file. The last three cases build their own
// arguments: an appended path would be taken as the value of --threshold, or would supply the
// input that no_inputs must lack.
std::vector<BadCase> bad_options() {
  auto opts = [](std::vector<std::string> o) {
    // Captures o by copy because the returned lambda is stored in the case and outlives this call.
    return [o](const TempDir &d) { return file_case(d, kGood, o); };
  };
  // The limits quoted for --block-ms come from the extreme rates: 0.125 ms is one sample at 8000
  // Hz, and 341.3125 ms is 16383 samples at 48000 Hz. That is 32766 bytes, in line with
  // --block-bytes refusing 32768.
  return {
      {"unknown_option", opts({"--loud"}), {}, "unknown option '--loud'", ""},
      {"unknown_short_option", opts({"-x"}), {}, "unknown option '-x'", ""},
      {"threshold_too_high", opts({"--threshold", "101"}), {}, "--threshold 101 is out of range", ""},
      {"threshold_too_low", opts({"--threshold=-100.5"}), {}, "--threshold -100.5 is out of range", ""},
      {"threshold_not_a_number", opts({"--threshold", "loud"}), {}, "is not a number", ""},
      {"threshold_nan", opts({"--threshold", "nan"}), {}, "is not a number", ""},
      {"threshold_overflow", opts({"--threshold", "1e999"}), {}, "is not a number", ""},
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
      {"raw_rate_out_of_range", opts({"--raw", "--rate", "100", "--channels", "1"}), {},
       "--rate 100 is out of range", ""},
      {"raw_channels_zero", opts({"--raw", "--rate", "8000", "--channels", "0"}), {},
       "--channels 0 is out of range", ""},
      {"raw_without_rate", opts({"--raw", "--channels", "1"}), {}, "--raw needs --rate", ""},
      {"rate_without_raw", opts({"--rate", "8000"}), {}, "--rate describes raw PCM: add --raw", ""},
      {"block_ms_below_one_sample_at_8000", opts({"--block-ms", "0.1"}), {},
       "--block-ms 0.1 is out of range (0.125 to 341.3125 ms)", ""},
      {"block_ms_above_limit_at_48000", opts({"--block-ms", "341.5"}), {},
       "--block-ms 341.5 is out of range", ""},
      {"jobs_zero", opts({"-j", "0"}), {}, "-j 0 is out of range", ""},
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

// Runs once for each case of both lists. The fixture has to exist before the tool starts, so setup
// comes first, and dir must live until the run is over.
TEST_P(BadInput, OneLineErrorAndStatus2) {
  const BadCase &c = GetParam();
  TempDir dir;
  const std::vector<std::string> args = c.setup(dir);
  const ToolOutput r = run_tool(args, c.stdin_data);
  EXPECT_EQ(r.status, 2) << r.err;
  // Exactly one line, "velmora-vad: [SUBJECT: ]PROBLEM".
  ASSERT_FALSE(r.err.empty());
  // The first newline being the last character means exactly one line. On an empty string both
  // sides would wrap to npos and compare equal, hence the assertion before this.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(r.err.rfind("velmora-vad: ", 0), 0u) << r.err;
  const std::size_t at = r.err.find(c.problem);
  EXPECT_NE(at, std::string::npos) << r.err;
  if (!c.subject.empty()) {
    // The trailing colon ties the match to the end of the path, whose temporary directory part
    // varies, and the order check keeps the name ahead of the problem.
    const std::size_t subject_at = r.err.find(c.subject + ": ");
    EXPECT_NE(subject_at, std::string::npos) << r.err;
    EXPECT_LT(subject_at, at) << r.err;
  }
  // No result for the bad input (an unwritable plot is refused before the run).
  EXPECT_EQ(r.out, "") << r.out;
}

// Both lists drive the same test body; the prefix keeps them apart, as in
// Files/BadInput.OneLineErrorAndStatus2/empty_file.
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
  // The single-file run is the reference: its segment lines carry no name, so the expected output
  // of the mixed run can be derived from it.
  const ToolOutput alone = run_tool({good});
  // The good file stands on both sides of the bad one, which shows that the failure neither
  // discards earlier results nor stops later ones.
  const ToolOutput mixed = run_tool({good, bad, good});
  EXPECT_EQ(mixed.status, 2);
  // Several files: the segment lines carry the file's name.
  std::string named;
  std::istringstream lines(alone.out);
  for (std::string line; std::getline(lines, line);) {
    // Only lines that parse as segments get the name in front; others are copied unchanged.
    // getline strips the newline, so it is put back.
    named += (parse_text_segments(line).empty() ? "" : good + ": ") + line + "\n";
  }
  // Two copies with nothing between them: the bad file leaves no trace on standard output.
  EXPECT_EQ(mixed.out, named + named);
  EXPECT_EQ(mixed.err.find('\n'), mixed.err.size() - 1) << mixed.err;
  EXPECT_NE(mixed.err.find("bad.wav: not an audio file"), std::string::npos) << mixed.err;

  // JSON stays one document, holding the failed file with its error.
  const ToolOutput json = run_tool({"--format", "json", bad, good});
  EXPECT_EQ(json.status, 2);
  // Tests a prefix that ends inside the error string, so the rest of the message is left open.
  // json_quoted supplies the path in the form the document should hold.
  EXPECT_EQ(json.out.rfind("{\"files\": [\n  {\"file\": " + json_quoted(bad) +
                               ", \"error\": \"not an audio file in a format libsndfile reads",
                           0),
            0u)
      << json.out;
  // The good file must follow as the next element of the same array, with a format key where the
  // failed one has its error.
  EXPECT_NE(json.out.find(",\n  {\"file\": " + json_quoted(good) + ", \"format\": "), std::string::npos)
      << json.out;
}

TEST(Help, UsageOnStdoutStatus0) {
  // Needs no input file, whereas the no_inputs case, also without one, ends with status 2.
  const ToolOutput r = run_tool({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  for (const char *opt : {"--format", "--frames", "--plot", "--threshold", "--hangover",
                          "--attenuation", "--block-ms", "--block-bytes", "--stereo", "--api",
                          "--channel", "--rate", "--channels", "--fixed", "--mode"}) {
    // A plain substring search, so the order and layout of the usage text are free to change.
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
  }
}

}  // namespace
}  // namespace tooltest
