// The detector settings velmora-vad accepts and the settings search covers:
// the tool's option limits, which the search's full range and its offsets
// are held to.
#ifndef VELMORA_ANALYSIS_SETTING_LIMITS_H
#define VELMORA_ANALYSIS_SETTING_LIMITS_H

#include "velmora/decisions.h"
#include "velmora/vad.h"

namespace vtool {

inline constexpr double kThresholdMinDb = -100.0;
inline constexpr double kThresholdMaxDb = 100.0;
inline constexpr int kHangoverMaxFrames = VELMORA_VAD_HANGOVER_MAX_FRAMES;
// The highest attenuation the automatic settings choose, so that tune's
// search covers what --auto may choose.
inline constexpr int kAttenuationMaxDb = VELMORA_VAD_AUTO_ATTENUATION_MAX_DB;

}  // namespace vtool

#endif  // VELMORA_ANALYSIS_SETTING_LIMITS_H
