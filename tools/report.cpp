// Output formats. Times are seconds at the detector's rate: a block or frame
// ending at sample k ends at k / rate.
#include "report.h"

#include <cmath>

namespace vtool {
namespace {

double seconds(int64_t samples, int rate) { return static_cast<double>(samples) / rate; }

// A finite number, or null for JSON.
std::string json_number(double v, const char *fmt) {
  // printf would write inf or nan here, for which JSON has no syntax.
  if (!std::isfinite(v)) return "null";
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// An empty input gives 0 rather than a division by zero, which also keeps voice_share in json()
// finite, as that is printed without json_number().
double voice_percent(const RunResult &r) {
  return r.total_samples > 0 ? 100.0 * static_cast<double>(r.voice_samples) /
                                   static_cast<double>(r.total_samples)
                             : 0.0;
}

}  // namespace

const char *api_name(Api api) { return api == Api::kHandle ? "handle" : "engine"; }

std::string json_string(const std::string &s) {
  std::string o = "\"";
  // Bytes are taken as unsigned so that those from 0x80 up, as in UTF-8 sequences, do not compare
  // as below 0x20 and are copied unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"': o += "\\\""; break;
      case '\\': o += "\\\\"; break;
      case '\n': o += "\\n"; break;
      case '\r': o += "\\r"; break;
      case '\t': o += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          o += buf;
        } else {
          o += static_cast<char>(c);
        }
    }
  }
  return o + "\"";
}

// A field with a comma, quote or line break is wrapped in quotes and its inner quotes are doubled:
// a"b becomes "a""b". Other fields are returned as they are.
std::string csv_field(const std::string &s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string o = "\"";
  for (char c : s) {
    if (c == '"') o += '"';
    o += c;
  }
  return o + "\"";
}

// Call once before the first file(), with end() after the last. The column names must keep the
// order of the values csv() prints; text output has no preamble.
void Reporter::begin() {
  if (format_ == OutputFormat::kJson) {
    std::fputs("{\"files\": [", out_);
  } else if (format_ == OutputFormat::kCsv) {
    if (frames_) {
      std::fputs("file,frame,time_s,level_db,background_db,score_db,threshold_db,hangover,decision\n",
                 out_);
    } else {
      std::fputs("file,start_s,end_s\n", out_);
    }
  }
}

void Reporter::end() {
  // With no file written the result is still valid JSON, with an empty files array.
  if (format_ == OutputFormat::kJson) std::fputs(files_written_ ? "\n]}\n" : "]}\n", out_);
  std::fflush(out_);
}

void Reporter::file(const Audio &audio, const RunResult &result) {
  switch (format_) {
    case OutputFormat::kText: text(audio, result); break;
    case OutputFormat::kCsv: csv(audio, result); break;
    case OutputFormat::kJson: json(audio, result); break;
  }
  // Counted only after the body is written, because json() takes zero to mean the first file when
  // it chooses its separator.
  ++files_written_;
  std::fflush(out_);
}

// Prints either the frame table or the segment lines, then the summary in both cases. The column
// widths have to agree between the table's header and its rows.
void Reporter::text(const Audio &audio, const RunResult &r) {
  const int rate = r.settings.rate;
  if (frames_) {
    std::fprintf(out_, "%10s %9s %13s %9s %12s %8s %8s\n", "time_s", "level_db",
                 "background_db", "score_db", "threshold_db", "hangover", "decision");
    for (const FrameRecord &f : r.frames) {
      std::fprintf(out_, "%10.4f %9.3f %13.3f %9.3f %12d %8d %8d\n", seconds(f.end_sample, rate),
                   f.level_db, f.background_db, f.score_db, f.threshold_db, f.hangover,
                   f.decision);
    }
  } else {
    for (const Segment &s : r.segments) {
      std::fprintf(out_, "%.3f %.3f\n", seconds(s.start, rate), seconds(s.end, rate));
    }
  }
  std::fprintf(out_, "%s: duration %.3f s, voice %.1f %%, %zu segment%s\n", audio.name.c_str(),
               seconds(r.total_samples, rate), voice_percent(r), r.segments.size(),
               r.segments.size() == 1 ? "" : "s");
}

