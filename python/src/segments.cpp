#include "segments.h"

namespace vpy {

std::vector<vtool::SampleSpan> speech_segments(const PcmInput &in, int rate_hz,
                                               const Settings &settings,
                                               const SegmentOptions &opts) {
  BlockRunner runner(rate_hz, settings, block_samples_for(rate_hz, opts.block_ms), opts.no_warmup);
  std::vector<int> decisions;
  decisions.reserve(in.frames / static_cast<size_t>(runner.block_samples()) + 1);
  const auto collect = [&decisions](int64_t, int64_t, int decision) {
    decisions.push_back(decision);
  };
  runner.feed(in, collect);
  runner.finish(collect);
  const auto total = static_cast<int64_t>(in.frames);
  return vtool::postprocess_segments(
      vtool::segments_from_decisions(decisions, runner.block_samples(), total), total, rate_hz,
      opts.post);
}

StreamSegmenter::StreamSegmenter(int rate_hz, const Settings &settings, const SegmentOptions &opts)
    : rate_(rate_hz),
      opts_(opts),
      runner_(rate_hz, settings, block_samples_for(rate_hz, opts.block_ms), opts.no_warmup) {
  new_postprocessor();
}

void StreamSegmenter::new_postprocessor() {
  post_ = std::make_unique<vtool::SegmentPostprocessor>(
      rate_, opts_.post, [this](const vtool::SampleSpan &s) { emitted(s); });
  start_reported_ = false;
}

void StreamSegmenter::emitted(const vtool::SampleSpan &s) {
  if (!start_reported_) events_.push_back({true, s.start});
  events_.push_back({false, s.end});
  start_reported_ = false;
}

void StreamSegmenter::on_block(int64_t start, int64_t end, int decision) {
  if (decision) {
    post_->push({start, end});
  } else {
    post_->advance(end);
  }
  if (!start_reported_ && post_->in_progress_start() >= 0) {
    events_.push_back({true, post_->in_progress_start()});
    start_reported_ = true;
  }
}

std::vector<SegmentEvent> StreamSegmenter::feed(const PcmInput &in) {
  runner_.feed(
      in, [this](int64_t start, int64_t end, int decision) { on_block(start, end, decision); });
  std::vector<SegmentEvent> events;
  events.swap(events_);
  return events;
}

std::vector<SegmentEvent> StreamSegmenter::finish() {
  runner_.finish(
      [this](int64_t start, int64_t end, int decision) { on_block(start, end, decision); });
  post_->finish(runner_.position());
  std::vector<SegmentEvent> events;
  events.swap(events_);
  reset();
  return events;
}

void StreamSegmenter::reset() {
  runner_.reset();
  new_postprocessor();
  events_.clear();
}

}  // namespace vpy
