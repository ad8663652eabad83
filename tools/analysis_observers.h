// The analysis parts attached to a run of the detector: scoring its
// segments against reference labels, and writing the segments' audio.
#ifndef VELMORA_TOOL_ANALYSIS_OBSERVERS_H
#define VELMORA_TOOL_ANALYSIS_OBSERVERS_H

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "labels.h"
#include "run_observer.h"
#include "scoring.h"
#include "segment_audio.h"

namespace vtool {

class ScoreObserver : public RunObserver {
 public:
  ScoreObserver(std::vector<TimeSpan> reference, double score_from)
      : reference_(std::move(reference)), score_from_(score_from) {}
  void start(const InputInfo &, const Settings &st) override;
  void segment(const Segment &s) override;
  void end(const RunSummary &sum) override;
  // The score, once the run has ended.
  const std::optional<FileScore> &score() const { return score_; }
  // The reference spans it scores against.
  const std::vector<TimeSpan> &reference() const { return reference_; }

 private:
  std::vector<TimeSpan> reference_;
  double score_from_;
  std::optional<SegmentScorer> scorer_;
  std::optional<FileScore> score_;
};

class SegmentAudioObserver : public RunObserver {
 public:
  // keep, asked at the end: whether the run's files are put in place (a
  // run that failed leaves the files that were there as they were).
  SegmentAudioObserver(SegmentAudioPaths paths, int channels, std::function<bool()> keep)
      : paths_(std::move(paths)), channels_(channels), keep_(std::move(keep)) {}
  void start(const InputInfo &, const Settings &st) override;
  void samples(const int16_t *left, const int16_t *right, std::size_t n) override;
  void segment(const Segment &s) override;
  void settled(int64_t position, int64_t in_progress_start) override;
  void end(const RunSummary &) override;

 private:
  SegmentAudioPaths paths_;
  int channels_;
  std::function<bool()> keep_;
  std::unique_ptr<SegmentAudioWriter> writer_;
};

}  // namespace vtool

#endif  // VELMORA_TOOL_ANALYSIS_OBSERVERS_H
