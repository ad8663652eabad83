// velmora-vad's scoring, tuning, automatic settings, post-processing and
// segment outputs, run as a user runs them, checked against the analysis
// parts in this process on the tool's own output.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

#include "labels.h"
#include "scoring.h"
#include "segmenter_support.h"
#include "tool_test_support.h"
#include "velmora/options.h"

namespace vtool {
namespace {

using tooltest::run_tool;

// The WAV, the labels and the conversions from seconds to samples share this rate. The millisecond
// checks on RTTM depend on it too, since 1 ms is exactly 8 samples here.
constexpr int kRate = 8000;
// True speech spans in seconds, in time order and without overlap. The first starts at 2.2 s,
// which leaves a quiet lead-in for the detector's warm-up segment to end before any burst.
const std::vector<tooltest::Span> kBursts = {{2.2, 3.0}, {3.3, 3.5}, {4.4, 6.1}, {7.5, 7.9}};

// A temporary directory with one recording and its labels, built afresh by each test that declares
// it. Members are initialised in declaration order, so dir must stay first: the paths are made
// from it, and it is destroyed after them.
struct Fixture {
  tooltest::TempDir dir;
  std::string wav = dir.path("bursts.wav"), labels = dir.path("bursts.txt");
  std::vector<int16_t> samples = tooltest::make_bursts(kRate, 9.0, kBursts, 1500, 4);
  Fixture() {
    tooltest::write_bytes(wav, tooltest::wav_bytes(samples, kRate, 1));
    std::string text;
    // The labels come from the spans that shaped the signal, not from a detector run, so a score
    // against them measures real hits and misses.
    for (const auto &b : kBursts) text += audacity_line(b.start, b.end, "speech");
    tooltest::write_bytes(labels, text);
  }
};

// The segments of a CSV run, in samples.
std::vector<SampleSpan> csv_segments(const std::string &out) {
  // Reads start and end from the second and third columns. std::stod throws on text, so
  // parse_csv_rows must already have dropped the heading row.
  std::vector<SampleSpan> v;
  for (const auto &row : tooltest::parse_csv_rows(out)) {
    if (row.size() != 3) break;  // the score table after a blank line
    // Rounded rather than truncated, because a decimal time multiplied by the rate can land just
    // under a whole number. A printed 0.83 gives 0.83 * 8000 = 6640 samples.
    v.push_back({std::llround(std::stod(row[1]) * kRate), std::llround(std::stod(row[2]) * kRate)});
  }
  return v;
}

TEST(AnalysisCli, ScoresTheToolsOwnSegments) {
  Fixture fx;
  const std::vector<std::string> settings = {"--fixed", "--attenuation", "30", "--hangover", "4"};
  std::vector<std::string> args = settings;
  args.insert(args.end(), {"--format", "csv", "--reference", fx.labels, fx.wav});
  const auto csv = run_tool(args);
  ASSERT_EQ(csv.status, 0) << csv.err;
  // The score the tool prints is the scorer's on the segments it printed.
  SegmentScorer scorer(read_labels(fx.labels), kRate, 0.0);
  const std::vector<SampleSpan> segs = csv_segments(csv.out);
  ASSERT_GE(segs.size(), 2u);
  for (const SampleSpan &s : segs) scorer.add(s.start, s.end);
  const FileScore want = scorer.finish(static_cast<int64_t>(fx.samples.size()));
  char f1[16];
  std::snprintf(f1, sizeof f1, "%.3f", metrics_of(want.frames).f1);
  args = settings;
  args.insert(args.end(), {"--reference", fx.labels, fx.wav});
  const auto text = run_tool(args);
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find(fx.wav + ": F1 " + f1 + ","), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("pooled (1 file): F1 " + std::string(f1) + ","), std::string::npos);
  EXPECT_NE(csv.out.find("\nfile,f1,precision,recall,false_alarm,"), std::string::npos);
  EXPECT_NE(csv.out.find("\npooled," + std::string(f1)), std::string::npos) << csv.out;
  // Pooled over two inputs: the counts add up (the same file twice).
  args = settings;
  args.insert(args.end(), {"--format", "json", "--reference-dir", fx.dir.dir(), fx.wav, fx.wav});
  const auto json = run_tool(args);
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"pooled\": {\"f1\": "), std::string::npos);
  EXPECT_NE(json.out.find("\"speech_frames\": " + std::to_string(2 * want.frames.speech) + ","),
            std::string::npos)
      << json.out;
}

