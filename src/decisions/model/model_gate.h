// How the speech probability and the level detector decide together: the
// model's gate opens on a frame whose probability reaches the speech
// threshold and closes once the probability has stayed under the threshold
// less kHysteresis (silero-vad's neg_threshold) for more than kHoldFrames
// frames; between the two lines it keeps its state. A frame is voice when
// the level detector calls it voice and the gate is open: the model only
// takes voice away, from sound loud enough for the level gate that is not
// speech (music, steady and impulsive noise).
#ifndef VELMORA_DECISIONS_MODEL_MODEL_GATE_H
#define VELMORA_DECISIONS_MODEL_MODEL_GATE_H

#include <stdint.h>

namespace velmora {
namespace speech {

inline constexpr int32_t kProbabilityOne = 32768;              // Q15
inline constexpr int32_t kHysteresis = kProbabilityOne * 15 / 100;  // 0.15
inline constexpr int32_t kHoldFrames = 8;                       // about 0.25 s

class ModelGate {
 public:
  void start() {
    open_ = false;
    hold_ = 0;
  }

  // The frame's decision from the level detector's (level) and the model's
  // probability p against the threshold `on` (both Q15).
  int32_t decide(int32_t level, int32_t p, int32_t on) {
    const int32_t off = on > kHysteresis ? on - kHysteresis : 0;
    if (p >= on) {
      open_ = true;
      hold_ = kHoldFrames;
    } else if (p < off) {
      if (hold_ > 0) {
        --hold_;
      } else {
        open_ = false;
      }
    }
    return level != 0 && open_ ? 1 : 0;
  }

 private:
  bool open_ = false;
  int32_t hold_ = 0;
};

}  // namespace speech
}  // namespace velmora

#endif  // VELMORA_DECISIONS_MODEL_MODEL_GATE_H
