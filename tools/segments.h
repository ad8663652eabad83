// Block decisions and voice segments as the run reports them (segments are
// made from the decisions by the library's segmenter, velmora/decisions.h).
#ifndef VELMORA_TOOL_SEGMENTS_H
#define VELMORA_TOOL_SEGMENTS_H

#include <stdint.h>

namespace vtool {

// The decision returned for one block.
struct BlockRecord {
  int64_t start = 0;  // first sample
  int64_t length = 0;
  int decision = 0;
};

// Samples [start, end).
struct SampleSpan {
  int64_t start = 0;
  int64_t end = 0;
  bool operator==(const SampleSpan &o) const { return start == o.start && end == o.end; }
};

struct Segment {
  int64_t start = 0;  // samples
  int64_t end = 0;    // one past the last sample
};

}  // namespace vtool

#endif  // VELMORA_TOOL_SEGMENTS_H