// With no option the automatic settings and the C layer's segment defaults
// apply; a setting or segment rule given, 0 included, wins over what the
// automatic settings would choose, on a file and on standard input alike.
// The segments are the library's segmenter on the run's own plain segments
// (all rules 0), with the rules of each case.
TEST(AnalysisCli, ExplicitZeroWinsOverTheAutomaticChoice) {
  // Bursts with a short pause (bridged by the default min silence), a short
  // burst (dropped by the default min speech) and close ones (padded).
  const std::vector<tooltest::Span> bursts = {
      {1.0, 1.6}, {1.75, 2.3}, {3.0, 3.12}, {4.0, 4.8}, {5.0, 5.6}, {6.5, 7.3}};
  tooltest::TempDir dir;
  const std::vector<int16_t> samples = tooltest::make_bursts(kRate, 8.5, bursts, 3000, 6);
  const std::string wav = dir.path("b.wav"), bytes = tooltest::wav_bytes(samples, kRate, 1);
  tooltest::write_bytes(wav, bytes);
  const auto total = static_cast<int64_t>(samples.size());
  struct Case {
    std::string name;  // the C option table's row
    std::vector<std::string> args;
    tooltest::SegmentRules rules;  // min silence, min speech, pad
    std::string setting;           // a JSON field the case fixes, or ""
  };
  const std::vector<Case> cases = {
      {"", {}, {200, 250, 30}, ""},
      {"min_silence_ms", {"--min-silence", "0"}, {0, 250, 30}, ""},
      {"min_speech_ms", {"--min-speech", "0"}, {200, 0, 30}, ""},
      {"pad_ms", {"--pad", "0"}, {200, 250, 0}, ""},
      {"hangover_frames", {"--hangover", "0"}, {}, "\"hangover_frames\": 0,"},
      {"threshold_db", {"--threshold", "0"}, {}, "\"threshold_db\": 0,"},
      {"attenuation_db", {"--attenuation", "0"}, {}, "\"attenuation_db\": 0,"},
  };
  // Every setting the automatic settings choose has its case, and the
  // defaults case has the C table's defaults.
  for (std::size_t k = 0; const VelmoraVadOption *o = velmora_vad_option_at(k); ++k) {
    if (!o->auto_chosen) continue;
    EXPECT_TRUE(std::any_of(cases.begin(), cases.end(),
                            [&](const Case &c) { return c.name == o->name; }))
        << o->name;
  }
  EXPECT_EQ(cases[0].rules.min_silence_ms, velmora_vad_option("min_silence_ms")->default_value);
  EXPECT_EQ(cases[0].rules.min_speech_ms, velmora_vad_option("min_speech_ms")->default_value);
  EXPECT_EQ(cases[0].rules.pad_ms, velmora_vad_option("pad_ms")->default_value);
  for (const bool stdin_input : {false, true}) {
    SCOPED_TRACE(stdin_input ? "standard input" : "file");
    const auto run = [&](std::vector<std::string> args) {
      args.push_back(stdin_input ? "-" : wav);
      const tooltest::ToolOutput r =
          run_tool(args, stdin_input ? std::optional<std::string>(bytes) : std::nullopt);
      EXPECT_EQ(r.status, 0) << r.err;
      return r.out;
    };
    const std::vector<SampleSpan> plain = csv_segments(
        run({"--format", "csv", "--min-speech", "0", "--min-silence", "0", "--pad", "0"}));
    ASSERT_GE(plain.size(), 4u);
    // The defaults change the plain segments: there is something to win over.
    EXPECT_NE(tooltest::postprocess_segments(plain, total, kRate, cases[0].rules), plain);
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name.empty() ? "defaults" : c.name);
      std::vector<std::string> args = c.args;
      if (!c.setting.empty()) {
        args.insert(args.end(), {"--format", "json"});
        EXPECT_NE(run(args).find(c.setting), std::string::npos);
        continue;
      }
      args.insert(args.end(), {"--format", "csv"});
      EXPECT_EQ(csv_segments(run(args)),
                tooltest::postprocess_segments(plain, total, kRate, c.rules));
    }
  }
}