void Reporter::csv(const Audio &audio, const RunResult &r) {
  const int rate = r.settings.rate;
  const std::string name = csv_field(audio.name);
  if (frames_) {
    // The number restarts at 0 for each input, so it identifies a row only together with the file
    // name.
    std::size_t i = 0;
    for (const FrameRecord &f : r.frames) {
      std::fprintf(out_, "%s,%zu,%.6f,%.6f,%.6f,%.6f,%d,%d,%d\n", name.c_str(), i++,
                   seconds(f.end_sample, rate), f.level_db, f.background_db, f.score_db,
                   f.threshold_db, f.hangover, f.decision);
    }
  } else {
    for (const Segment &s : r.segments) {
      std::fprintf(out_, "%s,%.6f,%.6f\n", name.c_str(), seconds(s.start, rate),
                   seconds(s.end, rate));
    }
  }
}

// Writes one object of the files array. Segments are listed even when frames are asked for, unlike
// in text() and csv(), which list one or the other.
void Reporter::json(const Audio &audio, const RunResult &r) {
  const Settings &st = r.settings;
  const int rate = st.rate;
  std::FILE *o = out_;
  // The separator goes before the object, so no trailing comma is left: a newline for the first, a
  // comma and a newline for later ones.
  std::fputs(files_written_ ? ",\n" : "\n", o);
  std::fprintf(o, "  {\"file\": %s, \"format\": %s, \"source_rate\": %d, \"rate\": %d, ",
               json_string(audio.name).c_str(), json_string(audio.description).c_str(),
               audio.source_rate, rate);
  std::fprintf(o, "\"resampled\": %s, \"channels\": %d, \"api\": \"%s\",\n",
               audio.resampled() ? "true" : "false", audio.channels, api_name(st.api));
  std::fprintf(o,
               "   \"block_samples\": %d, \"frame_samples\": %d, \"threshold_db\": %d, "
               "\"hangover_frames\": %d, \"attenuation_db\": %d,\n",
               st.block_samples, st.frame_samples, st.threshold_db, st.hangover_frames,
               st.attenuation_db);
  // voice_share is a fraction: 8000 voice samples of 16000 give 0.500000 here and 50.0 % in
  // text().
  std::fprintf(o, "   \"duration_s\": %.6f, \"voice_s\": %.6f, \"voice_share\": %.6f,\n",
               seconds(r.total_samples, rate), seconds(r.voice_samples, rate),
               voice_percent(r) / 100.0);
  std::fputs("   \"segments\": [", o);
  for (std::size_t i = 0; i < r.segments.size(); ++i) {
    std::fprintf(o, "%s{\"start\": %.6f, \"end\": %.6f}", i ? ", " : "",
                 seconds(r.segments[i].start, rate), seconds(r.segments[i].end, rate));
  }
  std::fputs("]", o);
  if (frames_) {
    std::fputs(",\n   \"frames\": [", o);
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
      const FrameRecord &f = r.frames[i];
      std::fprintf(o,
                   "%s\n    {\"time_s\": %.6f, \"level_db\": %s, \"background_db\": %s, "
                   "\"score_db\": %s, \"threshold_db\": %d, \"hangover\": %d, \"decision\": %d}",
                   i ? "," : "", seconds(f.end_sample, rate),
                   json_number(f.level_db, "%.6f").c_str(),
                   json_number(f.background_db, "%.6f").c_str(),
                   json_number(f.score_db, "%.6f").c_str(), f.threshold_db, f.hangover,
                   f.decision);
    }
    std::fputs(r.frames.empty() ? "]" : "\n   ]", o);
  }
  // No newline follows the brace: the next object's separator or end() supplies it.
  std::fputs("}", o);
}

}  // namespace vtool
