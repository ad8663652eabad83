// The decisions layer's calls on a detector (detector_internal.h).
#include "detector_internal.h"

#include "instance_state.h"

namespace velmora {
namespace {

// The lowest background the detector tracks (its tracker input's floor).
constexpr double kBackgroundFloor = 0.001;

}  // namespace

void set_frame_tap(VelmoraVad &vad, FrameTapFn fn, void *ctx) {
  vad.tap = fn;
  vad.tap_ctx = ctx;
}

int32_t attenuation_gain_q15(const VelmoraVad &vad) { return vad.f.gain_reducer; }

void carry_background(VelmoraVad &vad, int32_t gain_before) {
  EngineFields &f = vad.f;
  double e = f.mean_e * static_cast<double>(f.gain_reducer) / static_cast<double>(gain_before);
  if (e < kBackgroundFloor) e = kBackgroundFloor;
  if (e > f.update_ceiling) e = f.update_ceiling;
  f.mean_e = e;
}

}  // namespace velmora
