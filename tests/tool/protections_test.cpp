// What the tool refuses and what it protects, run as a user runs it on files
// made as users make them: speech from espeak-ng through sox, labels as
// Audacity exports them and as Windows editors save them (a UTF-8
// byte-order mark and CRLF, Windows PowerShell's UTF-16), old Mac CR line
// ends, and the tool's own CSV and JSON output.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tool_test_support.h"

namespace tooltest {
namespace {

// Two spoken sentences with pauses (espeak-ng, sox), and their Audacity
// labels from the lengths sox gives; made once for all cases.
struct Speech {
  // Must stay the first member: the initialiser of wav already calls dir.path, and members are
  // initialised in the order they are declared.
  TempDir dir;
  std::string wav = dir.path("speech.wav");
  std::string labels;  // Audacity text, LF
  // Builds the recording as pause, sentence, pause, sentence, tail, and writes the labels
  // alongside from the measured sentence lengths. The labels therefore fit whatever the installed
  // espeak-ng speaks, and no times are fixed in the test.
  Speech() {
    const std::vector<std::string> sentences = {"Turn left at the second light.",
                                                "The train leaves at noon."};
    std::vector<std::string> parts;
    // Running length of the recording in seconds, up to the end of the last part added.
    double t = 0;
    for (std::size_t k = 0; k < sentences.size(); ++k) {
      const std::string raw = dir.path("raw" + std::to_string(k) + ".wav");
      const std::string cut = dir.path("cut" + std::to_string(k) + ".wav");
      const std::string pause = dir.path("pause" + std::to_string(k) + ".wav");
      if (run_command({"espeak-ng", "-w", raw, sentences[k]}) != 0) {
        throw std::runtime_error("espeak-ng failed");
      }
      // The pause has the same rate, channel count and sample size as the cut sentence, so that
      // sox can join them.
      sox({"-r", "16000", "-c", "1", "-n", "-b", "16", pause, "trim", "0", "1.5"});
      // The silence effect trims only the front, so the sound is reversed, trimmed again and
      // reversed back. With both ends trimmed, the file's length is that of the labelled speech.
      // The gain effect then brings the peak to -6 dB.
      sox({raw, "-r", "16000", "-b", "16", cut, "silence", "1", "0.01", "0.3%", "reverse",
           "silence", "1", "0.01", "0.3%", "reverse", "gain", "-n", "-6"});
      // Zeroed because libsndfile expects the format field to be 0 when a file with a header is
      // opened for reading.
      SF_INFO info{};
      // Opened only for the frame count in info, no samples are read.
      SNDFILE *sf = sf_open(cut.c_str(), SFM_READ, &info);
      if (sf == nullptr) throw std::runtime_error("cannot read " + cut);
      sf_close(sf);
      // Divides by 16000 because the sox call above resampled the sentence to that rate.
      const double len = static_cast<double>(info.frames) / 16000;
      char line[64];
      // The speech starts after the pause. With a first sentence of 2 s the line runs from 1.5 to
      // 3.5, t becomes 3.5, and the next label starts at 5.0.
      std::snprintf(line, sizeof line, "%.6f\t%.6f\tspeech\n", t + 1.5, t + 1.5 + len);
      labels += line;
      // Pause before sentence, in the order that the label times assume.
      parts.insert(parts.end(), {pause, cut});
      t += 1.5 + len;
    }
    // A second of silence after the last sentence, so that the speech doesn't run up to the end of
    // the file.
    parts.push_back(dir.path("tail.wav"));
    sox({"-r", "16000", "-c", "1", "-n", "-b", "16", parts.back(), "trim", "0", "1"});
    // The output path goes last: sox joins all files named before it and writes the result there.
    parts.push_back(wav);
    sox(parts);
  }
};

const Speech &speech() {
  // Built at the first call and kept until the process ends, so references handed to the tests
  // stay valid. If the constructor throws, the static stays unset and the next caller tries again.
  static const Speech *s = new Speech;
  return *s;
}

std::string replace_all(std::string s, const std::string &from, const std::string &to) {
  // The search goes on behind the inserted text. When "\n" becomes "\r\n", the new "\n" is thus
  // not found again, which would otherwise loop forever. An empty from would never finish either,
  // so callers must pass at least one character.
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
    s.replace(at, from.size(), to);
  }
  return s;
}

// Text as Windows PowerShell 5's Out-File writes it: UTF-16LE with a
// byte-order mark, CRLF.
std::string utf16le(const std::string &ascii) {
  // The byte-order mark in little-endian order, low byte first.
  std::string o = "\xFF\xFE";
  for (char c : replace_all(ascii, "\n", "\r\n")) {
    o += c;
    // The high byte of each code unit. It is 0 for ASCII only, so other text must not be passed
    // in.
    o += '\0';
  }
  return o;
}

// The files of a folder (names only), sorted.
std::vector<std::string> listing(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  // A folder that can't be opened gives an empty list, the same as an empty folder.
  if (d == nullptr) return names;
  while (const dirent *e = readdir(d)) {
    const std::string n = e->d_name;
    // Subfolders are listed by name like files, but what they hold isn't looked at.
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  // readdir returns entries in no fixed order, and the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

// One command: what it runs, which files it must leave as they were, how it
// ends. File names in args and untouched are in the case's folder, which
// holds in.wav (the spoken file) and in.txt (its labels); DIR is its
// folder d.
struct ProtectionCase {
  std::string name;
  // May be null when the case needs no further files.
  std::function<void(const TempDir &)> setup;  // files besides in.wav and in.txt
  std::vector<std::string> args;
  // Compared byte for byte before and after the run. Files made by setup may be named here too.
  std::vector<std::string> untouched;
  // Exact exit status: 2 in the refused cases, 0 in those accepted with a warning. Any other value
  // than 0 also turns on the checks for one line of stderr and an unchanged folder.
  int status;
  // A part of the text is enough, so cases can leave out the temporary folder's path, which
  // differs from run to run.
  std::string message;  // expected in stderr
};

// GoogleTest finds this by argument type and uses it to print the parameter, so a failing case
// shows its name and message instead of raw bytes.
void PrintTo(const ProtectionCase &c, std::ostream *os) { *os << c.name << ": " << c.message; }

class Protections : public testing::TestWithParam<ProtectionCase> {};

TEST_P(Protections, RefusesOrWarnsAndLeavesFilesAlone) {
  const ProtectionCase &c = GetParam();
  TempDir dir;
  write_bytes(dir.path("in.wav"), read_bytes(speech().wav));
  write_bytes(dir.path("in.txt"), speech().labels);
  if (c.setup) c.setup(dir);
  std::map<std::string, std::string> before;
  for (const std::string &f : c.untouched) before[f] = read_bytes(dir.path(f));
  const std::vector<std::string> files_before = listing(dir.dir());

  std::vector<std::string> args;
  const std::regex relative("[a-z]+(/[a-z0-9-]+)?\\.(wav|txt|svg|csv|rttm|json)");
  for (const std::string &a : c.args) {
    args.push_back(a == "DIR" ? dir.path("d") : std::regex_match(a, relative) ? dir.path(a) : a);
  }
  const ToolOutput r = run_tool(args);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  if (c.status != 0) {
    // A refusal is one line, and nothing follows it (no scores of nothing).
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(r.out.find("pooled"), std::string::npos) << r.out;
  }
  for (const auto &[f, bytes] : before) {
    EXPECT_EQ(read_bytes(dir.path(f)) == bytes, true) << f << " was changed";
  }
  // No temporary file left behind, and nothing new after a refusal.
  for (const std::string &f : listing(dir.dir())) {
    EXPECT_TRUE(f.find(".velmora-") == std::string::npos || before.count(f) > 0) << f;
  }
  if (c.status != 0) {
    EXPECT_EQ(listing(dir.dir()), files_before);
  }
}

// The split cases call this themselves. The case for a missing folder doesn't, and so DIR names
// nothing there.
void make_split_dir(const TempDir &d) { mkdir(d.path("d").c_str(), 0755); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Protections,
    testing::Values(
        // Outputs onto what the run reads, by any name.
        ProtectionCase{"voiced_out_onto_input",
                       nullptr,
                       {"--voiced-out", "in.wav", "in.wav"},
                       {"in.wav"},
                       2,
                       "--voiced-out '"},
        ProtectionCase{
            "unvoiced_out_through_symlink",
            [](const TempDir &d) { symlink(d.path("in.wav").c_str(), d.path("link.wav").c_str()); },
            {"--unvoiced-out", "link.wav", "in.wav"},
            {"in.wav"},
            2,
            "link.wav' is the same file as the input '"},
        ProtectionCase{
            "voiced_out_hard_link",
            [](const TempDir &d) { link(d.path("in.wav").c_str(), d.path("hard.wav").c_str()); },
            {"--voiced-out", "hard.wav", "in.wav"},
            {"in.wav", "hard.wav"},
            2,
            "hard.wav' is the same file as the input '"},
        ProtectionCase{
            "plot_onto_input",
            [](const TempDir &d) { symlink(d.path("in.wav").c_str(), d.path("p.svg").c_str()); },
            {"--plot", "p.svg", "in.wav"},
            {"in.wav"},
            2,
            "--plot '"},
        ProtectionCase{
            "plot_onto_labels",
            [](const TempDir &d) { link(d.path("in.txt").c_str(), d.path("l.svg").c_str()); },
            {"--plot", "l.svg", "--reference", "in.txt", "in.wav"},
            {"in.txt"},
            2,
            "is the same file as the reference labels '"},
        ProtectionCase{
            "tune_plot_onto_labels",
            [](const TempDir &d) { symlink(d.path("in.txt").c_str(), d.path("h.svg").c_str()); },
            {"tune", "--absolute", "--plot", "h.svg", "--reference", "in.txt", "in.wav"},
            {"in.txt"},
            2,
            "is the same file as the reference labels '"},
        ProtectionCase{"two_outputs_one_file",
                       nullptr,
                       {"--voiced-out", "o.wav", "--unvoiced-out", "o.wav", "in.wav"},
                       {},
                       2,
                       "--unvoiced-out '"},
        ProtectionCase{"plot_in_missing_folder",
                       nullptr,
                       {"--plot", "/nonexistent/p.svg", "in.wav"},
                       {},
                       2,
                       "'/nonexistent/p.svg' cannot be created (folder /nonexistent: "},
        // --split overwrites nothing without --force, and never an input.
        ProtectionCase{"split_onto_existing_segment",
                       [](const TempDir &d) {
                         make_split_dir(d);
                         write_bytes(d.path("d/in-0001.wav"), "kept");
                       },
                       {"--split", "DIR", "in.wav"},
                       {"d/in-0001.wav"},
                       2,
                       "already holds segment file 'in-0001.wav' (--force overwrites)"},
        ProtectionCase{"split_forced_onto_an_input",
                       [](const TempDir &d) {
                         make_split_dir(d);
                         write_bytes(d.path("d/in-0001.wav"), read_bytes(d.path("in.wav")));
                       },
                       {"--split", "DIR", "--force", "in.wav", "d/in-0001.wav"},
                       {"d/in-0001.wav"},
                       2,
                       "is named as a segment file of --split '"},
        ProtectionCase{"split_parent_missing",
                       nullptr,
                       {"--split", "/nonexistent/d", "in.wav"},
                       {},
                       2,
                       "--split '/nonexistent/d' cannot be created (No such file or directory)"},
        ProtectionCase{"split_folder_made", nullptr, {"--split", "DIR", "in.wav"}, {}, 0, ""},
        // Standard output is an output like the others.
        ProtectionCase{"voiced_out_onto_standard_output",
                       nullptr,
                       {"--voiced-out", "/dev/stdout", "in.wav"},
                       {},
                       2,
                       "--voiced-out '/dev/stdout' is the same file as standard output: nothing "
                       "written"},
        // Temporary files a killed run left beside an output: removed when
        // their process is gone, and only then.
        ProtectionCase{"stale_temporaries_removed",
                       [](const TempDir &d) {
                         write_bytes(d.path(".velmora-999999999-0"), "killed run");
                         write_bytes(d.path(".o.wav.velmora-999999999-4"), "older killed run");
                         write_bytes(d.path(".velmora-notes"), "not a temporary");
                       },
                       {"--voiced-out", "o.wav", "in.wav"},
                       {".velmora-notes"},
                       0,
                       ""},
        // The temporary file beside an output is short: the longest name a
        // folder takes works.
        ProtectionCase{"longest_output_name",
                       nullptr,
                       {"--voiced-out", std::string(251, 'a') + ".wav", "in.wav"},
                       {},
                       0,
                       ""},
        // Labels belong to their recording.
        ProtectionCase{"labels_naming_another_recording",
                       [](const TempDir &d) {
                         write_bytes(d.path("o.csv"), "file,start_s,end_s\nother.wav,1.5,3\n");
                       },
                       {"--reference", "o.csv", "in.wav"},
                       {},
                       2,
                       "o.csv' names none of the inputs (it names other)"},
        ProtectionCase{"rttm_naming_another_recording",
                       [](const TempDir &d) {
                         write_bytes(d.path("o.rttm"),
                                     "SPEAKER take 1 1.5 2 <NA> <NA> speech <NA> <NA>\n");
                       },
                       {"tune", "--reference", "o.rttm", "in.wav"},
                       {},
                       2,
                       "o.rttm' names none of the inputs (it names take)"},
        ProtectionCase{"labels_for_an_input_missing",
                       [](const TempDir &d) { write_bytes(d.path("two.wav"), read_bytes(d.path("in.wav"))); },
                       {"--reference", "in.txt", "in.wav", "two.wav"},
                       {},
                       2,
                       "no --reference labels for '"},
        // Numbers out of range, NaN included, with the range.
        ProtectionCase{"pad_huge",
                       nullptr,
                       {"--pad", "1e300", "in.wav"},
                       {},
                       2,
                       "--pad 1e300 is out of range (0 to 3600000 ms)"},
        ProtectionCase{"min_speech_nan",
                       nullptr,
                       {"--min-speech", "nan", "in.wav"},
                       {},
                       2,
                       "--min-speech: 'nan' is not a number (0 to 3600000 ms)"},
        ProtectionCase{"score_from_huge",
                       nullptr,
                       {"--score-from", "1e300", "--reference", "in.txt", "in.wav"},
                       {},
                       2,
                       "--score-from 1e300 is out of range (0 to 1000000 s)"},
        ProtectionCase{"calibrate_infinite",
                       nullptr,
                       {"--auto", "--calibrate", "inf", "in.wav"},
                       {},
                       2,
                       "--calibrate: 'inf' is not a number (0 to 1000000 s)"},
        ProtectionCase{"threshold_nan",
                       nullptr,
                       {"--threshold", "nan", "in.wav"},
                       {},
                       2,
                       "--threshold: 'nan' is not a number (-100 to 100 dB)"},
        ProtectionCase{"jobs_beyond",
                       nullptr,
                       {"-j", "100000", "in.wav"},
                       {},
                       2,
                       "-j 100000 is out of range (1 to 256)"},
        // Label files refused, with where.
        ProtectionCase{
            "labels_utf16_powershell",
            [](const TempDir &d) { write_bytes(d.path("ps.txt"), utf16le(speech().labels)); },
            {"--reference", "ps.txt", "in.wav"},
            {"ps.txt"},
            2,
            "ps.txt:1: the file is UTF-16 text (byte-order mark)"},
        ProtectionCase{"labels_with_nul",
                       [](const TempDir &d) {
                         write_bytes(d.path("nul.txt"), std::string("1\t2\tspeech\n3\t4\0\n", 17));
                       },
                       {"--reference", "nul.txt", "in.wav"},
                       {},
                       2,
                       "nul.txt:2: NUL byte at offset 14"},
        ProtectionCase{"labels_too_large",
                       [](const TempDir &d) {
                         const int fd = open(d.path("big.txt").c_str(), O_CREAT | O_WRONLY, 0644);
                         if (fd >= 0) {
                           EXPECT_EQ(ftruncate(fd, (64 << 20) + 1), 0);
                           close(fd);
                         }
                       },
                       {"--reference", "big.txt", "in.wav"},
                       {},
                       2,
                       "big.txt: the labels file is larger than 64 MB: not read"},
        ProtectionCase{
            "labels_unprintable_escaped",
            [](const TempDir &d) { write_bytes(d.path("bad.txt"), "1\t2\n\x1b[2J\xff\n"); },
            {"--reference", "bad.txt", "in.wav"},
            {},
            2,
            "bad.txt:2: expected START<TAB>END[<TAB>LABEL], got '\\x1B[2J\\xFF'"},
        ProtectionCase{"tune_without_speech",
                       [](const TempDir &d) { write_bytes(d.path("none.txt"), "\r\n"); },
                       {"tune", "--reference", "none.txt", "in.wav"},
                       {},
                       2,
                       "none.txt: the labels hold no speech: there is nothing to tune for"},
        // Accepted, with a warning naming the labels file.
        ProtectionCase{
            "labels_in_milliseconds",
            [](const TempDir &d) { write_bytes(d.path("ms.txt"), "1500\t3200\tspeech\n"); },
            {"--reference", "ms.txt", "in.wav"},
            {"ms.txt"},
            0,
            "ms.txt: the labels reach 3200.000 s, past the end of the audio"},
        ProtectionCase{"labels_without_speech",
                       [](const TempDir &d) { write_bytes(d.path("none.txt"), ""); },
                       {"--reference", "none.txt", "in.wav"},
                       {},
                       0,
                       "none.txt: the labels hold no speech"},
        // --auto with nothing to measure.
        ProtectionCase{"auto_on_input_shorter_than_a_frame",
                       [](const TempDir &d) {
                         sox({d.path("in.wav"), d.path("short.wav"), "trim", "0", "0.01"});
                       },
                       {"--auto", "short.wav"},
                       {},
                       0,
                       "--auto: the input is shorter than one detector frame (512 samples, 32.0 "
                       "ms at 16000 Hz): nothing to measure, the settings stay at their defaults"},
        // A failed run leaves the outputs already there as they were.
        ProtectionCase{"failed_input_keeps_outputs",
                       [](const TempDir &d) {
                         write_bytes(d.path("old.wav"), "previous run");
                         write_bytes(d.path("old.svg"), "<svg/>");
                         write_bytes(d.path("bad.wav"), "RIFF\x10\0\0\0WAVEjunk");
                       },
                       {"--voiced-out", "old.wav", "--plot", "old.svg", "bad.wav"},
                       {"old.wav", "old.svg"},
                       2,
                       "bad.wav: "}),
    [](const testing::TestParamInfo<ProtectionCase> &p) { return p.param.name; });

// A run that fails after it has started (its standard output cannot be
// written) leaves the outputs that were there as they were, and no
// temporary file.
TEST(FailedRun, KeepsTheOutputsThatWereThere) {
  TempDir dir;
  const std::string voiced = dir.path("voiced.wav"), plot = dir.path("plot.svg");
  write_bytes(voiced, "previous voiced");
  write_bytes(plot, "<svg>previous</svg>");
  // The input is valid here, so the run gets past its checks. Writes to /dev/full fail with "no
  // space left", which makes the failure come from standard output.
  const ToolOutput r =
      run_tool({"--voiced-out", voiced, "--plot", plot, speech().wav}, std::nullopt, "/dev/full");
  EXPECT_EQ(r.status, 2);
  // The whole of stderr is compared, so a second message would fail the test.
  EXPECT_EQ(r.err, "velmora-vad: standard output: cannot write (No space left on device)\n");
  EXPECT_EQ(read_bytes(voiced), "previous voiced");
  EXPECT_EQ(read_bytes(plot), "<svg>previous</svg>");
  // The names are in sorted order, as listing returns them. The input lies in another folder and
  // doesn't appear.
  EXPECT_EQ(listing(dir.dir()), (std::vector<std::string>{"plot.svg", "voiced.wav"}));
}

// The same labels saved as editors and tools save them score alike; the
// tool's own segment lists (CSV, scored CSV, JSON) read back as labels give
// the score of the Audacity track of the same segments.
TEST(LabelEncodings, ScoreAlike) {
  TempDir dir;
  const std::string wav = speech().wav, lf = speech().labels;
  // Both are derived from the LF text, so the variants differ in line ends and not in times.
  const std::string crlf = replace_all(lf, "\n", "\r\n"), cr = replace_all(lf, "\n", "\r");
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<std::pair<std::string, std::string>> variants = {
      {"crlf.txt", crlf},       {"cr.txt", cr},
      {"bom-lf.txt", bom + lf}, {"bom-crlf.txt", bom + crlf},
      {"bom-cr.txt", bom + cr}, {"no-end.txt", lf.substr(0, lf.size() - 1)}};
  // Scores the recording against a labels file and returns the output from the last "pooled" on.
  // What comes before is left out of the comparison. Without that word substr would throw, so a
  // run that gives no score can't pass as equal.
  auto pooled = [&](const std::string &labels) {
    const ToolOutput r = run_tool({"--reference", labels, wav});
    EXPECT_EQ(r.status, 0) << r.err;
    // No warning either: a byte-order mark or a CR must be taken silently.
    EXPECT_EQ(r.err, "") << labels;
    return r.out.substr(r.out.rfind("pooled"));
  };
  write_bytes(dir.path("lf.txt"), lf);
  const std::string want = pooled(dir.path("lf.txt"));
  // Makes sure that the text compared below holds a figure, and one below 1, so that equal scores
  // mean more than two perfect or two empty results.
  EXPECT_NE(want.find("F1 0."), std::string::npos) << want;
  for (const auto &[name, text] : variants) {
    SCOPED_TRACE(name);
    write_bytes(dir.path(name), text);
    EXPECT_EQ(pooled(dir.path(name)), want);
  }

  // The tool's own outputs of one run, each read back.
  const std::vector<std::string> run = {"--hangover", "10", wav};
  // Runs the tool with the given format options followed by the shared arguments, saves its
  // standard output and returns the path. Because the detector settings are shared, the files
  // describe the same segments in different formats.
  auto output = [&](std::vector<std::string> format, const std::string &file) {
    format.insert(format.end(), run.begin(), run.end());
    const ToolOutput r = run_tool(format);
    EXPECT_EQ(r.status, 0) << r.err;
    write_bytes(dir.path(file), r.out);
    return dir.path(file);
  };
  // These segments come from a run with --hangover 10, while pooled scores a run without it, so
  // the labels and the run they are scored against use different settings.
  const std::string own = pooled(output({"--format", "audacity"}, "own.txt"));
  EXPECT_NE(own.find("F1 "), std::string::npos) << own;
  // All five files are written before the first is scored. The two scored ones carry results
  // besides the segments, which must not change how they read back as labels.
  for (const std::string &labels :
       {output({"--format", "csv"}, "own.csv"),
        output({"--format", "csv", "--reference", dir.path("lf.txt")}, "scored.csv"),
        output({"--format", "json"}, "own.json"),
        output({"--format", "json", "--reference", dir.path("lf.txt")}, "scored.json"),
        output({"--format", "rttm"}, "own.rttm")}) {
    SCOPED_TRACE(labels);
    EXPECT_EQ(pooled(labels), own);
  }
}

// --split with inputs of one name from two folders: each input's segments
// in files of their own, the same audio as the input's own run.
TEST(SplitNames, ApartPerInput) {
  TempDir dir;
  mkdir(dir.path("a").c_str(), 0755);
  mkdir(dir.path("b").c_str(), 0755);
  mkdir(dir.path("out").c_str(), 0755);
  write_bytes(dir.path("a/take.wav"), read_bytes(speech().wav));
  // The second take holds only the first 4 s, so the inputs differ in content although they share
  // a file name.
  sox({speech().wav, dir.path("b/take.wav"), "trim", "0", "4"});
  const ToolOutput r =
      run_tool({"--split", dir.path("out"), dir.path("a/take.wav"), dir.path("b/take.wav")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::size_t first = 0, second = 0;
  for (const std::string &f : listing(dir.path("out"))) {
    // rfind with position 0 tests for a prefix. The number after the stem follows the order of the
    // inputs on the command line.
    first += f.rfind("take-1-", 0) == 0 ? 1 : 0;
    second += f.rfind("take-2-", 0) == 0 ? 1 : 0;
  }
  const auto count = [&](const std::string &in) {
    const ToolOutput one = run_tool({in});
    // The default output has one line for each segment after a heading line, which is taken off.
    return std::count(one.out.begin(), one.out.end(), '\n') - 1;
  };
  // Each input's files are counted against a run of that input alone, so segments lost or given to
  // the other input would show.
  EXPECT_EQ(static_cast<long>(first), count(dir.path("a/take.wav")));
  EXPECT_EQ(static_cast<long>(second), count(dir.path("b/take.wav")));
  // Again: refused, nothing replaced; with --force, replaced.
  const ToolOutput again =
      run_tool({"--split", dir.path("out"), dir.path("a/take.wav"), dir.path("b/take.wav")});
  // The segment files of the first run are still in the folder, so the same command now has to be
  // refused.
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.err.find("already holds segment file 'take-"), std::string::npos) << again.err;
  const ToolOutput forced = run_tool(
      {"--split", dir.path("out"), "--force", dir.path("a/take.wav"), dir.path("b/take.wav")});
  EXPECT_EQ(forced.status, 0) << forced.err;
}


// --split --force leaves exactly this run's segments of the input, and
// every other file of the folder as it was.
TEST(SplitForce, LeavesOnlyThisRunsSegments) {
  TempDir dir;
  const std::string out = dir.path("out"), in = dir.path("in.wav");
  write_bytes(in, read_bytes(speech().wav));
  mkdir(out.c_str(), 0755);
  // An earlier run with more segments, and files that are not this input's.
  for (int k = 1; k <= 240; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "in-%04d.wav", k);
    write_bytes(out + "/" + name, "earlier run");
  }
  const std::vector<std::string> kept = {"in-1-0001.wav", "in-notes.wav", "other-0300.wav",
                                         "in-12.wav"};
  for (const std::string &f : kept) write_bytes(out + "/" + f, "not this run's");
  const ToolOutput r = run_tool({"--split", out, "--force", "--min-silence", "5000", in});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::size_t segments = parse_text_segments(r.out).size();
  ASSERT_GE(segments, 1u);
  std::vector<std::string> want = kept;
  for (std::size_t k = 1; k <= segments; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "in-%04zu.wav", k);
    want.push_back(name);
  }
  std::sort(want.begin(), want.end());
  EXPECT_EQ(listing(out), want);
  for (const std::string &f : kept) EXPECT_EQ(read_bytes(out + "/" + f), "not this run's") << f;
  EXPECT_EQ(read_bytes(out + "/in-0001.wav").substr(0, 4), "RIFF");
}

// CSV, JSON and RTTM labels that name their recordings go to those inputs,
// whatever the order of the options; unnamed ones go by position.
TEST(LabelsByName, MatchedWhateverTheOrder) {
  TempDir dir;
  const std::string a = dir.path("a.wav"), b = dir.path("b.wav");
  write_bytes(a, read_bytes(speech().wav));
  sox({speech().wav, b, "trim", "1.2", "4"});
  const std::vector<std::string> run = {"--hangover", "10"};
  // Each input's own segments, as labels in each format that names files.
  const auto labels_of = [&](const std::string &in, const std::string &format,
                             const std::string &file) {
    std::vector<std::string> args = run;
    args.insert(args.end(), {"--format", format, in});
    const ToolOutput r = run_tool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    write_bytes(dir.path(file), r.out);
    return dir.path(file);
  };
  for (const std::string format : {"csv", "json", "rttm"}) {
    SCOPED_TRACE(format);
    const std::string la = labels_of(a, format, "la." + format);
    const std::string lb = labels_of(b, format, "lb." + format);
    std::vector<std::string> args = run;
    args.insert(args.end(), {"--reference", lb, "--reference", la, a, b});
    const ToolOutput r = run_tool(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("pooled (2 files): F1 1.000"), std::string::npos) << r.out;
  }
  // One file naming both inputs serves both.
  const ToolOutput both = run_tool({"--hangover", "10", "--format", "csv", a, b});
  write_bytes(dir.path("both.csv"), both.out);
  const ToolOutput r = run_tool({"--hangover", "10", "--reference", dir.path("both.csv"), a, b});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("pooled (2 files): F1 1.000"), std::string::npos) << r.out;
}

// A temporary folder (TMPDIR) that is full or read-only, in a private mount
// namespace: every output that needed it fails in one line naming it, and
// for a later file of -j the input, with a non-zero exit; nothing is
// silently short.
struct TempFolderCase {
  std::string name;
  std::string mount;  // tmpfs options
  std::vector<std::string> args;  // LONG and LONGER: inputs of 7 and 28 minutes
  std::string message;            // @TMP@: the folder, @LONG@: LONG's path
};

void PrintTo(const TempFolderCase &c, std::ostream *os) { *os << c.name; }

class TempFolder : public testing::TestWithParam<TempFolderCase> {};

TEST_P(TempFolder, FailsNamingTheOutput) {
  if (run_command({"unshare", "-m", "true"}) != 0) {
    GTEST_SKIP() << "unshare -m is not available here (it needs root or user namespaces): "
                    "the failing temporary folder is not tested";
  }
  static const TempDir inputs;
  static const std::string lng = inputs.path("long.wav"), longer = inputs.path("longer.wav");
  if (read_bytes(longer).empty()) {
    sox({speech().wav, "-r", "8000", lng, "repeat", "60"});
    sox({lng, longer, "repeat", "3"});
  }
  const TempFolderCase &c = GetParam();
  TempDir dir;
  const std::string tmp = dir.path("tmp");
  mkdir(tmp.c_str(), 0755);
  std::vector<std::string> argv = {
      "unshare", "-m", "sh", "-c",
      "mount --make-rprivate / && mount -t tmpfs -o \"$1\" tmpfs \"$2\" && shift 2 && "
      "exec \"$@\"",
      "sh", c.mount, tmp, "env", "TMPDIR=" + tmp, VELMORA_VAD_TOOL};
  for (const std::string &a : c.args) {
    argv.push_back(a == "LONG" ? lng : a == "LONGER" ? longer : a == "PLOT" ? dir.path("p.svg") : a);
  }
  std::string message = c.message;
  message = replace_all(replace_all(message, "@TMP@", tmp), "@LONG@", lng);
  const ToolOutput r = run_program(argv);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  EXPECT_EQ(listing(dir.dir()), std::vector<std::string>{"tmp"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TempFolder,
    testing::Values(
        TempFolderCase{"json_frames_full",
                       "size=64k",
                       {"--frames", "--format", "json", "LONG"},
                       "velmora-vad: @LONG@: standard output: cannot hold the frames of the JSON "
                       "(the temporary file in @TMP@ (TMPDIR) failed (No space left on device))"},
        TempFolderCase{"json_frames_read_only",
                       "ro",
                       {"--frames", "--format", "json", "LONG"},
                       "(the temporary file in @TMP@ (TMPDIR) failed (Read-only file system))"},
        TempFolderCase{"later_file_of_jobs_full",
                       "size=64k",
                       {"-j", "2", "--frames", "--format", "csv", "LONGER", "LONG"},
                       "velmora-vad: standard output: the output of @LONG@ could not be held until "
                       "its turn: the temporary file in @TMP@ (TMPDIR) failed (No space left"},
        TempFolderCase{"plot_full",
                       "size=64k",
                       {"--plot", "PLOT", "LONGER"},
                       "p.svg: not written: the temporary file in @TMP@ (TMPDIR) failed (No space "
                       "left on device)"}),
    [](const testing::TestParamInfo<TempFolderCase> &p) { return p.param.name; });

// Waits up to 20 s for pred; false when it did not come true.
bool eventually(const std::function<bool()> &pred) {
  for (int k = 0; k < 2000; ++k) {
    if (pred()) return true;
    usleep(10000);
  }
  return false;
}

// Whether process pid has path open.
bool has_open(pid_t pid, const std::string &path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string &fd : listing(fds)) {
    char buf[4096];
    const ssize_t n = readlink((fds + "/" + fd).c_str(), buf, sizeof buf);
    if (n > 0 && std::string(buf, static_cast<std::size_t>(n)) == path) return true;
  }
  return false;
}

// Whether process pid (one thread) waits in poll: for a FIFO's other end.
bool waits_in_poll(pid_t pid) {
  const std::string call = read_bytes("/proc/" + std::to_string(pid) + "/syscall");
  const long nr = std::atol(call.c_str());
#ifdef SYS_poll
  if (nr == SYS_poll) return true;
#endif
  return nr == SYS_ppoll && !call.empty();
}

std::vector<std::string> temporaries(const std::string &dir) {
  std::vector<std::string> t;
  for (const std::string &f : listing(dir)) {
    if (f.find(".velmora-") != std::string::npos) t.push_back(f);
  }
  return t;
}

// A signal while the run writes its outputs: SIGINT completes them with what
// was decided; the other terminating signals remove the temporary files and
// leave the outputs that were there as they were; SIGPIPE is ignored (a
// closed output shows as a write error).
struct SignalCase {
  std::string name;
  int sig;
  bool outputs_replaced;
  int status;  // exit status, or -1: ended by the signal
};

void PrintTo(const SignalCase &c, std::ostream *os) { *os << c.name; }

class Signals : public testing::TestWithParam<SignalCase> {};

TEST_P(Signals, LeaveNoTemporaryFile) {
  const SignalCase &c = GetParam();
  TempDir dir;
  const std::string fifo = dir.path("in.fifo"), voiced = dir.path("v.wav");
  const std::string split = dir.path("d");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  mkdir(split.c_str(), 0755);
  write_bytes(voiced, "previous run");
  const int out = open(dir.path("out.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const int err = open(dir.path("err.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const pid_t pid = spawn({VELMORA_VAD_TOOL, "--voiced-out", voiced, "--split", split,
                           "--min-silence", "5000", fifo},
                          -1, out, err);
  close(out);
  close(err);
  const int w = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(w, 0);
  // The whole recording but its last second, then the stream stalls.
  const std::string wav = read_bytes(speech().wav);
  const std::string part = wav.substr(0, wav.size() - 32000);
  ASSERT_EQ(write(w, part.data(), part.size()), static_cast<ssize_t>(part.size()));
  ASSERT_TRUE(eventually([&] { return temporaries(dir.dir()).size() == 1 && !temporaries(split).empty(); }))
      << "the run did not start its outputs";
  kill(pid, c.sig);
  if (c.sig == SIGPIPE) close(w);  // ignored: the stream ends instead
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (c.sig != SIGPIPE) close(w);
  if (c.status < 0) {
    EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == c.sig) << wstatus;
  } else {
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == c.status) << wstatus;
  }
  EXPECT_EQ(temporaries(dir.dir()), std::vector<std::string>{});
  EXPECT_EQ(temporaries(split), std::vector<std::string>{});
  EXPECT_EQ(read_bytes(voiced).substr(0, 4), c.outputs_replaced ? "RIFF" : "prev");
}

INSTANTIATE_TEST_SUITE_P(Cases, Signals,
                         testing::Values(SignalCase{"int", SIGINT, true, 130},
                                         SignalCase{"term", SIGTERM, false, -1},
                                         SignalCase{"hup", SIGHUP, false, -1},
                                         SignalCase{"pipe", SIGPIPE, true, 0}),
                         [](const testing::TestParamInfo<SignalCase> &p) { return p.param.name; });

// Streams that never come: a closed standard input is an error; Ctrl-C ends
// a run waiting for a FIFO's other end, on input and on output.
struct StreamCase {
  std::string name;
  std::vector<std::string> args;  // FIFO: a FIFO nobody opens
  bool close_stdin;
  int status;
  std::string err;  // the whole of stderr, FIFO and IN as in args
};

void PrintTo(const StreamCase &c, std::ostream *os) { *os << c.name; }

class Streams : public testing::TestWithParam<StreamCase> {};

TEST_P(Streams, NeverHang) {
  const StreamCase &c = GetParam();
  TempDir dir;
  const std::string fifo = dir.path("f.fifo"), in = dir.path("in.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  write_bytes(in, read_bytes(speech().wav));
  std::vector<std::string> argv = {VELMORA_VAD_TOOL};
  for (const std::string &a : c.args) argv.push_back(a == "FIFO" ? fifo : a == "IN" ? in : a);
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = open(dir.path("out.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const int err = open(dir.path("err.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  const pid_t pid = spawn(argv, c.close_stdin ? -1 : null, out, err);
  close(null);
  close(out);
  close(err);
  if (!c.close_stdin) {
    // Waiting for the FIFO's other end: in poll, with its input open (the
    // handlers are in place by then).
    const std::string waits_on = c.args.back() == "FIFO" ? fifo : in;
    ASSERT_TRUE(eventually([&] { return has_open(pid, waits_on) && waits_in_poll(pid); }));
    kill(pid, SIGINT);
  }
  EXPECT_EQ(wait_exit(pid), c.status);
  std::string e = read_bytes(dir.path("err.txt"));
  EXPECT_EQ(replace_all(replace_all(e, fifo, "FIFO"), in, "IN"), c.err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Streams,
    testing::Values(
        StreamCase{"stdin_closed",
                   {"-"},
                   true,
                   2,
                   "velmora-vad: standard input: cannot read (it is closed)\n"},
        StreamCase{"input_fifo_without_writer",
                   {"FIFO"},
                   false,
                   130,
                   "velmora-vad: FIFO: empty input\nvelmora-vad: interrupted: reported what was "
                   "decided up to the last sample read\n"},
        StreamCase{"output_fifo_without_reader",
                   {"--voiced-out", "FIFO", "IN"},
                   false,
                   130,
                   "velmora-vad: IN: FIFO: cannot create (interrupted while waiting for the "
                   "FIFO's reader)\nvelmora-vad: interrupted: reported what was decided up to the "
                   "last sample read\n"}),
    [](const testing::TestParamInfo<StreamCase> &p) { return p.param.name; });

// A WAV output that cannot be seeked (a FIFO) is written as a stream, with
// the open-ended sizes sox writes there: the same samples as a file.
TEST(Streams, WavOutputToAFifoIsAStream) {
  TempDir dir;
  const std::string fifo = dir.path("f.fifo"), file = dir.path("v.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(run_tool({"--voiced-out", file, speech().wav}).status, 0);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t pid = spawn({VELMORA_VAD_TOOL, "--voiced-out", fifo, speech().wav}, null, null, null);
  const int r = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(r, 0);
  std::string streamed;
  char buf[65536];
  for (ssize_t n; (n = read(r, buf, sizeof buf)) > 0;) streamed.append(buf, static_cast<std::size_t>(n));
  close(r);
  close(null);
  EXPECT_EQ(wait_exit(pid), 0);
  const std::string whole = read_bytes(file);
  ASSERT_GT(streamed.size(), 44u);
  EXPECT_EQ(streamed.substr(36, 4), "data");
  EXPECT_EQ(streamed.substr(40, 4), std::string("\x00\xF0\xFF\x7F", 4));  // open-ended
  EXPECT_EQ(streamed.substr(44), whole.substr(whole.size() - (streamed.size() - 44)));
}

// A replaced output keeps its mode, owner and group; a new one gets the
// mode the umask gives.
TEST(ReplacedOutputs, KeepModeAndOwner) {
  TempDir dir;
  const std::string voiced = dir.path("v.wav"), plot = dir.path("p.svg");
  const std::string fresh = dir.path("new.wav");
  for (const std::string &f : {voiced, plot}) {
    write_bytes(f, "previous");
    ASSERT_EQ(chmod(f.c_str(), 0600), 0);
  }
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(voiced.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(plot.c_str(), 65534, 65534), 0);
  }
  const mode_t old_mask = umask(027);
  const ToolOutput r = run_tool({"--voiced-out", voiced, "--plot", plot, speech().wav});
  const ToolOutput r2 = run_tool({"--voiced-out", fresh, speech().wav});
  umask(old_mask);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r2.status, 0) << r2.err;
  for (const std::string &f : {voiced, plot}) {
    struct stat st {};
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << f;
    if (root) {
      EXPECT_EQ(st.st_uid, 65534u) << f;
      EXPECT_EQ(st.st_gid, 65534u) << f;
    }
    EXPECT_NE(read_bytes(f), "previous") << f;
  }
  struct stat st {};
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace tooltest
