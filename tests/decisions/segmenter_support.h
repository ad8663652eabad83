// The library's segmenter (src/decisions/segmenter.h, compiled into the
// tests) on spans and vectors, for checking segments against their
// definitions and the tool's output against the rules applied to its plain
// segments.
#ifndef VELMORA_DECISIONS_TEST_SEGMENTER_SUPPORT_H
#define VELMORA_DECISIONS_TEST_SEGMENTER_SUPPORT_H

#include <stdint.h>

#include <functional>
#include <vector>

#include "run/run_records.h"
#include "segmenter.h"

namespace tooltest {

// Milliseconds, in this order.
struct SegmentRules {
  double min_silence_ms = 0;
  double min_speech_ms = 0;
  double pad_ms = 0;
  double max_speech_ms = 0;  // 0: no limit
};

class Segments {
 public:
  using Emit = std::function<void(const vtool::SampleSpan &)>;
  Segments(int rate, const SegmentRules &rules, Emit emit);
  Segments(const Segments &) = delete;
  Segments &operator=(const Segments &) = delete;
  void push(const vtool::SampleSpan &s) { seg_.push(s.start, s.end); }
  void advance(int64_t pos) { seg_.advance(pos); }
  void finish(int64_t total) { seg_.finish(total); }
  int64_t settled() const { return seg_.settled(); }
  int64_t in_progress_start() const { return seg_.in_progress_start(); }

 private:
  static void emitted(void *ctx, int64_t start, int64_t end);
  velmora::Segmenter seg_;
  Emit emit_;
};

// The rules on a whole list.
std::vector<vtool::SampleSpan> postprocess_segments(const std::vector<vtool::SampleSpan> &segments,
                                                    int64_t total_samples, int rate,
                                                    const SegmentRules &rules);

// Runs of voice in per-block decisions (blocks of block_samples from sample
// 0, the last one possibly shorter, total_samples in all).
std::vector<vtool::SampleSpan> segments_from_decisions(const std::vector<int> &decisions,
                                                       int block_samples, int64_t total_samples);

}  // namespace tooltest

#endif  // VELMORA_DECISIONS_TEST_SEGMENTER_SUPPORT_H