// --mode N is the preset's margins over the automatic choice: the same
// segments as those margins given as offsets; each mode calls no more voice
// than the one below it.
TEST(AnalysisCli, ModesAreMarginsOverTheChoice) {
  Fixture fx;
  double last_voice = 1e300;
  for (int mode = 0; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    VelmoraVadModeMargins m{};
    ASSERT_EQ(velmora_vad_mode_margins(mode, &m), 0);
    const auto by_mode = run_tool({"--mode", std::to_string(mode), "--format", "json", fx.wav});
    char thr[32], hang[32];
    std::snprintf(thr, sizeof thr, "%g", m.threshold_db);
    std::snprintf(hang, sizeof hang, "%g", m.hangover_ms);
    const auto by_offsets =
        run_tool({"--attenuation-offset", std::to_string(m.attenuation_db), "--threshold-offset",
                  thr, "--hangover-offset", hang, "--format", "json", fx.wav});
    ASSERT_EQ(by_mode.status, 0) << by_mode.err;
    ASSERT_EQ(by_offsets.status, 0) << by_offsets.err;
    EXPECT_EQ(by_mode.out, by_offsets.out);
    std::smatch v;
    ASSERT_TRUE(std::regex_search(by_mode.out, v, std::regex("\"voice_s\": ([0-9.]+)")));
    EXPECT_LE(std::stod(v[1].str()), last_voice);
    last_voice = std::stod(v[1].str());
  }
}

TEST(AnalysisCli, TuneResultReproducedByARun) {
  // The options line, passed to the tool, scores what tune reports for its
  // best: offsets over --auto's choice (the default), or absolute settings
  // (with the legacy calls that give them).
  Fixture fx;
  for (bool absolute : {false, true}) {
    SCOPED_TRACE(absolute ? "absolute" : "relative");
    std::vector<std::string> args = {"tune", "-j", "2", "--reference", fx.labels, fx.wav};
    if (absolute) args.push_back("--absolute");
    const auto tune = run_tool(args);
    ASSERT_EQ(tune.status, 0) << tune.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(tune.out, m, std::regex("options: +(.*)"))) << tune.out;
    std::vector<std::string> options;
    std::istringstream words(m[1].str());
    for (std::string w; words >> w;) options.push_back(w);
    ASSERT_EQ(options.size(), absolute ? 7u : 8u) << tune.out;
    EXPECT_EQ(options[0], absolute ? "--fixed" : "--auto");
    if (absolute) {
      EXPECT_NE(tune.out.find("Zorva_VOR_SetMode(" + options[2] + ");"), std::string::npos);
    }
    args.insert(args.end(), {"--format", "json"});
    const auto json = run_tool(args);
    const std::regex f1("\"f1\": ([0-9.]+)");
    std::smatch best;
    const std::string reported = json.out.substr(json.out.find("\"pooled\": {\"best\""));
    ASSERT_TRUE(std::regex_search(reported, best, f1)) << json.out;
    options.insert(options.end(), {"--format", "json", "--reference", fx.labels, fx.wav});
    const auto run = run_tool(options);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string pooled = run.out.substr(run.out.find("\"pooled\""));
    std::smatch got;
    ASSERT_TRUE(std::regex_search(pooled, got, f1)) << run.out;
    EXPECT_EQ(got[1].str(), best[1].str());
    if (absolute) {
      EXPECT_GT(std::stod(best[1].str()), 0.85);
    } else {
      // No worse than the automatic settings alone on the file it learned on
      // (the level path's, which tune searches).
      const auto plain = run_tool(
          {"--auto", "--no-model", "--format", "json", "--reference", fx.labels, fx.wav});
      const std::string p = plain.out.substr(plain.out.find("\"pooled\""));
      ASSERT_TRUE(std::regex_search(p, got, f1)) << plain.out;
      EXPECT_GE(std::stod(best[1].str()), std::stod(got[1].str()));
    }
  }
}

