/*
 * Renders the result of a tuning search as text, CSV or JSON, and parses and describes the
 * objective it was ranked by. The three renderers share the TuneResult and the small helpers for
 * rates, options and calls. r.relative decides throughout whether a ranked setting is read as
 * absolute values or as offsets over --auto's choice. The ranked list may be empty when nothing
 * meets the objective, so the text output checks it before taking its first entry as the best.
 */
#include "output/tune_report.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli/tool_error.h"
#include "output/score_report.h"
#include "text_escape.h"

namespace vtool {
namespace {

std::string fmt(const char *f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

// Rates are fractions, printed here in percent: 0.034 becomes "  3.4". The "  n/a" for an
// undefined rate is five characters wide like the numbers, which keeps the table columns aligned.
std::string pct(double v) { return std::isfinite(v) ? fmt("%5.1f", 100 * v) : "  n/a"; }
std::string r3(double v) { return std::isfinite(v) ? fmt("%.3f", v) : "  n/a"; }

double parse_limit(const std::string &text, const std::string &value) {
  // strtod() sets errno only on failure, so an old value has to be cleared for the ERANGE test to
  // mean anything.
  errno = 0;
  char *end = nullptr;
  const double v = std::strtod(value.c_str(), &end);
  // An empty value needs its own test, because strtod() then stops at the terminator as it does
  // after a full number. Text left over, as in "0.5x", fails on *end. The range test is written as
  // a negation so that "nan" fails too, since its comparisons are false.
  if (value.empty() || *end != '\0' || errno == ERANGE || !(v >= 0 && v <= 1)) {
    throw UsageError("--objective " + text + ": '" + value + "' is not a number from 0 to 1");
  }
  return v;
}

// Pools the files' scores first, so that the callers work out the rates from the pooled counts
// instead of averaging the rates of the files.
FileScore pooled_best(const TuneResult &r) {
  FileScore p;
  for (const TuneFile &f : r.files) pool_score(p, f.best);
  return p;
}
FileScore pooled_defaults(const TuneResult &r) {
  FileScore p;
  for (const TuneFile &f : r.files) pool_score(p, f.defaults);
  return p;
}

std::string metrics_row(const FrameCounts &c) {
  const Metrics m = metrics_of(c);
  // The order has to match the F1, prec, recall, FA and FA-far headings of both ranked tables.
  return r3(m.f1) + "  " + r3(m.precision) + "  " + r3(m.recall) + "  " + pct(m.false_alarm) +
         "  " + pct(m.far_false_alarm);
}

}  // namespace

ObjectiveSpec parse_objective(const std::string &text) {
  if (text == "f1") return {Objective::kF1, 0};
  const std::string recall = "recall-at-fa=", precision = "precision-at-recall=";
  // rfind() with position 0 can match only at the start, so this is a prefix test.
  // "recall-at-fa=0.05" leaves "0.05" for parse_limit().
  if (text.rfind(recall, 0) == 0) {
    return {Objective::kRecallAtFalseAlarm, parse_limit(text, text.substr(recall.size()))};
  }
  if (text.rfind(precision, 0) == 0) {
    return {Objective::kPrecisionAtRecall, parse_limit(text, text.substr(precision.size()))};
  }
  throw UsageError("--objective '" + text +
                   "': expected f1, recall-at-fa=MAX or precision-at-recall=MIN");
}

std::string objective_text(const ObjectiveSpec &obj) {
  switch (obj.kind) {
    case Objective::kRecallAtFalseAlarm:
      // The false-alarm limit is shown in percent and the recall limit below as a fraction: 0.05
      // reads "at most 5 %", while 0.9 reads "at least 0.9".
      return "best recall with false alarms at most " + fmt("%g", 100 * obj.limit) + " %";
    case Objective::kPrecisionAtRecall:
      return "best precision with recall at least " + fmt("%g", obj.limit);
    case Objective::kF1:
      break;
  }
  return "best F1";
}

// Absolute settings are the device's fixed detector with them.
std::string setting_options(const Setting &s) {
  // The hangover is written as the setting's frame count here, whereas offset_options() takes
  // milliseconds.
  return "--fixed --attenuation " + std::to_string(s.attenuation) + " --threshold " +
         std::to_string(s.threshold) + " --hangover " + std::to_string(s.hangover);
}

// The candidates are ranked by runs with the default segment rules, so the
// offsets alone reproduce the printed scores.
std::string offset_options(const Setting &offset, double hangover_ms) {
  // tune searches the level path (--no-model): its offsets reproduce there.
  return "--auto --no-model --attenuation-offset " + std::to_string(offset.attenuation) +
         " --threshold-offset " + std::to_string(offset.threshold) + " --hangover-offset " +
         fmt("%g", hangover_ms);
}

std::vector<std::string> legacy_calls(const Setting &s) {
  // The attenuation comes first and the hangover last, and tune_text() prints the calls in this
  // order under a note that asks for it. Attenuation 24, threshold 3 and hangover 0 give
  // SetMode(24), SetThr(3.0) and SetHangOverTime(-1).
  std::vector<std::string> c;
  c.push_back("Zorva_VOR_SetMode(" + std::to_string(s.attenuation) + ");");
  // The setter ignores 0.0; 0.5 is truncated to a threshold of 0.
  c.push_back(s.threshold == 0
                  ? std::string("Zorva_VOR_SetThr(0.5);    /* acts as 0 dB: 0.0 is ignored */")
                  : "Zorva_VOR_SetThr(" + std::to_string(s.threshold) + ".0);");
  // The setter ignores 0; any other negative value gives no hangover.
  c.push_back(s.hangover == 0
                  ? std::string("Zorva_VOR_SetHangOverTime(-1);   /* no hangover: 0 is ignored */")
                  : "Zorva_VOR_SetHangOverTime(" + std::to_string(s.hangover) + ");");
  return c;
}

std::vector<std::string> instance_calls(const Setting &s) {
  // Zero needs no substitute value in these calls: a threshold of 0 is written as 0.0 and a
  // hangover of 0 as 0. The ".0" added to the integer makes the printed argument a floating-point
  // literal.
  return {"velmora_vad_set_attenuation(vad, " + std::to_string(s.attenuation) + ");",
          "velmora_vad_set_threshold(vad, " + std::to_string(s.threshold) + ".0);",
          "velmora_vad_set_hangover(vad, " + std::to_string(s.hangover) + ");"};
}

namespace {

// The relative search's heading and best offsets.
std::string relative_text(const TuneResult &r) {
  std::string o;
  char buf[512];
  const OffsetRange &g = r.offsets;
  // The ranges are printed with %+d so that an offset of 2 shows as +2 and is not taken for an
  // absolute setting.
  std::snprintf(buf, sizeof buf,
                "Searched offsets over --auto's choice for each file: attenuation %+d to %+d dB x "
                "threshold %+d to %+d dB x hangover %+d to %+d frames, over %zu file%s, %.1f s of "
                "audio, in %.2f s on %d thread%s.\nObjective: %s; 10 ms frames scored",
                g.attenuation_min, g.attenuation_max, g.threshold_min, g.threshold_max,
                g.hangover_min, g.hangover_max, r.files.size(), r.files.size() == 1 ? "" : "s",
                r.audio_seconds, r.search_seconds, r.threads, r.threads == 1 ? "" : "s",
                objective_text(r.objective).c_str());
  o += buf;
  if (r.rules.score_from > 0) o += fmt(" from %.3f s", r.rules.score_from);
  o += ", warm-up voice removed (as --auto).\n\n";
  // ranked[0] is read next, so an empty list has to end the text here.
  if (r.ranked.empty()) return o + "No offsets meet the objective.\n";
  const Setting &b = r.ranked[0].setting;
  // The search holds the hangover offset in frames, but the options and the decider call take
  // milliseconds. Both are printed from this one value, so they agree.
  const double ms = r.hangover_offset_ms(b);
  std::snprintf(buf, sizeof buf,
                "Best over --auto's choice: attenuation %+d dB, threshold %+d dB, hangover %+d "
                "frames (%+g ms)\n",
                b.attenuation, b.threshold, b.hangover, ms);
  o += buf;
  o += "  options: " + offset_options(b, ms) + "\n";
  o += "  velmora/decisions.h: velmora_vad_decider_set_auto(d, 1);\n";
  // The attenuation and threshold are integers in dB, the latter printed with ".0" as a
  // floating-point literal, and the last argument is the hangover offset in milliseconds.
  std::snprintf(buf, sizeof buf,
                "                       velmora_vad_decider_set_auto_offsets(d, %d, %d.0, %g);\n",
                b.attenuation, b.threshold, ms);
  o += buf;
  o += "\n rank  atten    thr   hang     F1   prec recall     FA FA-far  (offsets; pooled real "
       "runs; FA in %)\n";
  for (std::size_t i = 0; i < r.ranked.size(); ++i) {
    const Setting &s = r.ranked[i].setting;
    std::snprintf(buf, sizeof buf, "%5zu  %+5d  %+5d  %+5d  ", i + 1, s.attenuation, s.threshold,
                  s.hangover);
    o += buf + metrics_row(r.ranked[i].counts) + "\n";
  }
  return o;
}

}  // namespace

std::string tune_text(const TuneResult &r) {
  std::string o;
  char buf[512];
  if (r.relative) {
    o = relative_text(r);
    // relative_text() has already said that no offsets meet the objective, and without a best one
    // there are no per-file runs to show.
    if (r.ranked.empty()) return o;
    o += "\nPer file, run with the options (the setting --auto then uses) and at the rate's "
         "defaults:\n";
    std::snprintf(buf, sizeof buf, "%-32s %-14s %6s %6s %6s %6s %6s | %6s %6s\n", "file",
                  "atten/thr/hang", "F1", "prec", "recall", "FA", "FA-far", "F1", "FA-far");
    o += buf;
    // The files and the pool go through one lambda with the format of the heading above, so a
    // column changed in one has to change in the other. The two columns after the bar come from
    // the run at the defaults.
    const auto row = [&](const std::string &name, const std::string &setting, const FileScore &best,
                         const FileScore &def) {
      const Metrics m = metrics_of(best.frames), d = metrics_of(def.frames);
      std::snprintf(buf, sizeof buf, "%-32s %-14s %6s %6s %6s %6s %6s | %6s %6s\n", name.c_str(),
                    setting.c_str(), r3(m.f1).c_str(), r3(m.precision).c_str(),
                    r3(m.recall).c_str(), pct(m.false_alarm).c_str(),
                    pct(m.far_false_alarm).c_str(), r3(d.f1).c_str(),
                    pct(d.far_false_alarm).c_str());
      o += buf;
    };
    for (const TuneFile &f : r.files) {
      // The same offsets lead to a different absolute setting in each file, so each row shows its
      // own as attenuation/threshold/hangover, for example "24/3/3".
      row(f.name,
          std::to_string(f.choice.attenuation) + "/" + std::to_string(f.choice.threshold) + "/" +
              std::to_string(f.choice.hangover),
          f.best, f.defaults);
    }
    // The pool mixes files with different settings, so its setting column stays blank.
    row("pooled", "", pooled_best(r), pooled_defaults(r));
    return o;
  }
  // Both ends of a range are searched, hence the + 1 in the counts: 10 to 30 dB is 21
  // attenuations. The hangover starts at 0, so a maximum of 8 frames gives 9 values.
  std::snprintf(buf, sizeof buf,
                "Searched %d attenuations (%d to %d dB) x %d thresholds (%d to %d dB) x %d "
                "hangovers (0 to %d frames) over %zu file%s, %.1f s of audio, in %.2f s on %d "
                "thread%s.\nObjective: %s; 10 ms frames scored",
                r.range.attenuation_max - r.range.attenuation_min + 1, r.range.attenuation_min,
                r.range.attenuation_max, r.range.threshold_max - r.range.threshold_min + 1,
                r.range.threshold_min, r.range.threshold_max, r.range.hangover_max + 1,
                r.range.hangover_max, r.files.size(), r.files.size() == 1 ? "" : "s",
                r.audio_seconds, r.search_seconds, r.threads, r.threads == 1 ? "" : "s",
                objective_text(r.objective).c_str());
  o += buf;
  if (r.rules.score_from > 0) o += fmt(" from %.3f s", r.rules.score_from);
  // For absolute settings the removal of warm-up voice depends on the scoring rules, while the
  // relative heading states it every time.
  if (r.rules.no_warmup) o += ", warm-up voice removed";
  o += ".\n\n";
  if (r.ranked.empty()) {
    return o + "No setting meets the objective.\n";
  }
  const Setting &b = r.ranked[0].setting;
  o += "Best: attenuation " + std::to_string(b.attenuation) + " dB, threshold " +
       std::to_string(b.threshold) + " dB, hangover " + std::to_string(b.hangover) + " frames\n";
  o += "  options:         " + setting_options(b) + "\n";
  const std::vector<std::string> legacy = legacy_calls(b);
  // The first call shares the line with its label and the rest are indented beneath it, which
  // relies on legacy_calls() returning at least one entry.
  o += "  legacy client:   " + legacy[0] + "\n";
  for (std::size_t i = 1; i < legacy.size(); ++i) o += "                   " + legacy[i] + "\n";
  o += "                   (after the rate: Zorva_VOR_SetFs or "
       "VoiceActivityDetectionConfigAll; the hangover last)\n";
  const std::vector<std::string> inst = instance_calls(b);
  o += "  velmora/vad.h:   " + inst[0] + "\n";
  for (std::size_t i = 1; i < inst.size(); ++i) o += "                   " + inst[i] + "\n";
  o += "\n rank  atten    thr   hang     F1   prec recall     FA FA-far  (pooled; FA in %)\n";
  for (std::size_t i = 0; i < r.ranked.size(); ++i) {
    const Setting &s = r.ranked[i].setting;
    std::snprintf(buf, sizeof buf, "%5zu  %5d  %5d  %5d  ", i + 1, s.attenuation, s.threshold,
                  s.hangover);
    o += buf + metrics_row(r.ranked[i].counts) + "\n";
  }
  o += "\nPer file, run at the best setting and at the rate's defaults:\n";
  std::snprintf(buf, sizeof buf, "%-32s %6s %6s %6s %6s %6s | %6s %6s\n", "file", "F1", "prec",
                "recall", "FA", "FA-far", "F1", "FA-far");
  o += buf;
  // Every file was run at the one best setting, so these rows need no setting column, unlike those
  // of the relative search.
  const auto row = [&](const std::string &name, const FileScore &best, const FileScore &def) {
    const Metrics m = metrics_of(best.frames), d = metrics_of(def.frames);
    std::snprintf(buf, sizeof buf, "%-32s %6s %6s %6s %6s %6s | %6s %6s\n", name.c_str(),
                  r3(m.f1).c_str(), r3(m.precision).c_str(), r3(m.recall).c_str(),
                  pct(m.false_alarm).c_str(), pct(m.far_false_alarm).c_str(), r3(d.f1).c_str(),
                  pct(d.far_false_alarm).c_str());
    o += buf;
  };
  for (const TuneFile &f : r.files) row(f.name, f.best, f.defaults);
  row("pooled", pooled_best(r), pooled_defaults(r));
  return o;
}

std::string tune_csv(const TuneResult &r) {
  // Only the heading differs between the two kinds of search, because the ranked settings hold
  // offsets in the same fields. With nothing ranked, the table is the heading alone.
  std::string o = r.relative
                      ? "rank,attenuation_offset_db,threshold_offset_db,hangover_offset_frames,"
                      : "rank,attenuation_db,threshold_db,hangover_frames,";
  o += "f1,precision,recall,false_alarm,far_false_alarm,miss\n";
  for (std::size_t i = 0; i < r.ranked.size(); ++i) {
    const Setting &s = r.ranked[i].setting;
    const Metrics m = metrics_of(r.ranked[i].counts);
    o += std::to_string(i + 1) + "," + std::to_string(s.attenuation) + "," +
         std::to_string(s.threshold) + "," + std::to_string(s.hangover);
    // The list must keep the order of the heading's last six columns. Rates stay fractions here,
    // not percentages as in the text.
    for (double v : {m.f1, m.precision, m.recall, m.false_alarm, m.far_false_alarm, m.miss}) {
      o += ',';
      // An undefined rate leaves its field empty but keeps the comma, so the later columns do not
      // shift.
      if (std::isfinite(v)) o += fmt("%.6f", v);
    }
    o += "\n";
  }
  return o;
}

std::string tune_json(const TuneResult &r) {
  // Strings go through json_string() and numbers through fmt() or to_string(), with the
  // punctuation written by hand, so a new member has to bring its own comma.
  std::string o = "{\"objective\": " + json_string(objective_text(r.objective)) +
                  ", \"relative\": " + (r.relative ? "true" : "false") +
                  ", \"search_seconds\": " + fmt("%.3f", r.search_seconds) +
                  ", \"audio_seconds\": " + fmt("%.3f", r.audio_seconds) + ",\n \"ranked\": [";
  for (std::size_t i = 0; i < r.ranked.size(); ++i) {
    const Setting &s = r.ranked[i].setting;
    if (r.relative) {
      // The separator goes before each entry except the first, so none trails the last. The
      // std::string is needed because two string literals cannot be joined with +.
      o += std::string(i ? ",\n  " : "\n  ") +
           "{\"attenuation_offset_db\": " + std::to_string(s.attenuation) +
           ", \"threshold_offset_db\": " + std::to_string(s.threshold) +
           ", \"hangover_offset_frames\": " + std::to_string(s.hangover) +
           ", \"hangover_offset_ms\": " + fmt("%g", r.hangover_offset_ms(s)) +
           ", \"options\": " + json_string(offset_options(s, r.hangover_offset_ms(s))) +
           ", \"score\": " + score_json(r.ranked[i].counts) + "}";
      // Relative entries end here without legacy_calls, since those calls take absolute values and
      // an offset has none until a file's own choice is known.
      continue;
    }
    o += std::string(i ? ",\n  " : "\n  ") +
         "{\"attenuation_db\": " + std::to_string(s.attenuation) +
         ", \"threshold_db\": " + std::to_string(s.threshold) +
         ", \"hangover_frames\": " + std::to_string(s.hangover) +
         ", \"options\": " + json_string(setting_options(s)) + ", \"legacy_calls\": [";
    const std::vector<std::string> calls = legacy_calls(s);
    for (std::size_t k = 0; k < calls.size(); ++k) o += (k ? ", " : "") + json_string(calls[k]);
    o += "], \"score\": " + score_json(r.ranked[i].counts) + "}";
  }
  o += "],\n \"files\": [";
  // The files and the pool are written even when nothing is ranked, whereas tune_text() stops
  // before them.
  for (std::size_t i = 0; i < r.files.size(); ++i) {
    const TuneFile &f = r.files[i];
    o += std::string(i ? ",\n  " : "\n  ") + "{\"file\": " + json_string(f.name) +
         ", \"rate\": " + std::to_string(f.rate) + ", \"best\": " + score_json(f.best) +
         ", \"defaults\": " + score_json(f.defaults) + "}";
  }
  // The pool carries only its two scores, with no rate, as the files may differ in theirs.
  o += "],\n \"pooled\": {\"best\": " + score_json(pooled_best(r)) +
       ", \"defaults\": " + score_json(pooled_defaults(r)) + "}}\n";
  return o;
}

}  // namespace vtool
