// Segment post-processing after the detector's decisions, with the
// semantics of silero-vad's get_speech_timestamps (min_speech_duration_ms,
// min_silence_duration_ms, speech_pad_ms), and the removal of the voice the
// detector reports while it warms up.
//
// Plain C++ on sample positions, with no dependency on the rest of the tool,
// so that other front ends can compile this file as it is.
#ifndef VELMORA_TOOL_POSTPROCESS_H
#define VELMORA_TOOL_POSTPROCESS_H

#include <stdint.h>

#include <functional>
#include <vector>

#include "velmora/vad.h"

namespace vtool {

// Samples [start, end).
struct SampleSpan {
  int64_t start = 0;
  int64_t end = 0;
  bool operator==(const SampleSpan &o) const { return start == o.start && end == o.end; }
};

struct PostprocessOptions {
  // A silence shorter than this between two segments is bridged, and a
  // segment followed by less than this before the end runs to the end.
  double min_silence_ms = 0;
  // Segments not longer than this (after bridging) are dropped.
  double min_speech_ms = 0;
  // Segments are widened by this on each side, within the file; where two
  // segments are closer than twice this, each takes half of the silence
  // between them (rounded down).
  double pad_ms = 0;

  bool active() const { return min_silence_ms > 0 || min_speech_ms > 0 || pad_ms > 0; }
};

// The three steps in silero-vad's order: bridging, dropping, padding, on a
// stream. Voice goes in as the detector decides it (a block at a time, or
// whole segments), silence as the position it has reached; segments come
// out as soon as they are final, and settled() says up to where the output
// is known, so that audio can be written with a bounded delay.
class SegmentPostprocessor {
 public:
  using Emit = std::function<void(const SampleSpan &)>;
  SegmentPostprocessor(int rate, const PostprocessOptions &opts, Emit emit);
  // Voice in s: in order, not before earlier voice; voice touching the
  // previous voice continues it.
  void push(const SampleSpan &s);
  // The input has reached pos with no voice since the last push.
  void advance(int64_t pos);
  // The end of the input, total_samples long: emits what is left.
  void finish(int64_t total_samples);

  // Output before this position is final: the segments emitted, and voice
  // from in_progress_start() (when it is not negative) up to here.
  int64_t settled() const;
  int64_t in_progress_start() const;

 private:
  void settle();
  void close(SampleSpan s);  // a bridged segment, to be dropped or padded
  void resolve_kept(int64_t next_start, int64_t *padded_next_start);

  double min_silence_, min_speech_, pad_;  // in samples
  Emit emit_;
  int64_t pos_ = 0;          // how far the input has been seen
  int64_t emitted_end_ = 0;  // end of the last emitted segment
  bool have_open_ = false;   // a segment being bridged
  SampleSpan open_;
  bool open_certain_ = false;  // longer than min-speech: it will be kept
  int64_t open_start_ = 0;     // its padded start, once certain
  bool have_kept_ = false;     // kept, start padded, end waiting for the next one
  SampleSpan kept_;
};

// The same on a whole list.
std::vector<SampleSpan> postprocess_segments(const std::vector<SampleSpan> &segments,
                                             int64_t total_samples, int rate,
                                             const PostprocessOptions &opts);

// Runs of voice in per-block decisions (blocks of block_samples from sample
// 0, the last one possibly shorter, total_samples in all).
std::vector<SampleSpan> segments_from_decisions(const std::vector<int> &decisions,
                                                int block_samples, int64_t total_samples);

// Removes the voice the detector reports only because it is warming up: its
// warm-up frames and the hangover that follows them, up to the first later
// frame that is either silent or above the threshold. Frames are given in
// order as decided, and each block's decision after its frames.
class WarmupSuppressor {
 public:
  void frame(bool warmup, bool decision, bool above_threshold);
  // frame() as a callback for velmora_vad_set_frame_callback, with the
  // suppressor as ctx.
  static void on_frame(void *ctx, const VelmoraVadFrame *f);
  int block(int decision) const { return in_warmup_ ? 0 : decision; }
  bool in_warmup() const { return in_warmup_; }

 private:
  bool in_warmup_ = true;
};

// Whether a run has a warm-up to suppress: only where the detector decides
// frames, not in the bypass (attenuation 0) and not while a decision is
// forced.
bool warmup_applies(int attenuation_db, bool forced);

}  // namespace vtool

#endif  // VELMORA_TOOL_POSTPROCESS_H