// The same detection is written in three formats. The CSV segments are the reference, and the
// Audacity and RTTM outputs are read back with the label parser and compared with them.
TEST(AnalysisCli, LabelFormatsReadBack) {
  Fixture fx;
  const auto csv = run_tool({"--format", "csv", fx.wav});
  const auto aud = run_tool({"--format", "audacity", fx.wav});
  const auto rttm = run_tool({"--format", "rttm", fx.wav});
  ASSERT_EQ(aud.status, 0) << aud.err;
  ASSERT_EQ(rttm.status, 0) << rttm.err;
  const std::vector<SampleSpan> want = csv_segments(csv.out);
  // Converts seconds to the nearest multiple of tol samples. With tol 8, 0.83 s is 6640 / 8 = 830
  // steps, and 830 * 8 gives 6640 again. With tol 1 the result is the nearest sample.
  const auto samples = [](const std::vector<TimeSpan> &v, double tol) {
    std::vector<SampleSpan> out;
    for (const TimeSpan &s : v) {
      out.push_back({std::llround(s.start * kRate / tol) * static_cast<int64_t>(tol),
                     std::llround(s.end * kRate / tol) * static_cast<int64_t>(tol)});
    }
    return out;
  };
  EXPECT_EQ(samples(parse_labels(aud.out, LabelFormat::kAudacity, "out"), 1), want);
  // RTTM holds milliseconds: 8 samples at 8000 Hz.
  std::vector<SampleSpan> want_ms;
  // Integer division drops what is below a millisecond: 6645 / 8 * 8 is 6640. An edge already on a
  // whole millisecond is unchanged.
  for (const SampleSpan &s : want) want_ms.push_back({s.start / 8 * 8, s.end / 8 * 8});
  // The RTTM lines name the recording bursts, without an extension, and must still be found when
  // the parser is asked for bursts.wav.
  EXPECT_EQ(samples(parse_labels(rttm.out, LabelFormat::kRttm, "out", "bursts.wav"), 8), want_ms);
  EXPECT_EQ(rttm.out.rfind("SPEAKER bursts 1 ", 0), 0u) << rttm.out;
}

TEST(AnalysisCli, PostProcessingAndWarmup) {
  Fixture fx;
  const std::vector<std::string> base = {"--fixed",    "--format", "csv", "--attenuation",
                                         "30",         "--hangover", "2", fx.wav};
  const std::vector<SampleSpan> plain = csv_segments(run_tool(base).out);
  ASSERT_GE(plain.size(), 3u);
  auto with = [&](std::vector<std::string> extra) {
    extra.insert(extra.end(), base.begin(), base.end());
    return csv_segments(run_tool(extra).out);
  };
  const tooltest::SegmentRules opts{250, 120, 30};
  EXPECT_EQ(
      with({"--min-silence", "250", "--min-speech", "120", "--pad", "30"}),
      tooltest::postprocess_segments(plain, static_cast<int64_t>(fx.samples.size()), kRate, opts));
  // The fixture is silent long enough for the warm-up segment to end alone.
  ASSERT_EQ(plain[0].start, 0);
  const std::vector<SampleSpan> rest(plain.begin() + 1, plain.end());
  EXPECT_EQ(with({"--no-warmup"}), rest);
}

// Reads a mono file whole. An open that fails gives an empty vector, which then differs from the
// samples the caller expects instead of crashing the test.
std::vector<int16_t> read_wav(const std::string &path) {
  // libsndfile wants the format field zero when it opens an ordinary file for reading, hence the
  // braces.
  SF_INFO info{};
  SNDFILE *sf = sf_open(path.c_str(), SFM_READ, &info);
  if (sf == nullptr) return {};
  std::vector<int16_t> s(static_cast<std::size_t>(info.frames));
  // The count is in items, not frames. The two are equal only because these files have one
  // channel.
  sf_read_short(sf, s.data(), info.frames);
  sf_close(sf);
  return s;
}

