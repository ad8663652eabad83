// What the decisions layer reaches in a detector beyond the public API
// (velmora/vad.h): a light per-frame tap in integers, the gain of the
// attenuation in force, and the background moved with a change of
// attenuation. Internal: not exported from the libraries.
#ifndef VELMORA_VAD_DETECTOR_INTERNAL_H
#define VELMORA_VAD_DETECTOR_INTERNAL_H

#include <stdint.h>

#include "velmora/vad.h"

namespace velmora {

// One decided frame, as the tap sees it: what the detector has in integers,
// with no statistics computed for it.
struct FrameTap {
  int64_t energy;    // the frame's energy: the sum of the squares of the filtered samples
  int32_t decision;  // 1 voice, 0 silence
  int32_t hangover;  // hangover frames spent: 0 on a voice frame above the threshold
  bool warmup;       // reported as voice because the detector is warming up
  int64_t end_sample;  // one past the frame's last sample, as the frame record's
};
using FrameTapFn = void (*)(void *ctx, const FrameTap &frame);

// Calls fn(ctx, frame) for each frame the detector decides, before its frame
// callback (if any); fn must not call the detector. nullptr: none.
void set_frame_tap(VelmoraVad &vad, FrameTapFn fn, void *ctx);

// The Q15 gain of the attenuation in force (0 when it passes nothing).
int32_t attenuation_gain_q15(const VelmoraVad &vad);

// After the attenuation changed from a gain of gain_before (Q15, > 0): the
// background the detector tracks moved to the new gain, so that the frames
// from here, which come at the new gain, meet a background measured at it.
// Held within the tracker's own bounds.
void carry_background(VelmoraVad &vad, int32_t gain_before);

}  // namespace velmora

#endif  // VELMORA_VAD_DETECTOR_INTERNAL_H
