// Containers and encodings libsndfile converts, resampling of unsupported
// rates, and the plot.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "input/detector_input.h"
#include "plot/run_plot.h"
#include "tool_test_support.h"

namespace tooltest {
namespace {

const std::vector<Span> kBursts = {{3.0, 4.5}, {6.5, 7.5}};

// Lossless containers decode to the very same samples: the same trace as
// the WAV file.
struct LosslessCase {
  std::string name;
  std::string ext;
  int format;
};

void PrintTo(const LosslessCase &c, std::ostream *os) { *os << c.name << " (." << c.ext << ")"; }

class Lossless : public testing::TestWithParam<LosslessCase> {};

TEST_P(Lossless, SameTraceAsWav) {
  const LosslessCase &c = GetParam();
  TempDir dir;
  const std::vector<int16_t> s = make_varied(16000, 4.0, 41);
  const std::string wav = dir.path("ref.wav"), other = dir.path("other." + c.ext);
  write_bytes(wav, wav_bytes(s, 16000, 1));
  write_sndfile(other, s, 16000, 1, c.format);
  const ToolOutput a = run_fixed({"--frames", wav});
  const ToolOutput b = run_fixed({"--frames", other});
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  // Identical but for the summary line's file name.
  EXPECT_EQ(a.out.substr(0, a.out.find(wav + ": ")), b.out.substr(0, b.out.find(other + ": ")));
}

INSTANTIATE_TEST_SUITE_P(
    Containers, Lossless,
    testing::Values(LosslessCase{"flac", "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                    LosslessCase{"aiff", "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                    LosslessCase{"wav24", "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                    LosslessCase{"caf", "caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16}),
    [](const testing::TestParamInfo<LosslessCase> &p) { return p.param.name; });

// Lossy or converted encodings and resampled rates: the segments still
// follow the bursts within the bounds of the frame and block grids; neither
// the codecs nor the resampler move an edge across a frame boundary here.
struct ApproxCase {
  std::string name;
  int file_rate;
  int detector_rate;  // the rate the tool must pick
  std::string ext;
  int format;
};

void PrintTo(const ApproxCase &c, std::ostream *os) {
  *os << c.name << ": " << c.file_rate << " Hz file, detector at " << c.detector_rate << " Hz";
}

class Approximate : public testing::TestWithParam<ApproxCase> {};

TEST_P(Approximate, SegmentsFollowTheBursts) {
  const ApproxCase &c = GetParam();
  TempDir dir;
  const std::string f = dir.path("in." + c.ext);
  write_sndfile(f, make_bursts(c.file_rate, 9.0, kBursts), c.file_rate, 1, c.format);
  const ToolOutput r = run_fixed({"--hangover", "3", "--format", "csv", f});
  ASSERT_EQ(r.status, 0) << r.err;
  if (c.file_rate != c.detector_rate) {
    EXPECT_EQ(r.err, "velmora-vad: " + f + ": resampling " + std::to_string(c.file_rate) +
                         " Hz to " + std::to_string(c.detector_rate) +
                         " Hz, the nearest supported rate\n");
  } else {
    EXPECT_EQ(r.err, "");
  }
  const auto rows = parse_csv_rows(r.out);
  ASSERT_EQ(rows.size(), 3u) << r.out;
  const int rate = c.detector_rate;
  auto sample = [&](const std::string &seconds) { return std::llround(std::stod(seconds) * rate); };
  const int block = rate / 50;  // the default 20 ms
  EXPECT_EQ(sample(rows[0][2]), warmup_segment_end(rate, block, 3)) << r.out;
  for (std::size_t k = 0; k < kBursts.size(); ++k) {
    SCOPED_TRACE("burst " + std::to_string(k));
    const SegmentBounds want = burst_segment_bounds(rate, block, 3, kBursts[k]);
    EXPECT_GE(sample(rows[k + 1][1]), want.start_min) << r.out;
    EXPECT_LE(sample(rows[k + 1][1]), want.start_max) << r.out;
    EXPECT_GE(sample(rows[k + 1][2]), want.end_min) << r.out;
    EXPECT_LE(sample(rows[k + 1][2]), want.end_max) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EncodingsAndRates, Approximate,
    testing::Values(
        ApproxCase{"ogg_vorbis", 16000, 16000, "ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        ApproxCase{"ulaw_wav", 8000, 8000, "wav", SF_FORMAT_WAV | SF_FORMAT_ULAW},
        ApproxCase{"resample_96000", 96000, 48000, "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        ApproxCase{"resample_10000", 10000, 11025, "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        ApproxCase{"resample_tie_14000", 14000, 16000, "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        ApproxCase{"resample_4000", 4000, 8000, "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        ApproxCase{"resample_30000", 30000, 32000, "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16}),
    [](const testing::TestParamInfo<ApproxCase> &p) { return p.param.name; });

// Nearest by the difference in Hz; a rate halfway between two supported
// ones goes to the higher (upsampling loses nothing). The table holds both
// sides of every boundary and every halfway point.
struct RateCase {
  int in;
  int nearest;
};
void PrintTo(const RateCase &c, std::ostream *os) { *os << c.in << " Hz -> " << c.nearest << " Hz"; }
class NearestRate : public testing::TestWithParam<RateCase> {};
TEST_P(NearestRate, PicksNearestSupported) {
  EXPECT_EQ(vtool::nearest_supported_rate(GetParam().in), GetParam().nearest);
}
INSTANTIATE_TEST_SUITE_P(
    Rates, NearestRate,
    testing::Values(RateCase{1000, 8000}, RateCase{8000, 8000}, RateCase{9512, 8000},
                    RateCase{9513, 11025}, RateCase{11512, 11025}, RateCase{11513, 12000},
                    RateCase{13999, 12000}, RateCase{14000, 16000}, RateCase{19024, 16000},
                    RateCase{19025, 22050}, RateCase{23024, 22050}, RateCase{23025, 24000},
                    RateCase{27999, 24000}, RateCase{28000, 32000}, RateCase{38049, 32000},
                    RateCase{38050, 44100}, RateCase{44100, 44100}, RateCase{46049, 44100},
                    RateCase{46050, 48000}, RateCase{384000, 48000}),
    [](const testing::TestParamInfo<RateCase> &p) {
      return "from" + std::to_string(p.param.in) + "_to" + std::to_string(p.param.nearest);
    });

TEST(PlotPath, OneFileKeepsTheNameSeveralGetNumbers) {
  EXPECT_EQ(vtool::plot_path_for("out/p.svg", 0, 1), "out/p.svg");
  EXPECT_EQ(vtool::plot_path_for("out/p.svg", 0, 3), "out/p-1.svg");
  EXPECT_EQ(vtool::plot_path_for("out/p.svg", 2, 3), "out/p-3.svg");
  EXPECT_EQ(vtool::plot_path_for("a.b/p.svg", 1, 2), "a.b/p-2.svg");
}

// The plot shades exactly the reported segments and draws the score of
// every traced frame, with a labelled time axis.
TEST(Plot, ShadesSegmentsAndDrawsScore) {
  TempDir dir;
  const std::string f = dir.path("in.wav"), svg = dir.path("plot.svg");
  write_bytes(f, wav_bytes(make_bursts(16000, 9.0, kBursts), 16000, 1));
  const ToolOutput r = run_fixed({"--plot", svg, "--hangover", "5", f});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string doc = read_bytes(svg);
  ASSERT_EQ(doc.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
  EXPECT_EQ(doc.substr(doc.size() - 7), "</svg>\n");
  EXPECT_NE(doc.find(">time (s)</text>"), std::string::npos);
  // The threshold's value beside the panel, not over the trace.
  EXPECT_NE(doc.find("class=\"threshold-label\""), std::string::npos);
  EXPECT_NE(doc.find(">-5 dB</tspan>"), std::string::npos);
  // The segments drawn per pixel column: one run in the voice strip each
  // (they are far apart here).
  const std::vector<Span> segments = parse_text_segments(r.out);
  std::size_t strips = 0;
  for (std::size_t at = doc.find("<rect class=\"voice\""); at != std::string::npos;
       at = doc.find("<rect class=\"voice\"", at + 1)) {
    ++strips;
  }
  EXPECT_EQ(strips, segments.size());
  // The score as a band per pixel column: its upper and lower edge, at most
  // two points per column of the 1024-pixel panel, whatever the frame count.
  const std::size_t band = doc.find("<polygon class=\"score\"");
  ASSERT_NE(band, std::string::npos);
  const std::size_t start = doc.find("points=\"", band), end = doc.find("\"/>", band);
  const std::string points = doc.substr(start, end - start);
  const auto n = static_cast<std::size_t>(std::count(points.begin(), points.end(), ','));
  const ToolOutput trace = run_fixed({"--frames", "--format", "csv", "--hangover", "5", f});
  const std::size_t frames = parse_csv_rows(trace.out).size();
  EXPECT_EQ(n, 2 * frames);  // fewer frames than columns here: each has its own
}

// Several inputs get numbered plots.
TEST(Plot, SeveralInputsNumbered) {
  TempDir dir;
  const std::string a = dir.path("a.wav"), b = dir.path("b.wav");
  write_bytes(a, wav_bytes(make_bursts(8000, 3.0, {{1.0, 2.0}}), 8000, 1));
  write_bytes(b, wav_bytes(make_bursts(16000, 3.0, {{1.0, 2.0}}), 16000, 1));
  const ToolOutput r = run_fixed({"--plot", dir.path("p.svg"), a, b});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(read_bytes(dir.path("p-1.svg")).find("8000 Hz"), std::string::npos);
  EXPECT_NE(read_bytes(dir.path("p-2.svg")).find("16000 Hz"), std::string::npos);
}

}  // namespace
}  // namespace tooltest
