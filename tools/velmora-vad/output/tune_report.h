// What `velmora-vad tune` prints: the winning settings as options and as the
// calls a client makes, the runners-up, and the scores per file.
#ifndef VELMORA_TOOL_TUNE_REPORT_H
#define VELMORA_TOOL_TUNE_REPORT_H

#include <string>
#include <vector>

#include "scoring.h"
#include "tuning.h"

namespace vtool {

// "f1", "recall-at-fa=X" or "precision-at-recall=Y" (X, Y from 0 to 1);
// throws UsageError.
ObjectiveSpec parse_objective(const std::string &text);
std::string objective_text(const ObjectiveSpec &obj);

// "--attenuation 24 --threshold 3 --hangover 3".
std::string setting_options(const Setting &s);
// "--auto --attenuation-offset 2 --threshold-offset 1 --hangover-offset 64".
std::string offset_options(const Setting &offset, double hangover_ms);
// The legacy engine calls that give the setting, after the rate is set, one
// per line (a threshold of 0 and no hangover need the values the setters
// accept for them).
std::vector<std::string> legacy_calls(const Setting &s);
// The instance library's calls.
std::vector<std::string> instance_calls(const Setting &s);

struct TuneFile {
  std::string name;
  int rate = 0;
  FileScore best;      // a real run at the best setting (or offsets)
  FileScore defaults;  // a real run at the rate's defaults
  Setting choice;      // relative search: --auto's choice with the best offsets
};

struct TuneResult {
  ObjectiveSpec objective;
  TuneRange range;
  ScoringRules rules;
  std::vector<RankedSetting> ranked;  // best first; empty when none meets the objective
  std::vector<TuneFile> files;
  double audio_seconds = 0;
  double search_seconds = 0;
  int threads = 0;
  // Offsets over --auto's choice instead of absolute settings: the ranked
  // settings hold offsets, the hangover's in frames of frame_ms.
  bool relative = false;
  OffsetRange offsets;
  double frame_ms = 0;
  double hangover_offset_ms(const Setting &offset) const {
    return vtool::hangover_offset_ms(offset.hangover, frame_ms);
  }
};

std::string tune_text(const TuneResult &r);
std::string tune_csv(const TuneResult &r);
std::string tune_json(const TuneResult &r);

}  // namespace vtool

#endif  // VELMORA_TOOL_TUNE_REPORT_H
