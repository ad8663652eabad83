/*
 * Turns voice spans into final segments on a stream, and builds such spans from per-block
 * decisions. A span first sits in open_, where short silences are bridged; a long enough silence
 * closes it, and it is dropped or moves to kept_. There its end waits until the next start or
 * enough silence fixes the padding, and it is emitted. Calls to push() and advance() must follow
 * stream order, with finish() last.
 */
#include "postprocess.h"

#include <algorithm>

namespace vtool {
namespace {

// The fraction is kept, 10 ms at 11025 Hz being 110.25 samples, so limits are compared as real
// numbers.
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
  pos_ = std::max(pos_, s.end);
  if (have_open_) {
    const int64_t gap = s.start - open_.end;
    // With a minimum silence of 0 the second test is never true, so gap <= 0 is what joins
    // touching voice.
    if (gap <= 0 || static_cast<double>(gap) < min_silence_) {
      open_.end = std::max(open_.end, s.end);
      settle();
      return;
    }
    have_open_ = false;
    close(open_);
  }
  open_ = s;
  have_open_ = true;
  open_certain_ = false;
  settle();
}

void SegmentPostprocessor::advance(int64_t pos) {
  pos_ = std::max(pos_, pos);
  settle();
}

void SegmentPostprocessor::settle() {
  // A silence of min-silence after the open segment: it can no longer be
  // bridged to the next voice.
  if (have_open_ && pos_ > open_.end && static_cast<double>(pos_ - open_.end) >= min_silence_) {
    have_open_ = false;
    close(open_);
  }
  // An open segment longer than min-speech will be kept: its start is final,
  // and so is the end of the kept segment before it.
  if (have_open_ && !open_certain_ && static_cast<double>(open_.end - open_.start) > min_speech_) {
    open_certain_ = true;
    if (have_kept_) {
      resolve_kept(open_.start, &open_start_);
    } else {
      open_start_ = std::max(emitted_end_, floor_pos(static_cast<double>(open_.start) - pad_));
    }
  }
  // Nothing within twice the pad after the kept segment: its padding is final.
  if (have_kept_ && !have_open_ && pos_ > kept_.end &&
      static_cast<double>(pos_ - kept_.end) >= 2 * pad_) {
    // There is no next segment yet: pos_ stands in for its start, far enough away for the full
    // pad, and the second result is dropped.
    int64_t unused = 0;
    resolve_kept(pos_, &unused);
  }
}

void SegmentPostprocessor::resolve_kept(int64_t next_start, int64_t *padded_next_start) {
  const int64_t silence = next_start - kept_.end;
  if (static_cast<double>(silence) < 2 * pad_) {
    // With a pad of 480, a kept end of 16000 and a next start of 16801, each side takes 400 of the
    // 801: 16400 and 16401, one sample apart.
    kept_.end += silence / 2;
    *padded_next_start = std::max<int64_t>(0, next_start - silence / 2);
  } else {
    kept_.end = floor_pos(static_cast<double>(kept_.end) + pad_);
    *padded_next_start = floor_pos(static_cast<double>(next_start) - pad_);
  }
  emit_(kept_);
  emitted_end_ = kept_.end;
  have_kept_ = false;
}

void SegmentPostprocessor::close(SampleSpan s) {
  const bool certain = open_certain_;
  open_certain_ = false;
  // The comparison is strict: with a minimum of 4000 samples, a segment of exactly 4000 is
  // dropped, and kept_ goes on waiting.
  if (!certain && !(static_cast<double>(s.end - s.start) > min_speech_)) return;
  if (certain) {
    s.start = open_start_;
  } else if (have_kept_) {
    // next_start is passed by value, so the padded result can overwrite s.start itself.
    resolve_kept(s.start, &s.start);
  } else {
    s.start = std::max(emitted_end_, floor_pos(static_cast<double>(s.start) - pad_));
  }
  kept_ = s;
  have_kept_ = true;
}

void SegmentPostprocessor::finish(int64_t total_samples) {
  pos_ = std::max(pos_, total_samples);
  if (have_open_) {
    // The tail is added before close() measures the length, so it counts towards the minimum
    // speech.
    if (static_cast<double>(total_samples - open_.end) < min_silence_) open_.end = total_samples;
    have_open_ = false;
    close(open_);
  }
  if (have_kept_) {
    kept_.end = std::min(total_samples, floor_pos(static_cast<double>(kept_.end) + pad_));
    emit_(kept_);
    emitted_end_ = kept_.end;
    have_kept_ = false;
  }
}

int64_t SegmentPostprocessor::settled() const {
  if (have_kept_) return kept_.end;
  if (have_open_ && open_certain_) return open_.end;
  // Voice that may yet be kept, or may begin at pos_, can be padded backwards, so output is known
  // only up to one pad before it.
  const int64_t from = have_open_ ? open_.start : pos_;
  return std::max(emitted_end_, floor_pos(static_cast<double>(from) - pad_));
}

int64_t SegmentPostprocessor::in_progress_start() const {
  if (have_kept_) return kept_.start;
  if (have_open_ && open_certain_) return open_start_;
  return -1;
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
    // Decisions past the end are ignored. With 160-sample blocks, 600 samples and decisions 1, 1,
    // 0, 1, the runs are 0-320 and 480-600.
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

// in_warmup_ is cleared once and no method sets it again, so a new stream needs a new suppressor.
void WarmupSuppressor::frame(bool warmup, bool decision, bool above_threshold) {
  // Frames after the warm-up that are voice without being above the
  // threshold are the warm-up's hangover.
  if (in_warmup_ && !warmup && (!decision || above_threshold)) in_warmup_ = false;
}

void WarmupSuppressor::on_frame(void *ctx, const VelmoraVadFrame *f) {
  static_cast<WarmupSuppressor *>(ctx)->frame(f->warmup != 0, f->decision != 0,
                                              f->score_db > f->threshold_db);
}

bool warmup_applies(int attenuation_db, bool forced) { return attenuation_db != 0 && !forced; }

}  // namespace vtool
