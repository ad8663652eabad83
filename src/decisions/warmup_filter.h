// Removal of the voice the detector reports only because it is warming up:
// its warm-up frames and the hangover that follows them, up to the first
// later frame that is either silent or above the threshold.
#ifndef VELMORA_DECISIONS_WARMUP_FILTER_H
#define VELMORA_DECISIONS_WARMUP_FILTER_H

#include "detector_internal.h"

namespace velmora {

class WarmupFilter {
 public:
  void start() { in_warmup_ = true; }
  // Each decided frame, in order.
  void frame(const FrameTap &f) {
    // Frames after the warm-up that are voice without being above the
    // threshold (voice with hangover frames spent) are the warm-up's
    // hangover.
    if (in_warmup_ && !f.warmup && (f.decision == 0 || f.hangover == 0)) {
      in_warmup_ = false;
    }
  }
  // A block's decision, after its frames.
  int block(int decision) const { return in_warmup_ ? 0 : decision; }

 private:
  bool in_warmup_;
};

}  // namespace velmora

#endif  // VELMORA_DECISIONS_WARMUP_FILTER_H
