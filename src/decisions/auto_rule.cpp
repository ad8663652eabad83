// The rule, fitted on the generated test set (scripts/measure/make-testset.sh,
// variant 0; checked on variants 1 and 2, with both of its label
// conventions) and explained by how the detector decides: the background
// level it compares frames with is held within a small range (about -60 to
// -54 dB re full scale after attenuation and filter).
//
//   attenuation = noise + 64 dB (1 to 96): the noise lies about 3 dB under
//                 the background range, so that the background rests at its
//                 lower bound between words;
//   threshold   = +1 dB, or -1 dB when the noise is below what the lowest
//                 attenuation lets the detector see (the attenuation is
//                 clamped to the reference): then the measured "noise" is
//                 the frame level's own floor, speech is what rises from it,
//                 and a lower threshold catches its quiet ends;
//   hangover    = 10 ms per dB that the speech level lies under 30 dB above
//                 the noise, from 96 ms to 288 ms: in noise the ends of words
//                 sink into it and need bridging, in clean input a long
//                 hangover only adds false alarms after each word; the floor
//                 of 96 ms keeps the soft ends of real speech;
//   min silence = 200 ms: the short pauses between words and phrases stay
//                 inside their segment.
//
// The speech level is checked for separation from the noise.
#include "auto_rule.h"

#include "rounding.h"

#include "velmora/decisions.h"

namespace velmora {
namespace {

constexpr double kNoiseToAttenuationDb = 64.0;
constexpr double kAttenuationMaxDb = VELMORA_VAD_AUTO_ATTENUATION_MAX_DB;
constexpr double kThresholdDb = 1.0;
constexpr double kFloorThresholdDb = -1.0;
// Hangover in milliseconds: kHangoverMsPerDb for each dB of speech-to-noise
// distance under kHangoverDistanceDb, within the bounds.
constexpr double kHangoverDistanceDb = 30.0;
constexpr double kHangoverMsPerDb = 10.0;
constexpr double kHangoverMinMs = 96.0;
constexpr double kHangoverMaxMs = 288.0;
constexpr double kMinSilenceMs = 200.0;
// Below this spread between speech and noise levels there is no clear speech.
constexpr double kMinSeparationDb = 6.0;

double clamp(double x, double lo, double hi) { return x < lo ? lo : x > hi ? hi : x; }

}  // namespace

AutoRuleOutput choose_auto_settings(const AutoRuleInput &in) {
  AutoRuleOutput out;
  const double distance = in.speech_db - in.noise_db;
  out.separated = distance >= kMinSeparationDb;
  const double att = round_of(in.noise_db + kNoiseToAttenuationDb);
  const double lowest = VELMORA_VAD_AUTO_REFERENCE_ATTENUATION_DB;
  out.attenuation_db = static_cast<int>(clamp(att, lowest, kAttenuationMaxDb));
  out.threshold_db = att <= lowest ? kFloorThresholdDb : kThresholdDb;
  const double hangover_ms =
      clamp(kHangoverMsPerDb * (kHangoverDistanceDb - distance), kHangoverMinMs, kHangoverMaxMs);
  const double frame_ms = 1000.0 * in.frame_samples / in.rate_hz;
  out.hangover_frames = static_cast<int>(round_of(hangover_ms / frame_ms));
  out.min_speech_ms = 0;
  out.min_silence_ms = kMinSilenceMs;
  out.pad_ms = 0;
  return out;
}

}  // namespace velmora
