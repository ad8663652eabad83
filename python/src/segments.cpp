#include "segments.h"

#include <algorithm>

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

StreamSegmenter::StreamSegmenter(int rate_hz, const Settings &settings,
                                 const SegmentOptions &opts)
    : rate_(rate_hz),
      opts_(opts),
      runner_(rate_hz, settings, block_samples_for(rate_hz, opts.block_ms), opts.no_warmup) {
  const double min_silence = rate_hz * opts.post.min_silence_ms / 1000.0;
  const double pad = rate_hz * opts.post.pad_ms / 1000.0;
  // One sample of margin over the post-processor's own sample counts.
  horizon_ = std::max(min_silence, 2 * pad) + 1.0;
  new_postprocessor();
}

void StreamSegmenter::new_postprocessor() {
  // Copies of post_ made to probe the future emit through sink_ as well.
  post_ = std::make_unique<vtool::SegmentPostprocessor>(
      rate_, opts_.post, [this](const vtool::SampleSpan &s) { sink_->push_back(s); });
  pushed_ = false;
}

std::vector<SegmentEvent> StreamSegmenter::feed(const PcmInput &in) {
  std::vector<SegmentEvent> events;
  runner_.feed(in, [&](int64_t start, int64_t end, int decision) {
    on_block(start, end, decision);
    settle(end, &events);
  });
  return events;
}

std::vector<SegmentEvent> StreamSegmenter::finish() {
  std::vector<SegmentEvent> events;
  runner_.finish([&](int64_t start, int64_t end, int decision) { on_block(start, end, decision); });
  if (run_start_ >= 0) {
    sink_ = &emitted_;
    post_->push({run_start_, run_end_});
  }
  sink_ = &emitted_;
  post_->finish(runner_.position());
  announce({}, emitted_.size(), &events);
  reset();
  return events;
}

void StreamSegmenter::reset() {
  runner_.reset();
  new_postprocessor();
  emitted_.clear();
  emitted_before_ = announced_ = 0;
  start_announced_ = false;
  run_start_ = -1;
  run_end_ = last_end_ = 0;
}

void StreamSegmenter::on_block(int64_t start, int64_t end, int decision) {
  if (decision) {
    if (run_start_ < 0) run_start_ = start;
    run_end_ = end;
    return;
  }
  if (run_start_ < 0) return;
  sink_ = &emitted_;
  post_->push({run_start_, run_end_});
  pushed_ = true;
  last_end_ = run_end_;
  run_start_ = -1;
}

void StreamSegmenter::settle(int64_t now, std::vector<SegmentEvent> *events) {
  const bool open = run_start_ >= 0;
  if (!open && !pushed_) {
    announce({}, emitted_.size(), events);
    return;
  }
  if (!open && static_cast<double>(now - last_end_) > horizon_) {
    // Nothing later can reach back: what post_ holds is final, and a fresh
    // post-processor treats what follows exactly as post_ would.
    sink_ = &emitted_;
    post_->finish(now);
    new_postprocessor();
    announce({}, emitted_.size(), events);
    return;
  }
  // Probe: a copy told that the voice in progress ends now and that the
  // input ends far enough away not to stretch the last segment. Segments
  // only grow with more input, so each one the probe keeps is kept for good
  // with the start the probe gives it; each one but the last is followed by
  // such a segment, so its end is final too.
  probe_.clear();
  vtool::SegmentPostprocessor probe(*post_);
  sink_ = &probe_;
  if (open) probe.push({run_start_, now});
  probe.finish(now + static_cast<int64_t>(horizon_) + 1);
  sink_ = &emitted_;
  announce(probe_, emitted_.size() + (probe_.empty() ? 0 : probe_.size() - 1), events);
}

void StreamSegmenter::announce(const std::vector<vtool::SampleSpan> &known, size_t final_ends,
                               std::vector<SegmentEvent> *events) {
  // known follows emitted_: segment number emitted_before_ + i of the stream
  // is emitted_[i], then known[i - emitted_.size()].
  const auto at = [&](int64_t number) -> const vtool::SampleSpan & {
    const auto i = static_cast<size_t>(number - emitted_before_);
    return i < emitted_.size() ? emitted_[i] : known[i - emitted_.size()];
  };
  const int64_t ends = emitted_before_ + static_cast<int64_t>(final_ends);
  const int64_t starts = emitted_before_ + static_cast<int64_t>(emitted_.size() + known.size());
  for (; announced_ < ends; ++announced_) {
    if (!start_announced_) events->push_back({true, at(announced_).start});
    events->push_back({false, at(announced_).end});
    start_announced_ = false;
  }
  if (announced_ < starts && !start_announced_) {
    events->push_back({true, at(announced_).start});
    start_announced_ = true;
  }
  // Segments post_ emitted that are fully reported are not needed again.
  const int64_t done = std::min<int64_t>(announced_ - emitted_before_,
                                         static_cast<int64_t>(emitted_.size()));
  if (done > 0) {
    emitted_.erase(emitted_.begin(), emitted_.begin() + done);
    emitted_before_ += done;
  }
}

}  // namespace vpy
