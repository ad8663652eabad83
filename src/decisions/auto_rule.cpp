// The rule, fitted on the generated test set (scripts/make-testset.sh) and
// explained by how the detector decides: the background level it compares
// frames with is held within a small range (about -60 to -54 dB re full
// scale after attenuation and filter). An attenuation that puts the noise
// floor about 1 dB below that range keeps the background at its lower
// bound between words, and a threshold of +1 dB then calls voice what rises
// about 2 dB above the noise; speech lifts the background by at most the
// width of the range. A hangover near 190 ms bridges the gaps between words.
// The speech level is checked for separation from the noise.
#include "auto_rule.h"

#include <math.h>

#include "velmora/decisions.h"

namespace velmora {
namespace {

// The noise floor measured at the reference attenuation plus this is the
// attenuation: at it the noise lies near -61 dB, under the background range.
constexpr double kNoiseToAttenuationDb = 62.0;
constexpr double kAttenuationMaxDb = 96.0;
constexpr double kThresholdDb = 1.0;
constexpr double kHangoverMs = 190.0;
// Below this spread between speech and noise levels there is no clear speech.
constexpr double kMinSeparationDb = 6.0;

double clamp(double x, double lo, double hi) { return x < lo ? lo : x > hi ? hi : x; }

}  // namespace

AutoRuleOutput choose_auto_settings(const AutoRuleInput &in) {
  AutoRuleOutput out;
  out.separated = in.speech_db - in.noise_db >= kMinSeparationDb;
  out.attenuation_db = static_cast<int>(
      clamp(round(in.noise_db + kNoiseToAttenuationDb),
            static_cast<double>(VELMORA_VAD_AUTO_REFERENCE_ATTENUATION_DB), kAttenuationMaxDb));
  out.threshold_db = kThresholdDb;
  const double frame_ms = 1000.0 * in.frame_samples / in.rate_hz;
  out.hangover_frames = static_cast<int>(lround(kHangoverMs / frame_ms));
  out.min_speech_ms = 0;
  out.min_silence_ms = 0;
  out.pad_ms = 0;
  return out;
}

}  // namespace velmora
