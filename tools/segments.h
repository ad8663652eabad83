// From block decisions to voice segments: runs of consecutive voice blocks,
// each closed by the first silent block after it or by the end of the input.
#ifndef VELMORA_TOOL_SEGMENTS_H
#define VELMORA_TOOL_SEGMENTS_H

#include <stdint.h>

#include <optional>

namespace vtool {

// The decision returned for one block.
struct BlockRecord {
  int64_t start = 0;  // first sample
  int64_t length = 0;
  int decision = 0;
};

struct Segment {
  int64_t start = 0;  // samples
  int64_t end = 0;    // one past the last sample
};

class SegmentTracker {
 public:
  // Takes the next block; returns the segment it closes, if any.
  std::optional<Segment> add(const BlockRecord &block);
  // The end of the input: closes an open segment at its last sample.
  std::optional<Segment> finish();

  int64_t voice_samples() const { return voice_samples_; }
  int64_t segment_count() const { return count_; }

 private:
  std::optional<Segment> open_;
  int64_t voice_samples_ = 0;
  int64_t count_ = 0;
};

}  // namespace vtool

#endif  // VELMORA_TOOL_SEGMENTS_H
