/*
 * Adapts the callback-driven segmenter to spans and vectors, so that tests can compare whole
 * lists. Each emitted pair goes through a static function back to its object and on to the
 * std::function held there. The list form pushes the spans in order, then finishes with the total
 * before it returns what was collected.
 */
#include "segmenter_support.h"

#include <algorithm>

namespace tooltest {

Segments::Segments(int rate, const SegmentRules &rules, Emit emit) : emit_(std::move(emit)) {
  // min_speech goes before min_silence here, the reverse of SegmentRules. The callback is tied to
  // this address, so a copied object would still emit through the first one.
  seg_.start(rate, rules.min_speech_ms, rules.min_silence_ms, rules.pad_ms, &Segments::emitted,
             this);
  seg_.set_max_speech(rate, rules.max_speech_ms);
}

void Segments::emitted(void *ctx, int64_t start, int64_t end) {
  static_cast<Segments *>(ctx)->emit_(vtool::SampleSpan{start, end});
}

std::vector<vtool::SampleSpan> postprocess_segments(const std::vector<vtool::SampleSpan> &segments,
                                                    int64_t total_samples, int rate,
                                                    const SegmentRules &rules) {
  std::vector<vtool::SampleSpan> out;
  Segments p(rate, rules, [&out](const vtool::SampleSpan &s) { out.push_back(s); });
  for (const vtool::SampleSpan &s : segments) p.push(s);
  p.finish(total_samples);
  return out;
}

std::vector<vtool::SampleSpan> segments_from_decisions(const std::vector<int> &decisions,
                                                       int block_samples, int64_t total_samples) {
  std::vector<vtool::SampleSpan> out;
  for (std::size_t b = 0; b < decisions.size(); ++b) {
    const int64_t start = static_cast<int64_t>(b) * block_samples;
    if (start >= total_samples) break;
    const int64_t end = std::min(total_samples, start + block_samples);
    if (!decisions[b]) continue;
    // Only a voiced block that touches the last run extends it.
    if (!out.empty() && out.back().end == start) {
      out.back().end = end;
    } else {
      out.push_back({start, end});
    }
  }
  return out;
}

}  // namespace tooltest
