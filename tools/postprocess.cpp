#include "postprocess.h"

#include <algorithm>

namespace vtool {
namespace {

double samples_of(double ms, int rate) { return static_cast<double>(rate) * ms / 1000.0; }

// A sample position from a non-negative real one, rounded down.
int64_t floor_pos(double v) { return static_cast<int64_t>(std::max(0.0, v)); }

}  // namespace

SegmentPostprocessor::SegmentPostprocessor(int rate, const PostprocessOptions &opts, Emit emit)
    : min_silence_(samples_of(opts.min_silence_ms, rate)),
      min_speech_(samples_of(opts.min_speech_ms, rate)),
      pad_(samples_of(opts.pad_ms, rate)),
      emit_(std::move(emit)) {}

void SegmentPostprocessor::push(const SampleSpan &s) {
  if (s.end <= s.start) return;
  if (!have_open_) {
    open_ = s;
    have_open_ = true;
    return;
  }
  const int64_t gap = s.start - open_.end;
  if (gap <= 0 || static_cast<double>(gap) < min_silence_) {
    open_.end = std::max(open_.end, s.end);
    return;
  }
  close(open_);
  open_ = s;
}

void SegmentPostprocessor::close(SampleSpan s) {
  if (!(static_cast<double>(s.end - s.start) > min_speech_)) return;
  if (!have_kept_) {
    s.start = floor_pos(static_cast<double>(s.start) - pad_);
    kept_ = s;
    have_kept_ = true;
    return;
  }
  const int64_t silence = s.start - kept_.end;
  if (static_cast<double>(silence) < 2 * pad_) {
    kept_.end += silence / 2;
    s.start = std::max<int64_t>(0, s.start - silence / 2);
  } else {
    kept_.end = floor_pos(static_cast<double>(kept_.end) + pad_);
    s.start = floor_pos(static_cast<double>(s.start) - pad_);
  }
  emit_(kept_);
  kept_ = s;
}

void SegmentPostprocessor::finish(int64_t total_samples) {
  if (have_open_) {
    if (static_cast<double>(total_samples - open_.end) < min_silence_) open_.end = total_samples;
    close(open_);
    have_open_ = false;
  }
  if (have_kept_) {
    kept_.end = std::min(total_samples, floor_pos(static_cast<double>(kept_.end) + pad_));
    emit_(kept_);
    have_kept_ = false;
  }
}

std::vector<SampleSpan> postprocess_segments(const std::vector<SampleSpan> &segments,
                                             int64_t total_samples, int rate,
                                             const PostprocessOptions &opts) {
  std::vector<SampleSpan> out;
  SegmentPostprocessor p(rate, opts, [&out](const SampleSpan &s) { out.push_back(s); });
  for (const SampleSpan &s : segments) p.push(s);
  p.finish(total_samples);
  return out;
}

std::vector<SampleSpan> segments_from_decisions(const std::vector<int> &decisions,
                                                int block_samples, int64_t total_samples) {
  std::vector<SampleSpan> out;
  for (std::size_t b = 0; b < decisions.size(); ++b) {
    const int64_t start = static_cast<int64_t>(b) * block_samples;
    if (start >= total_samples) break;
    const int64_t end = std::min(total_samples, start + block_samples);
    if (!decisions[b]) continue;
    if (!out.empty() && out.back().end == start) {
      out.back().end = end;
    } else {
      out.push_back({start, end});
    }
  }
  return out;
}

void WarmupSuppressor::frame(bool warmup, bool decision, bool above_threshold) {
  // Frames after the warm-up that are voice without being above the
  // threshold are the warm-up's hangover.
  if (in_warmup_ && !warmup && (!decision || above_threshold)) in_warmup_ = false;
}

}  // namespace vtool
