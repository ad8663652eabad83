// What a run of the detector over one input tells the reports and the plot,
// as it happens: the samples fed, every decided frame, every block decision,
// every closed segment (after any post-processing), how far the output is
// final, and the end.
#ifndef VELMORA_TOOL_RUN_OBSERVER_H
#define VELMORA_TOOL_RUN_OBSERVER_H

#include <stdint.h>

#include <string>

#include <cstddef>

#include "input/detector_input.h"
#include "run/run_records.h"
#include "run/stream_detector.h"

namespace vtool {

// The totals of a run.
struct RunSummary {
  int64_t total_samples = 0;  // per channel, at the detector's rate
  int64_t voice_samples = 0;
  int64_t segments = 0;
  std::string final_settings;  // the settings in force at the end, as options
};

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  virtual void start(const InputInfo &, const Settings &) {}
  // The samples of one block as the detector is fed them (before its input
  // gain); right is null for mono.
  virtual void samples(const int16_t *, const int16_t *, std::size_t) {}
  virtual void frame(const FrameRecord &) {}
  virtual void block(const BlockRecord &) {}
  virtual void segment(const Segment &) {}
  // The output before `position` is final: the segments given so far, and
  // voice from in_progress_start (when not negative) up to position.
  virtual void settled(int64_t /*position*/, int64_t /*in_progress_start*/) {}
  virtual void end(const RunSummary &) {}
};

}  // namespace vtool

#endif  // VELMORA_TOOL_RUN_OBSERVER_H
