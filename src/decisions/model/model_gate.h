// How the speech probability and the level detector decide together: the
// model's gate opens on a frame whose probability reaches the speech
// threshold and closes on a frame whose probability falls under the
// threshold less kHysteresis (like silero-vad's neg_threshold, narrower);
// between the two lines it keeps its state. A frame is voice when the level
// detector calls it voice and the gate is open: the model only takes voice
// away, from sound loud enough for the level gate that is not speech
// (music, steady and impulsive noise). The level detector's hangover still
// bridges the pauses the gate lets through. (On the development sets a
// hangover of the gate's own, of 2 to 16 frames, and a hysteresis of 0.15
// or 0.3 each gave more false alarms at no gain in F1; docs/model.md.)
#ifndef VELMORA_DECISIONS_MODEL_MODEL_GATE_H
#define VELMORA_DECISIONS_MODEL_MODEL_GATE_H

#include <stdint.h>

namespace velmora {
namespace speech {

inline constexpr int32_t kProbabilityOne = 32768;                  // Q15
inline constexpr int32_t kHysteresis = kProbabilityOne * 5 / 100;  // 0.05

class ModelGate {
 public:
  void start() { open_ = false; }

  // The frame's decision from the level detector's (level) and the model's
  // probability p against the threshold `on` (both Q15).
  int32_t decide(int32_t level, int32_t p, int32_t on) {
    const int32_t off = on > kHysteresis ? on - kHysteresis : 0;
    if (p >= on) {
      open_ = true;
    } else if (p < off) {
      open_ = false;
    }
    return level != 0 && open_ ? 1 : 0;
  }

 private:
  bool open_ = false;
};

}  // namespace speech
}  // namespace velmora

#endif  // VELMORA_DECISIONS_MODEL_MODEL_GATE_H
