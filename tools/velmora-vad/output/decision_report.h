// Printing the decisions of one input as they are made: text for people,
// CSV and JSON for machines. Text and CSV lines go out (flushed) as each
// segment closes and, with --frames, as each block's frames are decided;
// a JSON object is written when its input ends.
#ifndef VELMORA_TOOL_DECISION_REPORT_H
#define VELMORA_TOOL_DECISION_REPORT_H

#include <cstddef>
#include <string>

#include "output/ordered_output.h"
#include "output/output_options.h"
#include "output/score_report.h"
#include "output/spool.h"
#include "run/run_observer.h"

namespace vtool {

// The start and the end of the whole output (CSV header, JSON document).
std::string report_header(const OutputOptions &opts);
// With scores (scores: null without --reference), the pooled score too.
std::string report_footer(const OutputOptions &opts, std::size_t files,
                          const ScoreBoard *scores = nullptr);

class FileReport : public RunObserver {
 public:
  // index: the input's position on the command line, count: the inputs.
  FileReport(OutputSlot &slot, const OutputOptions &opts, std::size_t index, std::size_t count);

  void start(const InputInfo &info, const Settings &st) override;
  void frame(const FrameRecord &f) override;
  void block(const BlockRecord &b) override;
  void segment(const Segment &s) override;
  void end(const RunSummary &sum) override;

  // The input failed with problem: JSON gets an object holding the error.
  void failed(const std::string &name, const std::string &problem);

  // The score to print when the input ends (read at its end; the observer
  // that scores must come before this one).
  void score_from(const std::optional<FileScore> *score) { score_ = score; }

 private:
  void out(const std::string &text);

  OutputSlot &slot_;
  OutputFormat format_;
  bool frames_;
  bool probability_;
  std::size_t index_;
  bool several_;
  InputInfo info_;
  Settings st_;
  std::string csv_name_;
  int64_t frame_index_ = 0;
  int64_t json_segments_ = 0;
  bool dirty_ = false;
  Spool json_segments_text_, json_frames_text_;
  const std::optional<FileScore> *score_ = nullptr;
};

// Name of the detector path for output (as --api takes it).
const char *detector_path_name(DetectorPath detector_path);

}  // namespace vtool

#endif  // VELMORA_TOOL_DECISION_REPORT_H
