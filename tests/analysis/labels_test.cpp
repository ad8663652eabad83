// Label files: the three formats, recording selection, errors with their
// line numbers, and what the tool writes read back.
#include "labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_error.h"

namespace vtool {
namespace {

using Spans = std::vector<std::pair<double, double>>;

// Turns spans into standard pairs, whose built-in == and printing let EXPECT_EQ compare whole
// lists and show the numbers on a mismatch. Order and count matter, and the doubles are compared
// exactly.
Spans pairs(const std::vector<TimeSpan> &v) {
  Spans out;
  for (const TimeSpan &s : v) out.emplace_back(s.start, s.end);
  return out;
}

// One text to parse and the spans it must give, in the order the text lists them.
struct ParseCase {
  const char *name;
  LabelFormat format;
  std::string text;
  // Path of the audio whose spans are wanted. Directory and extension play no part in the match:
  // "x/a,1.flac" selects the rows of "a,1.wav". It is empty where the case selects nothing.
  std::string recording;
  Spans expected;
};

// RTTM gives a start and a duration, so 0.500 and 1.250 must come back as the span 0.5 to 1.75. A
// point label such as 3.0 to 3.0 survives parsing; dropping empty spans is left to merge_spans. A
// file with a single recording is accepted under another name (x for in.wav), while one with
// several is filtered by name.
TEST(Labels, ParsesEachFormat) {
  const std::vector<ParseCase> cases = {
      // As Audacity exports a label track (File > Export > Labels), with a
      // spectral selection's frequency line and a point label.
      {"audacity",
       LabelFormat::kAudacity,
       "0.500000\t1.250000\tspeech\n\\\t100.000000\t4000.000000\n3.000000\t3.000000\t\n"
       "4.000000\t6.500000\tsecond one\n",
       "",
       {{0.5, 1.25}, {3.0, 3.0}, {4.0, 6.5}}},
      {"audacity without labels, spaces, CRLF",
       LabelFormat::kAudacity,
       "1 2\r\n  3.5   4\r\n\r\n",
       "",
       {{1, 2}, {3.5, 4}}},
      {"rttm",
       LabelFormat::kRttm,
       "SPEAKER rec1 1 0.500 1.250 <NA> <NA> spk0 <NA> <NA>\n"
       "SPKR-INFO rec1 1 <NA> <NA> <NA> unknown spk0 <NA> <NA>\n"
       ";; comment\nSPEAKER rec1 1 3.000 0.5 <NA> <NA> spk1 <NA> <NA>\n",
       "",
       {{0.5, 1.75}, {3.0, 3.5}}},
      {"rttm of two recordings",
       LabelFormat::kRttm,
       "SPEAKER a 1 0 1 <NA> <NA> x <NA> <NA>\nSPEAKER b 1 5 2 <NA> <NA> x <NA> <NA>\n"
       "SPEAKER a 1 9 1 <NA> <NA> x <NA> <NA>\n",
       "dir/a.wav",
       {{0, 1}, {9, 10}}},
      {"rttm of one recording, other name",
       LabelFormat::kRttm,
       "SPEAKER x 1 2 1 <NA> <NA> s <NA> <NA>\n",
       "in.wav",
       {{2, 3}}},
      {"tool csv",
       LabelFormat::kCsv,
       "file,start_s,end_s\nin.wav,0.000000,2.280000\nin.wav,3.080000,9.440000\n",
       "in.wav",
       {{0, 2.28}, {3.08, 9.44}}},
      {"csv, quoted names, two recordings",
       LabelFormat::kCsv,
       "file,start_s,end_s\n\"a,1.wav\",1,2\nb.wav,3,4\n\"a,1.wav\",5,6\n",
       "x/a,1.flac",
       {{1, 2}, {5, 6}}},
      {"csv without header", LabelFormat::kCsv, "1.5,2.5\n3,4\n", "", {{1.5, 2.5}, {3, 4}}},
      {"csv, columns by header", LabelFormat::kCsv, "start_s,end_s,file\n1,2,a\n", "a", {{1, 2}}},
      {"audacity, BOM and old-Mac CR, blank lines",
       LabelFormat::kAudacity,
       "\xEF\xBB\xBF"
       "1\t2\tx\r\r3\t4\r",
       "",
       {{1, 2}, {3, 4}}},
      {"rttm, BOM and CRLF",
       LabelFormat::kRttm,
       "\xEF\xBB\xBFSPEAKER a 1 1 1 <NA> <NA> s <NA> <NA>\r\n",
       "",
       {{1, 2}}},
      {"rttm, a line of a vertical tab",
       LabelFormat::kRttm,
       "\v\nSPEAKER a 1 1 1 <NA> <NA> s <NA> <NA>\n",
       "",
       {{1, 2}}},
      {"tool csv with its scores table",
       LabelFormat::kCsv,
       "file,start_s,end_s\na.wav,1,2\n\nfile,f1,precision\na.wav,0.5,0.5\npooled,0.5,0.5\n",
       "a.wav",
       {{1, 2}}},
      {"tool json, two files, an error entry",
       LabelFormat::kJson,
       "{\"files\": [\n  {\"file\": \"d/a.wav\", \"rate\": 16000, \"resampled\": false,\n"
       "   \"segments\": [{\"start\": 0.5, \"end\": 1.5}], \"score\": {\"f1\": null}},\n"
       "  {\"file\": \"b.wav\", \"segments\": [{\"start\": 2, \"end\": 3}]},\n"
       "  {\"file\": \"c.wav\", \"error\": \"cannot open\"}\n], \"pooled_files\": 2}\n",
       "x/a.flac",
       {{0.5, 1.5}}},
  };
  for (const ParseCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Exact equality holds because the RTTM cases use times whose sums are exact in binary, such
    // as 0.5 + 1.25. A new case with a start of 0.1 and a duration of 0.2 could miss 0.3 by a
    // rounding error.
    EXPECT_EQ(pairs(parse_labels(c.text, c.format, "ref", c.recording)), c.expected);
  }
}

struct ErrorCase {
  LabelFormat format;
  std::string text;
  // Compared in full, so rewording an error in the parser means changing it here too. It starts
  // with the name passed to parse_labels and the line, except where the complaint is about the
  // whole file, as with a recording that is not in it.
  std::string message;  // the whole message
};

TEST(Labels, ErrorsNameTheLine) {
  const std::vector<ErrorCase> cases = {
      {LabelFormat::kAudacity, "1\t2\tok\n\nnonsense\n",
       "ref:3: expected START<TAB>END[<TAB>LABEL], got 'nonsense'"},
      {LabelFormat::kAudacity, "1\tx2\n", "ref:1: end 'x2' is not a number"},
      {LabelFormat::kAudacity, "1\tnan\n", "ref:1: end 'nan' is not a number"},
      {LabelFormat::kAudacity, "-1\t2\n", "ref:1: start -1 is negative"},
      {LabelFormat::kAudacity, "0 1\n5\t4\n", "ref:2: end 4 is before start 5"},
      {LabelFormat::kRttm, "SPEAKER a 1 2\n",
       "ref:1: expected SPEAKER FILE CHANNEL START DURATION ..., got 'SPEAKER a 1 2'"},
      {LabelFormat::kRttm, "SPEAKER a 1 2 -1 <NA>\n", "ref:1: duration -1 is negative"},
      {LabelFormat::kRttm, "SPEAKER a 1 0 1\nSPEAKER b 1 0 1\n",
       "ref: no spans for recording 'c' (the file has a, b)"},
      {LabelFormat::kCsv, "file,start_s,end_s\na,1\n", "ref:2: expected 3 fields, got 2"},
      {LabelFormat::kCsv, "file,frame,time_s,level_db\n",
       "ref:1: the header has no start_s and end_s columns (a frame trace is not a segment list)"},
      {LabelFormat::kCsv, "\"a,1,2\n", "ref:1: unterminated quoted field"},
      {LabelFormat::kCsv, "1,2,3,4\n", "ref:1: expected FILE,START_S,END_S, got '1,2,3,4'"},
      {LabelFormat::kAudacity, std::string("1\t2\r3\t\0\n", 7),
       "ref:2: NUL byte at offset 6 (a labels file is UTF-8 or plain text; UTF-16 and UTF-32 "
       "are refused)"},
      {LabelFormat::kCsv, "\xFF\xFE\x31\x00",
       "ref:1: the file is UTF-16 text (byte-order mark): "
       "save it as UTF-8 or plain text"},
      {LabelFormat::kJson, "{\"files\": [{\"file\": \"c.wav\",\n \"segments\": [{\"start\": 2}]}]}",
       "ref:2: a segment without \"start\" and \"end\" (expected this tool's --format json "
       "output)"},
      // Lines of a JSON document as every reader counts them: CR, CRLF, LF,
      // after a byte-order mark; its times checked as the other readers'.
      {LabelFormat::kJson,
       "\xEF\xBB\xBF{\"files\": [{\"file\": \"c.wav\",\r\"segments\":\r\n[{\"start\": 2}]}]}",
       "ref:3: a segment without \"start\" and \"end\" (expected this tool's --format json "
       "output)"},
      {LabelFormat::kJson, "{\"files\": [{\"file\": \"c.wav\",\r\"segments\": [{\"start\": -1}]}]}",
       "ref:2: start -1 is negative"},
      {LabelFormat::kJson, "{\"files\": [{\"segments\": [{\"start\": 3, \"end\": 2}]}]}",
       "ref:1: end 2 is before start 3"},
      {LabelFormat::kJson, "[1, 2]",
       "ref:1: expected '{' (expected this tool's --format json output)"},
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.text);
    try {
      // Each case asks for recording c, which is what makes the RTTM text holding only a and b
      // fail.
      parse_labels(c.text, c.format, "ref", "c.wav");
      // Reached only when nothing was thrown. It records a failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const InputError &e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// A known extension, in either letter case, settles the format even against the content: RTTM text
// in x.txt counts as Audacity. The content is consulted only when the name has no extension.
TEST(Labels, FormatFromExtensionThenContent) {
  const std::string rttm = "SPEAKER a 1 0 1 <NA> <NA> x <NA> <NA>\n";
  EXPECT_EQ(detect_label_format("x.rttm", ""), LabelFormat::kRttm);
  EXPECT_EQ(detect_label_format("x.CSV", ""), LabelFormat::kCsv);
  EXPECT_EQ(detect_label_format("x.txt", rttm), LabelFormat::kAudacity);
  EXPECT_EQ(detect_label_format("labels", rttm), LabelFormat::kRttm);
  // The leading comment line must be passed over for the header to be seen.
  EXPECT_EQ(detect_label_format("labels", "# c\nfile,start_s,end_s\n"), LabelFormat::kCsv);
  // A comma inside a label must not turn tab-separated text into CSV.
  EXPECT_EQ(detect_label_format("labels", "1.0\t2.0\ta,b\n"), LabelFormat::kAudacity);
  // The dot belongs to the directory, so this name has no extension.
  EXPECT_EQ(detect_label_format("dir.v1/labels", "1 2\n"), LabelFormat::kAudacity);
  EXPECT_EQ(detect_label_format("x.json", ""), LabelFormat::kJson);
  EXPECT_EQ(detect_label_format("out", "\xEF\xBB\xBF{\"files\": []}"), LabelFormat::kJson);
}

TEST(Labels, MergeSortsJoinsAndDropsEmpty) {
  // Sorted by start, 1 to 2 overlaps 1.5 to 3, which touches 3 to 4, giving 1 to 4. The gap from 4
  // to 5 keeps the next span apart, and the empty 7 to 7 disappears.
  EXPECT_EQ(pairs(merge_spans({{5, 6}, {1, 2}, {1.5, 3}, {3, 4}, {7, 7}, {8, 9}})),
            (Spans{{1, 4}, {5, 6}, {8, 9}}));
  // Only the last extension is removed, and a leading dot does not start one.
  EXPECT_EQ(recording_name("a/b.c.wav"), "b.c");
  EXPECT_EQ(recording_name(".hidden"), ".hidden");
}

// The exact text is checked as well as the reading back, so a matching change in writer and reader
// cannot alter the format unnoticed.
TEST(Labels, WrittenLinesReadBack) {
  const std::string aud = audacity_line(0.02, 1.5, "voice") + audacity_line(2.25, 3.125, "voice");
  EXPECT_EQ(aud, "0.020000\t1.500000\tvoice\n2.250000\t3.125000\tvoice\n");
  EXPECT_EQ(pairs(parse_labels(aud, LabelFormat::kAudacity, "w")),
            (Spans{{0.02, 1.5}, {2.25, 3.125}}));
  const std::string rttm = rttm_line("my file", 0.5, 1.75);
  // The end time is written as a duration, 1.75 - 0.5 = 1.250. RTTM fields are separated by white
  // space, so the space in the name becomes an underscore; left in, it would shift each later
  // field by one.
  EXPECT_EQ(rttm, "SPEAKER my_file 1 0.500 1.250 <NA> <NA> speech <NA> <NA>\n");
  EXPECT_EQ(detect_label_format("out", rttm), LabelFormat::kRttm);
  EXPECT_EQ(pairs(parse_labels(rttm, LabelFormat::kRttm, "w", "my_file.wav")),
            (Spans{{0.5, 1.75}}));
}

}  // namespace
}  // namespace vtool
