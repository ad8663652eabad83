// The rule, fitted on the generated test set (scripts/measure/make-testset.sh,
// variant 0; checked on variants 1 and 2, with both of its label
// conventions) and explained by how the detector decides: the background
// level it compares frames with is held within a small range (about -60 to
// -54 dB re full scale after attenuation and filter).
//
//   attenuation = noise + 64 dB (1 to 96): the noise lies about 3 dB under
//                 the background range, so that the background rests at its
//                 lower bound between words;
//   threshold   = +1 dB; where the attenuation is held at its lowest (the
//                 noise is below what the lowest attenuation brings to the
//                 background's bound), the threshold takes over the
//                 attenuation's part, noise + 64 dB to whole dB, down to
//                 -1 dB: the noise then lies the same 4 dB (+-0.5) under
//                 the threshold as above, so that the choice changes by
//                 1 dB steps with the level, without a jump where the
//                 attenuation reaches its floor; under it, speech is what
//                 rises from the frame level's own floor and the lower
//                 threshold catches its quiet ends;
//   hangover    = 10 ms per dB that the speech level lies under 31 dB above
//                 the noise, from 96 ms to 288 ms: in noise the ends of words
//                 sink into it and need bridging, in clean input a long
//                 hangover only adds false alarms after each word; the floor
//                 of 96 ms keeps the soft ends of real speech (31 dB since
//                 a stream's levels come from the deciding detector, whose
//                 filter input does not saturate on loud speech as the
//                 reference attenuation's does: its speech levels lie up to
//                 2 dB higher);
//   min silence = 200 ms: the short pauses between words and phrases stay
//                 inside their segment.
//
// Then the caller's offsets, each setting held within its limits, and on a
// stream the changes against the settings in force: the attenuation moves
// only by a step of at least 2 dB, so that it does not wander with the
// noise, and a longer hangover waits for voice.
//
// The speech level is checked for separation from the noise, and the noise
// for lying above the frame level's floor (10 log10(1e-4 / (N + 1)) dB, the
// level of a frame with no energy): within 1 dB of it, the input is too
// quiet to measure.
#include "auto_rule.h"

#include <math.h>

#include "rounding.h"

#include "velmora/decisions.h"

namespace velmora {
namespace {

constexpr double kNoiseToAttenuationDb = 64.0;
constexpr double kAttenuationMinDb = VELMORA_VAD_AUTO_REFERENCE_ATTENUATION_DB;
constexpr double kAttenuationMaxDb = VELMORA_VAD_AUTO_ATTENUATION_MAX_DB;
constexpr double kThresholdDb = 1.0;
constexpr double kFloorThresholdDb = -1.0;
constexpr int kAttenuationStepDb = 2;
// Hangover in milliseconds: kHangoverMsPerDb for each dB of speech-to-noise
// distance under kHangoverDistanceDb, within the bounds.
constexpr double kHangoverDistanceDb = 31.0;
constexpr double kHangoverMsPerDb = 10.0;
constexpr double kHangoverMinMs = 96.0;
constexpr double kHangoverMaxMs = 288.0;
constexpr double kMinSilenceMs = 200.0;
// Below this spread between speech and noise levels there is no clear speech.
constexpr double kMinSeparationDb = 6.0;
// The frame level's floor: the energy floor the level adds (full-scale
// units), and how close to it a noise level is too quiet to measure.
constexpr double kEnergyFloor = 1e-4;
constexpr double kQuietMarginDb = 1.0;

double clamp(double x, double lo, double hi) { return x < lo ? lo : x > hi ? hi : x; }

}  // namespace

AutoRuleOutput choose_auto_settings(const AutoRuleInput &in) {
  AutoRuleOutput out;
  const double distance = in.speech_db - in.noise_db;
  out.separated = distance >= kMinSeparationDb;
  const double floor_db = 10.0 * log10(kEnergyFloor / (in.frame_samples + 1));
  out.too_quiet = in.noise_db < floor_db + kQuietMarginDb;

  // The rule's own choice.
  const double att = round_of(in.noise_db + kNoiseToAttenuationDb);
  const double threshold = att > kAttenuationMinDb
                               ? kThresholdDb
                               : clamp(att - kAttenuationMinDb + kThresholdDb, kFloorThresholdDb,
                                       kThresholdDb);
  const double hangover_ms =
      clamp(kHangoverMsPerDb * (kHangoverDistanceDb - distance), kHangoverMinMs, kHangoverMaxMs);
  const double frame_ms = 1000.0 * in.frame_samples / in.rate_hz;

  // The offsets, within the limits.
  const int attenuation = static_cast<int>(
      clamp(clamp(att, kAttenuationMinDb, kAttenuationMaxDb) + in.attenuation_offset_db,
            kAttenuationMinDb, kAttenuationMaxDb));
  out.threshold_db = clamp(threshold + in.threshold_offset_db, VELMORA_VAD_THRESHOLD_MIN_DB,
                           VELMORA_VAD_THRESHOLD_MAX_DB);
  const int hangover = static_cast<int>(
      clamp(round_of(hangover_ms / frame_ms) + round_of(in.hangover_offset_ms / frame_ms), 0,
            VELMORA_VAD_HANGOVER_MAX_FRAMES));

  // Against the settings in force. A longer hangover set while the detector
  // reports silence would report voice again for the difference (its count
  // of hangover frames spent is below the new length): on a stream it waits
  // for the next voice.
  const int step = attenuation - in.attenuation_db;
  out.attenuation_db = in.first || step >= kAttenuationStepDb || -step >= kAttenuationStepDb
                           ? attenuation
                           : in.attenuation_db;
  out.hangover_frames = in.first || in.voice || hangover <= in.hangover_frames
                            ? hangover
                            : in.hangover_frames;
  out.min_speech_ms = 0;
  out.min_silence_ms = kMinSilenceMs;
  out.pad_ms = 0;
  return out;
}

}  // namespace velmora
