// Output formats. Times are seconds at the detector's rate: a block or frame
// ending at sample k ends at k / rate.
#include "output/decision_report.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "cli/tool_error.h"
#include "labels.h"
#include "text_escape.h"
#include "velmora/decisions.h"

namespace vtool {
namespace {

// The cast comes before the division, so 24000 samples at rate 16000 give 1.5 rather than 1.
double seconds(int64_t samples, int rate) { return static_cast<double>(samples) / rate; }

// A finite number, or null for JSON.
std::string json_number(double v, const char *fmt) {
  // JSON has no literal for infinity or NaN, and printf would write "inf" or "nan", which a parser
  // rejects.
  if (!std::isfinite(v)) return "null";
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// The attribute has the compiler check each call's arguments against its format string, which a
// plain variadic function would not get.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats into a stack buffer first and goes to the heap only for longer text, such as a line with
// a long file name. A formatting error gives an empty string.
std::string format(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return "";
  // The count leaves out the terminating zero: 511 characters still fit the buffer, 512 do not and
  // take the second pass.
  if (static_cast<std::size_t>(n) < sizeof buf)
    return std::string(buf, static_cast<std::size_t>(n));
  // One byte more than the text, for the zero that vsnprintf writes; the resize below drops it
  // again.
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  // The first pass used up the argument list, so it has to be started anew.
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  big.resize(static_cast<std::size_t>(n));
  return big;
}

// A held part of the JSON document that could not be kept: the run stops
// rather than write a document that is silently short.
void check_held(const Spool &held, const char *what) {
  if (held.error() != 0) {
    throw InputError(std::string("standard output: cannot hold the ") + what + " of the JSON (" +
                     spool_error_text(held.error()) + ")");
  }
}

}  // namespace

const char *detector_path_name(DetectorPath detector_path) {
  return detector_path == DetectorPath::kHandle ? "handle" : "engine";
}

// For JSON this leaves an object and its array open; report_footer() closes both. Formats without
// a heading of their own get an empty string.
std::string report_header(const OutputOptions &opts) {
  if (opts.format == OutputFormat::kJson) return "{\"files\": [";
  if (opts.format == OutputFormat::kCsv) {
    if (!opts.frames) return "file,start_s,end_s\n";
    // The columns stand in the order in which frame() prints its values, so a change to one needs
    // the same change in the other.
    return std::string("file,frame,time_s,level_db,background_db,score_db,threshold_db,hangover,"
                       "decision") +
           (opts.probability ? ",probability\n" : "\n");
  }
  return "";
}

// The pooled score lands between the closed array and the document's last brace. With no files and
// no scores, header and footer together give {"files": []}.
std::string report_footer(const OutputOptions &opts, std::size_t files, const ScoreBoard *scores) {
  const std::string pooled = scores ? scores->footer(opts.format) : "";
  if (opts.format == OutputFormat::kJson) return (files ? "\n]" : "]") + pooled + "}\n";
  return pooled;
}

FileReport::FileReport(OutputSlot &slot, const OutputOptions &opts, std::size_t index,
                       std::size_t count)
    : slot_(slot),
      format_(opts.format),
      frames_(opts.frames),
      probability_(opts.probability),
      index_(index),
      several_(count > 1) {}

// Marks the slot as holding unflushed lines, which block() uses to flush only when something was
// printed.
void FileReport::out(const std::string &text) {
  slot_.out(text);
  dirty_ = true;
}

// Keeps copies of the input's description and settings, as the later callbacks bring only their
// own records. The CSV name is escaped once here and reused on each line. The heading's widths
// match those in frame().
void FileReport::start(const InputInfo &info, const Settings &st) {
  info_ = info;
  st_ = st;
  csv_name_ = csv_field(info.name);
  if (format_ == OutputFormat::kText && frames_) {
    out(format("%10s %9s %13s %9s %12s %8s %8s%s\n", "time_s", "level_db", "background_db",
               "score_db", "threshold_db", "hangover", "decision",
               probability_ ? " probability" : ""));
  }
}

// The speech model's probability of a frame, 0 to 1.
double probability(const FrameRecord &f) {
  // The stored value is a fraction of VELMORA_VAD_PROBABILITY_ONE; the cast makes the division a
  // floating-point one.
  return static_cast<double>(f.probability) / VELMORA_VAD_PROBABILITY_ONE;
}

// Text and CSV lines go to the slot at once. JSON frames are held in a spool instead, because the
// object lists its segments first and those are complete only at the end.
void FileReport::frame(const FrameRecord &f) {
  const int rate = st_.rate;
  if (!frames_) return;
  switch (format_) {
    case OutputFormat::kText:
      out(format("%10.4f %9.3f %13.3f %9.3f %12d %8d %8d", seconds(f.end_sample, rate),
                 f.level_db, f.background_db, f.score_db, f.threshold_db, f.hangover, f.decision) +
          (probability_ ? format(" %11.5f\n", probability(f)) : std::string("\n")));
      break;
    case OutputFormat::kCsv:
      out(format("%s,%lld,%.6f,%.6f,%.6f,%.6f,%d,%d,%d", csv_name_.c_str(),
                 static_cast<long long>(frame_index_), seconds(f.end_sample, rate), f.level_db,
                 f.background_db, f.score_db, f.threshold_db, f.hangover, f.decision) +
          (probability_ ? format(",%.5f\n", probability(f)) : std::string("\n")));
      break;
    case OutputFormat::kJson:
      // The comma precedes each entry except the first, so no entry needs to know whether another
      // follows. The three levels go through json_number(), as a non-finite one would spoil the
      // document.
      json_frames_text_.append(format(
          "%s\n    {\"time_s\": %.6f, \"level_db\": %s, \"background_db\": %s, "
          "\"score_db\": %s, \"threshold_db\": %d, \"hangover\": %d, \"decision\": %d%s}",
          frame_index_ ? "," : "", seconds(f.end_sample, rate),
          json_number(f.level_db, "%.6f").c_str(), json_number(f.background_db, "%.6f").c_str(),
          json_number(f.score_db, "%.6f").c_str(), f.threshold_db, f.hangover, f.decision,
          probability_ ? format(", \"probability\": %.5f", probability(f)).c_str() : ""));
      break;
    case OutputFormat::kAudacity:
    case OutputFormat::kRttm:
      break;  // no frame trace in label formats
  }
  // Numbers the CSV rows from 0; for JSON it also decides the comma and how end() closes the
  // array.
  ++frame_index_;
}

void FileReport::block(const BlockRecord &) {
  // Frames and segments come from inside the detector's calls: a part of
  // the document that could not be held stops the run here, after them.
  check_held(json_frames_text_, "frames");
  check_held(json_segments_text_, "segments");
  // One flush for all the frames of a block, rather than one for each line.
  if (dirty_) {
    slot_.flush();
    dirty_ = false;
  }
}

// With the frame trace on, text and CSV leave segments out, as their lines would not fit the
// trace's columns. JSON and the label formats take them either way.
void FileReport::segment(const Segment &s) {
  const int rate = st_.rate;
  switch (format_) {
    case OutputFormat::kText:
      if (!frames_) {
        out(format("%s%.3f %.3f\n", several_ ? (info_.name + ": ").c_str() : "",
                   seconds(s.start, rate), seconds(s.end, rate)));
      }
      break;
    case OutputFormat::kCsv:
      if (!frames_) {
        out(format("%s,%.6f,%.6f\n", csv_name_.c_str(), seconds(s.start, rate),
                   seconds(s.end, rate)));
      }
      break;
    case OutputFormat::kJson:
      json_segments_text_.append(format("%s{\"start\": %.6f, \"end\": %.6f}",
                                        json_segments_ ? ", " : "", seconds(s.start, rate),
                                        seconds(s.end, rate)));
      ++json_segments_;
      break;
    case OutputFormat::kAudacity:
      out(audacity_line(seconds(s.start, rate), seconds(s.end, rate), "voice"));
      break;
    case OutputFormat::kRttm:
      out(rttm_line(recording_name(info_.name), seconds(s.start, rate), seconds(s.end, rate)));
      break;
  }
  // A segment shows as soon as it closes. The flush also carries out any frame lines printed
  // before it, so block() has nothing left to do for them.
  slot_.flush();
  dirty_ = false;
}

void FileReport::end(const RunSummary &r) {
  const int rate = st_.rate;
  // An input without samples counts as 0 percent instead of dividing by zero. With 4000 voiced
  // samples of 16000 this is 25.0, and the JSON share below is 0.25.
  const double percent = r.total_samples > 0 ? 100.0 * static_cast<double>(r.voice_samples) /
                                                   static_cast<double>(r.total_samples)
                                             : 0.0;
  if (format_ == OutputFormat::kText) {
    out(format("%s: duration %.3f s, voice %.1f %%, %lld segment%s\n", info_.name.c_str(),
               seconds(r.total_samples, rate), percent, static_cast<long long>(r.segments),
               r.segments == 1 ? "" : "s"));
    // Two tests: the pointer is null when no scorer was attached, and the optional is empty when
    // there is no score for this input.
    if (score_ && *score_) out(score_text(info_.name, **score_));
  } else if (format_ == OutputFormat::kJson) {
    // The separator depends on the input's position alone, so it counts on the inputs before it
    // having written an object, here or in failed().
    std::string o = index_ ? ",\n" : "\n";
    o += format("  {\"file\": %s, \"format\": %s, \"source_rate\": %d, \"rate\": %d, ",
                json_string(info_.name).c_str(), json_string(info_.description).c_str(),
                info_.source_rate, rate);
    o += format("\"resampled\": %s, \"channels\": %d, \"api\": \"%s\",\n",
                info_.resampled() ? "true" : "false", info_.channels,
                detector_path_name(st_.detector_path));
    o += format(
        "   \"block_samples\": %d, \"frame_samples\": %d, \"threshold_db\": %d, "
        "\"hangover_frames\": %d, \"attenuation_db\": %d,\n",
        st_.block_samples, st_.frame_samples, st_.threshold_db, st_.hangover_frames,
        st_.attenuation_db);
    o += format("   \"duration_s\": %.6f, \"voice_s\": %.6f, \"voice_share\": %.6f,\n",
                seconds(r.total_samples, rate), seconds(r.voice_samples, rate), percent / 100.0);
    o += "   \"segments\": [";
    // Both spools are checked before the first byte of the object goes out, so a part already
    // known to be lost leaves no half-written object.
    check_held(json_frames_text_, "frames");
    check_held(json_segments_text_, "segments");
    slot_.out(o);
    const auto replay = [this](const Spool &held, const char *what) {
      // The held text is passed on piece by piece, so a long trace need not be built as one
      // string.
      const bool ok = held.replay([&](const char *d, std::size_t n) {
        slot_.out(std::string_view(d, n));
        return true;
      });
      if (!ok) check_held(held, what);
    };
    replay(json_segments_text_, "segments");
    slot_.out("]");
    if (frames_) {
      slot_.out(",\n   \"frames\": [");
      replay(json_frames_text_, "frames");
      // Each held frame starts on a new line, so the bracket gets its own line too, unless there
      // were no frames.
      slot_.out(frame_index_ == 0 ? "]" : "\n   ]");
    }
    if (score_ && *score_) slot_.out(",\n   \"score\": " + score_json(**score_));
    slot_.out("}");
  }
  slot_.flush();
  dirty_ = false;
}

// The object takes this input's place in the array and follows the same comma rule as end(). The
// other formats print nothing here.
void FileReport::failed(const std::string &name, const std::string &problem) {
  if (format_ != OutputFormat::kJson) return;
  slot_.out((index_ ? ",\n" : "\n") + format("  {\"file\": %s, \"error\": %s}",
                                             json_string(name).c_str(),
                                             json_string(problem).c_str()));
  slot_.flush();
}

}  // namespace vtool
