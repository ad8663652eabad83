// The settings search: frame scores of every attenuation, then every
// threshold and hangover applied to them.
//
// For a fixed attenuation the filter output, the frame energies, the
// background level and so each frame's score do not depend on the threshold
// or the hangover. The detector is therefore run once per attenuation and
// file, its frame records collected through the frame callback, and the
// threshold and hangover rule of the frame decision applied to the recorded
// scores for every threshold and hangover: a frame after the warm-up is
// voice when its score is above the threshold, or when at most `hangover`
// frames have passed since the last such frame or the last warm-up frame.
// This is exact (the tests compare it with real runs), and it makes the cost
// of a search one detector run per attenuation plus a pass over the frames.
#ifndef VELMORA_ANALYSIS_TUNING_H
#define VELMORA_ANALYSIS_TUNING_H

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "block_runner.h"
#include "labels.h"
#include "library_handles.h"
#include "scoring.h"
#include "setting_limits.h"
#include "velmora/decisions.h"
#include "velmora/vad.h"

namespace vtool {

// One input as the detector is fed: samples at the detector's rate, mono or
// two channels.
struct TuneInput {
  std::string name;
  int rate = 0;           // the detector's rate
  int block_samples = 0;  // per block and channel, as the tool's runs use
  bool stereo = false;    // two channels (the engine's separate buffers)
  // Opens the input from its start; called once per group of attenuations.
  std::function<std::unique_ptr<SampleSource>()> open;
  std::vector<TimeSpan> reference;
};

// A detector at the input's rate with the given attenuation (and the tool's
// input gain, the library's default). Throws InputError.
VadPtr new_detector(const TuneInput &input, int attenuation);

// Reads the input from its start and feeds it to every detector, at most
// max_samples per channel when max_samples > 0; returns the samples per
// channel read.
int64_t feed_detectors(const TuneInput &input, const std::vector<VelmoraVad *> &vads,
                       int64_t max_samples = 0);

// The settings searched: every whole-dB attenuation and threshold and every
// hangover in range.
struct TuneRange {
  int attenuation_min = 0;
  int attenuation_max = 0;
  int threshold_min = 0;
  int threshold_max = 0;
  int hangover_max = 0;
};

// The whole meaningful range: attenuation from 1 dB (0 is the bypass) to the
// tool's limit, the tool's threshold limits, hangovers up to the detector's
// default.
TuneRange full_tune_range();

struct Setting {
  int attenuation = 0;
  int threshold = 0;
  int hangover = 0;
  bool operator==(const Setting &o) const {
    return attenuation == o.attenuation && threshold == o.threshold && hangover == o.hangover;
  }
};

// How runs are scored.
struct ScoringRules {
  double score_from = 0;   // seconds left out at the start of each file
  bool no_warmup = false;  // warm-up voice removed before scoring
};

// Pooled frame counts of every setting of a range.
class SettingsTable {
 public:
  explicit SettingsTable(const TuneRange &range);
  const TuneRange &range() const { return range_; }
  FrameCounts counts(const Setting &s) const;

  // The counts of one or more files at one attenuation: the class totals
  // (their voice fields: the grid frames that are voice whatever the
  // setting), and per threshold the grid frames by class and by the number
  // of detector frames since the last active one (hangover_max + 1 for
  // more): [threshold][distance][speech, non-speech, far].
  struct Part {
    FrameCounts totals;
    std::vector<int64_t> by_distance;
  };
  Part empty_part() const;
  void add(int attenuation, const Part &part);

 private:
  TuneRange range_;
  std::vector<Part> parts_;  // per attenuation
};

// Runs the search over the inputs on `threads` threads (files and groups of
// attenuations in parallel). Throws InputError naming the input.
SettingsTable search_settings(const std::vector<TuneInput> &inputs, const TuneRange &range,
                              const ScoringRules &rules, int threads);

// What the search maximises.
enum class Objective {
  kF1,                  // the best F1
  kRecallAtFalseAlarm,  // the best recall with false alarms at most `limit`
  kPrecisionAtRecall,   // the best precision with recall at least `limit`
};
struct ObjectiveSpec {
  Objective kind = Objective::kF1;
  double limit = 0;
};

struct RankedSetting {
  Setting setting;
  FrameCounts counts;
  double value = 0;  // the objective
};

// The best `count` settings of the table by the objective, best first; ties
// go to the better F1, then the shorter hangover, the lower attenuation and
// the lower threshold. Settings that miss the objective's limit are left out.
std::vector<RankedSetting> rank_settings(const SettingsTable &table, const ObjectiveSpec &obj,
                                         std::size_t count);

// One real run of the detector over an input with the setting, block by
// block, scored as the tool scores its output.
FileScore score_setting(const TuneInput &input, const Setting &setting, const ScoringRules &rules);

// The search relative to the automatic settings: offsets over what they
// choose for each input, so that what is learned on some recordings carries
// to others at other levels and noise.
//
// The automatic settings' choice for an input, measured over all of it (as
// --auto on a file): the setting, and the levels it was chosen from for the
// rule to choose again with offsets. Throws InputError.
struct AutoChoice {
  Setting setting;
  VelmoraVadAutoLevels levels;
  int rate;
};
AutoChoice auto_choice_for(const TuneInput &input);

// Offsets searched: attenuation and threshold in dB, hangover in frames.
struct OffsetRange {
  int attenuation_min = -12;
  int attenuation_max = 12;
  int threshold_min = -6;
  int threshold_max = 6;
  int hangover_min = -3;
  int hangover_max = 12;
};

// The setting an offset gives over an input's choice: the automatic rule's
// own (choose_auto_settings) with the offset, as a first choice at the
// input's levels.
Setting offset_setting(const AutoChoice &choice, const Setting &offset);

// Every offset of the range, each input's counts at its choice plus the
// offset pooled (one settings table per input, around its choice), ranked
// as rank_settings ranks settings; the settings returned hold offsets.
std::vector<RankedSetting> search_offsets(const std::vector<TuneInput> &inputs,
                                          const std::vector<AutoChoice> &choices,
                                          const OffsetRange &range, const ScoringRules &rules,
                                          const ObjectiveSpec &obj, std::size_t count, int threads);

// A hangover offset of `frames` frames of frame_ms as the option gives it:
// whole milliseconds (the decider rounds them back to the same frames).
double hangover_offset_ms(int frames, double frame_ms);

// One real run as `--auto` with the offsets gives it (the input measured
// first, the segment rules and warm-up removal the automatic settings
// choose, the settings followed as they are on a file), its segments scored
// from rules.score_from as the tool scores its output.
FileScore score_auto_offsets(const TuneInput &input, const Setting &offset, double hangover_ms,
                             const ScoringRules &rules);

// The candidates ranked again by real runs of every input (pooled), as
// rank_settings ranks; frame_ms converts the hangover offsets to
// milliseconds. The table of a search holds fixed settings without the
// segment rules, which a real run with --auto does not keep.
std::vector<RankedSetting> rank_by_runs(const std::vector<TuneInput> &inputs,
                                        const std::vector<RankedSetting> &candidates,
                                        double frame_ms, const ScoringRules &rules,
                                        const ObjectiveSpec &obj, std::size_t count, int threads);

}  // namespace vtool

#endif  // VELMORA_ANALYSIS_TUNING_H
