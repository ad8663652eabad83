/*
 * Joins voice blocks that follow each other without a gap into one segment; a gap or a non-voice
 * block closes it, and finish() must collect the last one.
 */
#include "segments.h"

namespace vtool {

std::optional<Segment> SegmentTracker::add(const BlockRecord &b) {
  if (b.decision) {
    voice_samples_ += b.length;
    if (open_ && open_->end == b.start) {
      open_->end = b.start + b.length;
      return std::nullopt;
    }
    std::optional<Segment> closed = finish();
    open_ = Segment{b.start, b.start + b.length};
    return closed;
  }
  return finish();
}

std::optional<Segment> SegmentTracker::finish() {
  std::optional<Segment> closed = open_;
  if (closed) ++count_;
  open_.reset();
  return closed;
}

}  // namespace vtool
