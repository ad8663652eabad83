/*
 * Turns frame and segment counts into text, CSV and JSON. Rates are not stored: the formatters
 * derive them from the counts with metrics_of, so a pooled score is just summed counts passed
 * through the same formatters as one file's. ScoreBoard collects one score per input under a
 * mutex, and footer pools those present. A rate that is not finite appears as n/a in text, an
 * empty field in CSV and null in JSON.
 */
#include "output/score_report.h"

#include <cmath>
#include <cstdio>

#include "text_escape.h"

namespace vtool {
namespace {

// JSON has no literal for NaN or infinity, so null stands in; percent, csv_rate and rate_text test
// the value first and never pass that word on.
std::string num(const char *fmt, double v) {
  if (!std::isfinite(v)) return "null";
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

std::string percent(double v) {
  return std::isfinite(v) ? num("%.1f", 100.0 * v) + " %" : std::string("n/a");
}

std::string csv_rate(double v) { return std::isfinite(v) ? num("%.6f", v) : std::string(); }

}  // namespace

// Sums counts rather than averaging rates, so long files weigh more: 90 of 100 frames and 0 of 10
// pool to 90 of 110, about 0.82, not 0.45.
void pool_score(FileScore &pooled, const FileScore &file) {
  pooled.frames += file.frames;
  pooled.detected_segments += file.detected_segments;
  pooled.reference_segments += file.reference_segments;
}

std::string rate_text(double v) { return std::isfinite(v) ? num("%.3f", v) : std::string("n/a"); }

std::string score_text(const std::string &name, const FileScore &s) {
  const Metrics m = metrics_of(s.frames);
  return name + ": F1 " + rate_text(m.f1) + ", precision " + rate_text(m.precision) + ", recall " +
         rate_text(m.recall) + ", false alarms " + percent(m.false_alarm) + " (far from speech " +
         percent(m.far_false_alarm) + "), misses " + percent(m.miss) + "; " +
         std::to_string(s.detected_segments) + " segments (" +
         std::to_string(s.reference_segments) + " in the reference)\n";
}

std::string score_csv_header() {
  return "file,f1,precision,recall,false_alarm,far_false_alarm,miss,speech_frames,"
         "speech_voice_frames,nonspeech_frames,nonspeech_voice_frames,far_frames,"
         "far_voice_frames,segments,reference_segments\n";
}

// The order of both loops must follow score_csv_header: the name, six rates, then eight counts, 15
// columns.
std::string score_csv_row(const std::string &name, const FileScore &s) {
  const Metrics m = metrics_of(s.frames);
  const FrameCounts &c = s.frames;
  std::string row = csv_field(name);
  for (double v : {m.f1, m.precision, m.recall, m.false_alarm, m.far_false_alarm, m.miss}) {
    row += ',';
    row += csv_rate(v);
  }
  for (int64_t v : {c.speech, c.speech_voice, c.nonspeech, c.nonspeech_voice, c.far, c.far_voice,
                    s.detected_segments, s.reference_segments}) {
    row += ',';
    row += std::to_string(v);
  }
  return row + "\n";
}

std::string score_json(const FrameCounts &c) {
  const Metrics m = metrics_of(c);
  return "{\"f1\": " + num("%.6f", m.f1) + ", \"precision\": " + num("%.6f", m.precision) +
         ", \"recall\": " + num("%.6f", m.recall) +
         ", \"false_alarm\": " + num("%.6f", m.false_alarm) +
         ", \"far_false_alarm\": " + num("%.6f", m.far_false_alarm) +
         ", \"miss\": " + num("%.6f", m.miss) + ", \"speech_frames\": " + std::to_string(c.speech) +
         ", \"speech_voice_frames\": " + std::to_string(c.speech_voice) +
         ", \"nonspeech_frames\": " + std::to_string(c.nonspeech) +
         ", \"nonspeech_voice_frames\": " + std::to_string(c.nonspeech_voice) +
         ", \"far_frames\": " + std::to_string(c.far) +
         ", \"far_voice_frames\": " + std::to_string(c.far_voice) + "}";
}

std::string score_json(const FileScore &s) {
  std::string o = score_json(s.frames);
  // Reopens the object by dropping its closing brace, so the FrameCounts overload must keep ending
  // in one.
  o.pop_back();
  return o + ", \"segments\": " + std::to_string(s.detected_segments) +
         ", \"reference_segments\": " + std::to_string(s.reference_segments) + "}";
}

void ScoreBoard::set(std::size_t i, const std::string &name, const FileScore &s) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // A second call for the same input replaces its score; an index past the inputs makes at() throw
  // std::out_of_range.
  scores_.at(i) = std::make_pair(name, s);
}

std::string ScoreBoard::footer(OutputFormat format) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  FileScore pooled;
  std::size_t n = 0;
  for (const auto &s : scores_) {
    // Inputs without a score are skipped and not counted in n, so with none set the label reads
    // "pooled (0 files)".
    if (!s) continue;
    pool_score(pooled, s->second);
    ++n;
  }
  const std::string label = "pooled (" + std::to_string(n) + " file" + (n == 1 ? "" : "s") + ")";
  switch (format) {
    case OutputFormat::kText:
      return score_text(label, pooled);
    case OutputFormat::kCsv: {
      std::string o(1, '\n');
      o += score_csv_header();
      for (const auto &s : scores_) {
        if (s) o += score_csv_row(s->first, s->second);
      }
      return o + score_csv_row("pooled", pooled);
    }
    case OutputFormat::kJson:
      // Starts with a comma and closes nothing: it continues an object that is still open in the
      // surrounding output.
      return ",\n \"pooled\": " + score_json(pooled) + ", \"pooled_files\": " + std::to_string(n);
    case OutputFormat::kAudacity:
    case OutputFormat::kRttm:
      break;
  }
  return "";
}

}  // namespace vtool
