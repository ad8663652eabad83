// The aggressiveness presets: each mode's margins over the automatic choice,
// in one table, and the offsets the choice adds (the caller's plus the
// mode's).
#include "decider_internal.h"

namespace velmora {
namespace {

// Mode 0 (least aggressive) to 3 (most): a threshold higher and a hangover
// shorter, mode by mode, so that at one attenuation each mode's voice is
// part of the one's below it. Mode 1 is the automatic choice itself.
constexpr VelmoraVadModeMargins kModeMargins[] = {
    {0, -1.0, 96.0},
    {0, 0.0, 0.0},
    {0, 2.0, -32.0},
    {0, 4.0, -64.0},
};
static_assert(sizeof kModeMargins / sizeof kModeMargins[0] ==
              VELMORA_VAD_MODE_MAX - VELMORA_VAD_MODE_MIN + 1);

double clamp(double x, double limit) { return x < -limit ? -limit : x > limit ? limit : x; }

}  // namespace

void apply_auto_offsets(VelmoraVadDecider &d) {
  VelmoraVadModeMargins m{0, 0.0, 0.0};
  if (d.mode != VELMORA_VAD_MODE_NONE) m = kModeMargins[d.mode - VELMORA_VAD_MODE_MIN];
  const AutoOffsets &c = d.caller_offsets;
  d.attenuation_offset = static_cast<int32_t>(
      clamp(c.attenuation_db + m.attenuation_db, VELMORA_VAD_AUTO_ATTENUATION_OFFSET_MAX_DB));
  d.threshold_offset =
      clamp(c.threshold_db + m.threshold_db, VELMORA_VAD_AUTO_THRESHOLD_OFFSET_MAX_DB);
  d.hangover_offset_ms =
      clamp(c.hangover_ms + m.hangover_ms, VELMORA_VAD_AUTO_HANGOVER_OFFSET_MAX_MS);
}

}  // namespace velmora

extern "C" {

int velmora_vad_mode_margins(int mode, VelmoraVadModeMargins *out) {
  if (mode < VELMORA_VAD_MODE_MIN || mode > VELMORA_VAD_MODE_MAX || out == nullptr) {
    return VELMORA_VAD_DECIDER_EINVAL;
  }
  *out = velmora::kModeMargins[mode - VELMORA_VAD_MODE_MIN];
  return 0;
}

}  // extern "C"
