// Files written by sox (and Opus by opusenc) in every encoding libsndfile reads, against the
// 16-bit original they were made from: lossless encodings (and float data
// in +-1.0) give the very same trace, lossy ones the same segments within a
// few blocks; every supported rate, and resampled rates, from float files.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tool_test_support.h"
#include "velmora/vad.h"

namespace tooltest {
namespace {

// One row drives one file. `ext` ends the output name, which is how sox learns the container, and
// `lossless` decides whether the test demands identical frames or only segments within a
// tolerance. With `opusenc` set, `sox_args` is not used.
struct EncodingCase {
  std::string name;
  std::vector<std::string> sox_args;  // output options
  std::string ext;
  bool lossless;
  bool opusenc = false;  // written by opus-tools' encoder instead of sox
};

void PrintTo(const EncodingCase &c, std::ostream *os) { *os << c.name << " (." << c.ext << ")"; }

// A row is lossless only if it can hold every 16-bit value exactly, as 24 and 32 bit PCM, FLAC and
// float can. Plain PCM at 8 bits cannot, so `pcm_u8` stands with the lossy rows.
std::vector<EncodingCase> encodings() {
  return {
      {"pcm_u8", {"-e", "unsigned-integer", "-b", "8"}, "wav", false},
      {"pcm_16", {"-b", "16"}, "wav", true},
      {"pcm_24", {"-b", "24"}, "wav", true},
      {"pcm_32", {"-b", "32"}, "wav", true},
      {"float_32", {"-e", "floating-point", "-b", "32"}, "wav", true},
      {"float_64", {"-e", "floating-point", "-b", "64"}, "wav", true},
      {"float_32_aiff", {"-e", "floating-point", "-b", "32"}, "aifc", true},
      {"ulaw", {"-e", "u-law"}, "wav", false},
      {"alaw", {"-e", "a-law"}, "wav", false},
      {"flac", {"-b", "16"}, "flac", true},
      {"flac_24", {"-b", "24"}, "flac", true},
      {"vorbis", {}, "ogg", false},
      {"opus", {}, "opus", false, true},
      {"au_float", {"-e", "floating-point", "-b", "32"}, "au", true},
  };
}

// The rows of a CSV output without the file column.
std::vector<std::vector<std::string>> rows_without_name(const std::string &out) {
  // The two files compared have different paths, so the first column would never match. Removing
  // it shifts the rest down by one: in segment output, index 0 becomes the start and index 1 the
  // end.
  auto rows = parse_csv_rows(out);
  for (auto &row : rows) row.erase(row.begin());
  return rows;
}

class Encoding : public testing::TestWithParam<std::tuple<EncodingCase, int>> {};

TEST_P(Encoding, SameDecisionsAsThe16BitOriginal) {
  const EncodingCase &c = std::get<0>(GetParam());
  const int channels = std::get<1>(GetParam());
  const int rate = 16000;
  TempDir dir;
  const std::vector<Span> bursts = {{1.8, 2.6}, {3.4, 3.9}};
  const std::vector<int16_t> a = make_bursts(rate, 5.0, bursts, 6000, 3);
  const std::vector<int16_t> b = make_bursts(rate, 5.0, {{2.2, 3.0}}, 4000, 4);
  const std::string original = dir.path("original.wav"), coded = dir.path("coded." + c.ext);
  write_bytes(original, channels == 1 ? wav_bytes(a, rate, 1) : wav_bytes(interleave({a, b}), rate, 2));
  if (c.opusenc) {
    ASSERT_EQ(run_command({"opusenc", "--quiet", original, coded}), 0);
  } else {
    std::vector<std::string> args = {original};
    args.insert(args.end(), c.sox_args.begin(), c.sox_args.end());
    args.push_back(coded);
    sox(args);
  }

  // The engine keeps a stereo file's channels apart; mono goes either way.
  const std::vector<std::string> opts = {"--api", "engine", "--hangover", "3", "--format", "csv"};
  auto run = [&](const std::string &file, bool frames) {
    std::vector<std::string> a2 = opts;
    if (frames) a2.push_back("--frames");
    a2.push_back(file);
    const ToolOutput r = run_fixed(a2);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return rows_without_name(r.out);
  };
  if (c.lossless) {
    EXPECT_EQ(run(coded, true), run(original, true));
    return;
  }
  const auto want = run(original, false), got = run(coded, false);
  ASSERT_EQ(got.size(), want.size());
  const double tolerance = 2.0 * 320 / rate;  // two blocks
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(std::stod(got[i][0]), std::stod(want[i][0]), tolerance) << "segment " << i;
    EXPECT_NEAR(std::stod(got[i][1]), std::stod(want[i][1]), tolerance) << "segment " << i;
  }
}

// Every encoding runs once with one channel and once with two. The generated names, such as
// `pcm_u8_mono`, must be unique and hold only letters, digits and underscores, so a new row's
// `name` must too.
INSTANTIATE_TEST_SUITE_P(WrittenBySox, Encoding,
                         testing::Combine(testing::ValuesIn(encodings()), testing::Values(1, 2)),
                         [](const testing::TestParamInfo<std::tuple<EncodingCase, int>> &p) {
                           return std::get<0>(p.param).name + "_" +
                                  (std::get<1>(p.param) == 1 ? "mono" : "stereo");
                         });

// A float file at every rate the detector supports and at rates it
// resamples gives the trace of the 16-bit file it was made from.
class FloatAtRate : public testing::TestWithParam<int> {};

TEST_P(FloatAtRate, SameTraceAsThe16BitOriginal) {
  const int rate = GetParam();
  TempDir dir;
  const std::string original = dir.path("original.wav"), coded = dir.path("float.wav");
  write_bytes(original, wav_bytes(make_varied(rate, 3.0, 17), rate, 1));
  sox({original, "-e", "floating-point", "-b", "32", coded});
  const ToolOutput a = run_fixed({"--frames", "--format", "csv", original});
  const ToolOutput b = run_fixed({"--frames", "--format", "csv", coded});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  ASSERT_FALSE(parse_csv_rows(a.out).empty());
  EXPECT_EQ(rows_without_name(b.out), rows_without_name(a.out));
}

// Asks the library for its rates, so a rate added there is tested without a change here. Index 0
// upwards is read until the call returns 0, which ends the list.
std::vector<int> rates_to_test() {
  std::vector<int> rates;
  for (std::size_t i = 0; velmora_vad_supported_rate(i) != 0; ++i) {
    rates.push_back(velmora_vad_supported_rate(i));
  }
  rates.push_back(96000);  // resampled to 48000
  // 10000 is 1025 Hz from 11025 but 2000 Hz from 8000.
  rates.push_back(10000);  // resampled to 11025
  return rates;
}

INSTANTIATE_TEST_SUITE_P(Rates, FloatAtRate, testing::ValuesIn(rates_to_test()),
                         [](const testing::TestParamInfo<int> &p) {
                           return std::to_string(p.param) + "Hz";
                         });

// Float samples beyond +-1.0 clip to full scale, with one warning; NaN
// samples are read as 0 and counted apart, as NaN.
TEST(FloatClipping, ClipsAndWarnsOnce) {
  TempDir dir;
  const std::vector<int16_t> s = make_varied(16000, 2.0, 5);
  std::vector<float> loud(s.size());
  std::vector<int16_t> clipped(s.size());
  int beyond = 0, nan = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i % 997 == 5) {
      loud[i] = std::nanf("");
      clipped[i] = 0;
      ++nan;
      continue;
    }
    loud[i] = static_cast<float>(s[i]) / 32768.0f * 8.0f;
    const long v = std::lround(static_cast<double>(loud[i]) * 32768.0);
    clipped[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    beyond += std::fabs(loud[i]) > 1.0f ? 1 : 0;
  }
  ASSERT_GT(beyond, 0);
  const std::string f = dir.path("loud.wav"), ref = dir.path("clipped.wav");
  SF_INFO info{};
  info.samplerate = 16000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE *out = sf_open(f.c_str(), SFM_WRITE, &info);
  ASSERT_NE(out, nullptr);
  sf_writef_float(out, loud.data(), static_cast<sf_count_t>(loud.size()));
  sf_close(out);
  write_bytes(ref, wav_bytes(clipped, 16000, 1));
  const ToolOutput r = run_fixed({"--frames", "--format", "csv", f});
  const ToolOutput want = run_fixed({"--frames", "--format", "csv", ref});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "velmora-vad: " + f + ": " + std::to_string(beyond) +
                       " float samples beyond +-1.0 (full scale) clipped to 16 bits\n"
                       "velmora-vad: " + f + ": " + std::to_string(nan) +
                       " float samples are NaN (not a number): read as 0\n");
  EXPECT_EQ(rows_without_name(r.out), rows_without_name(want.out));
}


// MP3 (written by libsndfile's own encoder) by path reads as the same bytes
// through standard input do: the decoder finds no end to seek to on either.
TEST(Mp3, ByPathAsThroughStandardInput) {
  TempDir dir;
  const std::string mp3 = dir.path("talk.mp3");
  write_sndfile(mp3, make_varied(16000, 3.0, 9), 16000, 1,
                SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
  const ToolOutput by_path = run_fixed({"--format", "csv", mp3});
  const ToolOutput piped = run_fixed({"--format", "csv", "-"}, read_bytes(mp3));
  ASSERT_EQ(by_path.status, 0) << by_path.err;
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(rows_without_name(by_path.out), rows_without_name(piped.out));
  EXPECT_FALSE(rows_without_name(by_path.out).empty());
}

}  // namespace
}  // namespace tooltest