TEST(AnalysisCli, VoicedUnvoicedAndSplitFiles) {
  Fixture fx;
  // One run writes all the outputs, so the printed segments and the cut files come from the same
  // decisions and the same padding.
  const auto r =
      run_tool({"--format", "csv", "--voiced-out", fx.dir.path("v.wav"), "--unvoiced-out",
                fx.dir.path("u.wav"), "--split", fx.dir.dir(), "--pad", "20", fx.wav});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<SampleSpan> segs = csv_segments(r.out);
  std::vector<int16_t> voiced, unvoiced;
  std::size_t k = 0;
  // Sorts the samples into voiced and unvoiced in one pass. The segments are in time order, so k
  // only moves forward. The end is exclusive: for a segment 100 to 200, sample 199 is voiced and
  // sample 200 is not.
  for (std::size_t i = 0; i < fx.samples.size(); ++i) {
    while (k < segs.size() && static_cast<int64_t>(i) >= segs[k].end) ++k;
    const bool v = k < segs.size() && static_cast<int64_t>(i) >= segs[k].start;
    (v ? voiced : unvoiced).push_back(fx.samples[i]);
  }
  EXPECT_EQ(read_wav(fx.dir.path("v.wav")), voiced);
  EXPECT_EQ(read_wav(fx.dir.path("u.wav")), unvoiced);
  std::vector<int16_t> joined;
  // The split files are numbered from 1 while segs starts at 0, hence n - 1 below.
  for (std::size_t n = 1; n <= segs.size(); ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "bursts-%04zu.wav", n);
    const std::vector<int16_t> part = read_wav(fx.dir.path(name));
    // Checked for each part, because the joined samples would still match if a cut between two
    // files were in the wrong place.
    EXPECT_EQ(static_cast<int64_t>(part.size()), segs[n - 1].end - segs[n - 1].start);
    joined.insert(joined.end(), part.begin(), part.end());
  }
  EXPECT_EQ(joined, voiced);
}

TEST(AnalysisCli, AutoSettingsAndErrors) {
  Fixture fx;
  const auto a = run_tool({"--auto", "--format", "json", fx.wav});
  ASSERT_EQ(a.status, 0) << a.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(a.err, m,
                                std::regex("--auto: noise floor .*: (--attenuation "
                                           "(\\d+) --threshold (-?\\d+)) --hangover (\\d+)")))
      << a.err;
  EXPECT_NE(a.out.find("\"attenuation_db\": " + m[2].str()), std::string::npos) << a.out;
  // An explicit setting stays: --auto chooses only the others.
  const auto h = run_tool({"--auto", "--hangover", "0", "--format", "json", fx.wav});
  EXPECT_NE(h.err.find(m[1].str() + " --hangover 0"), std::string::npos) << h.err;
  // The offsets move the choice by as much.
  const auto o = run_tool({"--auto", "--attenuation-offset", "2", "--threshold-offset", "2",
                           "--format", "json", fx.wav});
  EXPECT_NE(
      o.err.find("--attenuation " + std::to_string(std::stoi(m[2].str()) + 2) + " --threshold " +
                 std::to_string(std::stoi(m[3].str()) + 2) + " --hangover " + m[4].str()),
      std::string::npos)
      << o.err;
  EXPECT_NE(h.out.find("\"hangover_frames\": 0,"), std::string::npos) << h.out;
  // A stream is calibrated on its lead-in (here 3 s), which the detector
  // then gets first, as a file is on its first 3 s: the same choice and the
  // same run (the library's offline entry point either way).
  const auto s = run_tool({"--auto", "--calibrate", "3", "-"}, tooltest::read_bytes(fx.wav));
  ASSERT_EQ(s.status, 0) << s.err;
  ASSERT_TRUE(std::regex_search(s.err, m,
                                std::regex("over 3.0 s\\): (--attenuation \\d+ "
                                           "--threshold -?\\d+ --hangover \\d+)")))
      << s.err;
  const auto file = run_tool({"--auto", "--calibrate", "3", fx.wav});
  EXPECT_NE(file.err.find(m[0].str()), std::string::npos) << file.err;
  EXPECT_EQ(s.out.substr(0, s.out.rfind('\n', s.out.size() - 2)),
            file.out.substr(0, file.out.rfind('\n', file.out.size() - 2)));
  struct Bad {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Bad> bad = {
      {{"tune", fx.wav}, "velmora-vad: tune needs the reference labels"},
      {{"tune", "--pad", "30", "--reference", fx.labels, fx.wav},
       "velmora-vad: tune scores the detector's own segments"},
      {{"tune", "--hangover", "3", "--reference", fx.labels, fx.wav},
       "velmora-vad: tune searches --attenuation, --threshold and --hangover itself"},
      {{"--reference", fx.labels, fx.wav, fx.wav},
       "velmora-vad: no --reference labels for '" + fx.wav + "': none of them names 'bursts'"},
      {{"tune", "--objective", "recall", "--reference", fx.labels, fx.wav},
       "velmora-vad: --objective 'recall': expected f1"},
      {{"--fixed", "--threshold-offset", "2", fx.wav},
       "velmora-vad: --attenuation-offset, --threshold-offset"},
      {{"tune", "--plot", fx.dir.path("p.svg"), "--reference", fx.labels, fx.wav},
       "velmora-vad: tune's --plot draws absolute settings"},
      {{"--reference", fx.dir.path("none.txt"), fx.wav},
       "velmora-vad: " + fx.dir.path("none.txt") + ": cannot open"},
  };
  for (const Bad &b : bad) {
    const auto r =
        run_tool(b.args, b.args.back() == "-" ? std::optional<std::string>("x") : std::nullopt);
    EXPECT_EQ(r.status, 2) << b.err;
    EXPECT_EQ(r.err.rfind(b.err, 0), 0u) << r.err;
  }
  tooltest::write_bytes(fx.dir.path("broken.txt"), "1\t2\n3 x\n");
  const auto r = run_tool({"--reference", fx.dir.path("broken.txt"), fx.wav});
  EXPECT_NE(r.err.find("broken.txt:2: end 'x' is not a number"), std::string::npos) << r.err;
}

