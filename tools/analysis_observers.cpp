/*
 * Forwards the events of a detector run to a scorer or an audio writer. Each observer's start()
 * builds that worker with the run's rate, so it must come before the other events; end() takes the
 * score or completes the files.
 */
#include "analysis_observers.h"

namespace vtool {

void ScoreObserver::start(const InputInfo &, const Settings &st) {
  scorer_.emplace(reference_, st.rate, score_from_);
}

void ScoreObserver::segment(const Segment &s) { scorer_->add(s.start, s.end); }

void ScoreObserver::end(const RunSummary &sum) { score_ = scorer_->finish(sum.total_samples); }

void SegmentAudioObserver::start(const InputInfo &, const Settings &st) {
  writer_ = std::make_unique<SegmentAudioWriter>(paths_, st.rate, channels_);
}

void SegmentAudioObserver::samples(const int16_t *left, const int16_t *right, std::size_t n) {
  writer_->samples(left, right, n);
}

void SegmentAudioObserver::segment(const Segment &s) { writer_->segment({s.start, s.end}); }

void SegmentAudioObserver::settled(int64_t position, int64_t in_progress_start) {
  writer_->settle(position, in_progress_start);
}

void SegmentAudioObserver::end(const RunSummary &) {
  // Asked only now, because a run's success is unknown earlier.
  if (keep_()) {
    writer_->finish();
  } else {
    writer_.reset();  // the temporary files go
  }
}

}  // namespace vtool
