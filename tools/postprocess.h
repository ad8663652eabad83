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

// The three steps in silero-vad's order: bridging, dropping, padding.
// Segments go in as the detector closes them and come out once final (each
// one after the next has been decided, or at the end).
class SegmentPostprocessor {
 public:
  using Emit = std::function<void(const SampleSpan &)>;
  SegmentPostprocessor(int rate, const PostprocessOptions &opts, Emit emit);
  // The next segment: in order, after the previous one ends.
  void push(const SampleSpan &s);
  // The end of the input, total_samples long: emits what is left.
  void finish(int64_t total_samples);

 private:
  void close(SampleSpan s);  // a bridged segment, to be dropped or padded

  double min_silence_, min_speech_, pad_;  // in samples
  Emit emit_;
  bool have_open_ = false, have_kept_ = false;
  SampleSpan open_;  // being bridged
  SampleSpan kept_;  // kept, start padded, end waiting for the next one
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
  int block(int decision) const { return in_warmup_ ? 0 : decision; }
  bool in_warmup() const { return in_warmup_; }

 private:
  bool in_warmup_ = true;
};

}  // namespace vtool

#endif  // VELMORA_TOOL_POSTPROCESS_H