// Spoken sentences (espeak-ng) in pink noise (sox) about 14 dB down, labelled
// from the lengths sox reports: --auto finds them, and tune does better
// still on the file it is tuned on.
TEST(AnalysisCli, SpokenSentencesInNoise) {
  tooltest::TempDir dir;
  const std::vector<std::string> sentences = {"The meeting starts at nine, be on time.",
                                              "Please bring your notes and a pen."};
  std::vector<std::string> parts = {dir.path("lead.wav")};
  tooltest::sox({"-r", "16000", "-c", "1", "-n", "-b", "16", parts[0], "trim", "0", "2.5"});
  double t = 2.5;
  std::string labels;
  for (std::size_t k = 0; k < sentences.size(); ++k) {
    const std::string raw = dir.path("s" + std::to_string(k) + "-raw.wav");
    const std::string cut = dir.path("s" + std::to_string(k) + ".wav");
    ASSERT_EQ(tooltest::run_command({"espeak-ng", "-w", raw, sentences[k]}), 0);
    tooltest::sox({raw, "-r", "16000", "-b", "16", cut, "silence", "1", "0.01", "0.3%", "reverse",
                   "silence", "1", "0.01", "0.3%", "reverse", "gain", "-n", "-6"});
    SF_INFO info{};
    SNDFILE *sf = sf_open(cut.c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr);
    sf_close(sf);
    const double len = static_cast<double>(info.frames) / 16000;
    labels += audacity_line(t, t + len, "speech");
    const std::string pause = dir.path("p" + std::to_string(k) + ".wav");
    tooltest::sox({"-r", "16000", "-c", "1", "-n", "-b", "16", pause, "trim", "0", "3"});
    parts.insert(parts.end(), {cut, pause});
    t += len + 3;
  }
  std::vector<std::string> cat = parts;
  cat.push_back(dir.path("speech.wav"));
  tooltest::sox(cat);
  // Pink noise at -20 dB RMS, about 14 dB below the speech (-6 dB peak).
  tooltest::sox({"-r", "16000", "-c", "1", "-n", "-b", "16", dir.path("noise.wav"), "synth",
                 std::to_string(t), "pinknoise", "gain", "-n", "-20"});
  const std::string wav = dir.path("spoken.wav"), ref = dir.path("spoken.txt");
  tooltest::sox(
      {"-m", "-v", "1", dir.path("speech.wav"), "-v", "1", dir.path("noise.wav"), "-b", "16", wav});
  tooltest::write_bytes(ref, labels);

  const auto score = [](const std::string &out) {
    const std::string pooled = out.substr(out.find("\"pooled\""));
    std::smatch m;
    EXPECT_TRUE(std::regex_search(pooled, m,
                                  std::regex("\"f1\": ([0-9.]+).*"
                                             "\"far_false_alarm\": ([0-9.]+)")))
        << out;
    return std::make_pair(std::stod(m[1].str()), std::stod(m[2].str()));
  };
  // Scored after the warm-up (0.83 s) and its hangover.
  const auto defaults =
      run_tool({"--fixed", "--format", "json", "--score-from", "2", "--reference", ref, wav});
  const auto autos =
      run_tool({"--auto", "--format", "json", "--score-from", "2", "--reference", ref, wav});
  const auto tuned = run_tool(
      {"tune", "--format", "json", "-j", "2", "--score-from", "2", "--reference", ref, wav});
  ASSERT_EQ(autos.status, 0) << autos.err;
  ASSERT_EQ(tuned.status, 0) << tuned.err;
  const auto [f1_default, far_default] = score(defaults.out);
  const auto [f1_auto, far_auto] = score(autos.out);
  std::smatch best;
  ASSERT_TRUE(std::regex_search(tuned.out, best, std::regex("\"f1\": ([0-9.]+)")));
  EXPECT_GT(f1_auto, 0.85);
  EXPECT_LT(far_auto, 0.10);
  EXPECT_GT(f1_auto, f1_default);
  EXPECT_LT(far_auto, far_default);
  EXPECT_GE(std::stod(best[1].str()), f1_auto - 0.02);
  // The printed options, run as a user runs them, score what tune printed,
  // and the hangover offset is whole milliseconds.
  std::smatch options;
  ASSERT_TRUE(std::regex_search(tuned.out, options, std::regex("\"options\": \"([^\"]+)\"")));
  EXPECT_TRUE(std::regex_search(options[1].str(), std::regex("--hangover-offset -?[0-9]+$")))
      << options[1];
  std::vector<std::string> args;
  std::istringstream words(options[1].str());
  for (std::string w; words >> w;) args.push_back(w);
  args.insert(args.end(), {"--format", "json", "--score-from", "2", "--reference", ref, wav});
  const auto rerun = run_tool(args);
  ASSERT_EQ(rerun.status, 0) << rerun.err;
  const auto [f1_rerun, far_rerun] = score(rerun.out);
  std::smatch far;
  ASSERT_TRUE(std::regex_search(tuned.out, far, std::regex("\"far_false_alarm\": ([0-9.]+)")));
  EXPECT_NEAR(f1_rerun, std::stod(best[1].str()), 1e-6);
  EXPECT_NEAR(far_rerun, std::stod(far[1].str()), 1e-6);
}

TEST(AnalysisCli, PlotReferenceWindowAndSize) {
  Fixture fx;
  const std::string plot = fx.dir.path("p.svg");
  ASSERT_EQ(run_tool({"--reference", fx.labels, "--plot", plot, "--from", "2", "--to", "6", fx.wav})
                .status,
            0);
  const std::string svg = tooltest::read_bytes(plot);
  EXPECT_NE(svg.find("class=\"reference\""), std::string::npos);
  EXPECT_NE(svg.find(">6.0</text>"), std::string::npos);  // the window's end on the axis
  EXPECT_EQ(svg.find(">8.0</text>"), std::string::npos);  // beyond it: not drawn
  // Ten minutes: m:ss on the axis, and about the size of the short file's plot.
  const std::string long_wav = fx.dir.path("long.wav");
  tooltest::write_bytes(long_wav,
                        tooltest::wav_bytes(tooltest::make_varied(kRate, 600.0, 2), kRate, 1));
  const std::string long_plot = fx.dir.path("long.svg");
  ASSERT_EQ(run_tool({"--plot", long_plot, long_wav}).status, 0);
  const std::string big = tooltest::read_bytes(long_plot);
  EXPECT_NE(big.find(">5:00</text>"), std::string::npos);
  // The long plot spans 600 s and the short one a 4 s window, 150 times less. Staying under three
  // times the size shows that the drawing does not grow in step with the recording.
  EXPECT_LT(big.size(), 3 * svg.size());
}

}  // namespace
}  // namespace vtool
