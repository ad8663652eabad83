// The automatic settings on a decider: the levels measured by its meter, the
// rule's choice with the caller's offsets under the explicit settings, and
// on a stream when to choose again.
#include <math.h>

#include "auto_rule.h"
#include "decider_internal.h"

namespace velmora {
namespace {

constexpr double kNoisePercentile = 0.05;
constexpr double kSpeechPercentile = 0.95;
// On a stream: the levels of the last few seconds, a first choice once this
// many frames are in (within the warm-up, before its hangover starts), then
// a new one every few frames. The attenuation changes only by a step of at
// least kAttenuationStepDb, so that it does not wander with the noise.
constexpr double kWindowSeconds = 4.0;
constexpr int64_t kFirstChoiceFrames = 16;
constexpr int64_t kChoiceEveryFrames = 8;
constexpr int kAttenuationStepDb = 2;

constexpr int kAttenuationMaxDb = 96;

double clamp(double x, double lo, double hi) { return x < lo ? lo : x > hi ? hi : x; }

}  // namespace

int stream_window_frames(const VelmoraVadDecider &d) {
  const double frame_s = static_cast<double>(velmora_vad_frame_samples(&d.vad)) / d.rate;
  const long w = lround(kWindowSeconds / frame_s);
  return w > LevelTracker::kMaxWindow ? LevelTracker::kMaxWindow : static_cast<int>(w);
}

void choose_auto(VelmoraVadDecider &d, bool first) {
  AutoRuleInput in;
  in.noise_db = d.levels.percentile(kNoisePercentile);
  in.speech_db = d.levels.percentile(kSpeechPercentile);
  in.frames = d.levels.count();
  in.rate_hz = d.rate;
  in.frame_samples = velmora_vad_frame_samples(&d.vad);
  const AutoRuleOutput out = choose_auto_settings(in);
  d.report.frames = in.frames;
  d.report.noise_db = in.noise_db;
  d.report.speech_db = in.speech_db;
  d.report.separated = out.separated ? 1 : 0;
  ++d.report.choices;
  d.frames_since_choice = 0;

  if (!d.attenuation.set) {
    const int att = static_cast<int>(clamp(out.attenuation_db + d.attenuation_offset,
                                           VELMORA_VAD_AUTO_REFERENCE_ATTENUATION_DB,
                                           kAttenuationMaxDb));
    const int now = velmora_vad_attenuation(&d.vad);
    if (first || att - now >= kAttenuationStepDb || now - att >= kAttenuationStepDb) {
      velmora_vad_set_attenuation(&d.vad, att);
    }
  }
  if (!d.threshold.set) {
    velmora_vad_set_threshold(&d.vad, clamp(out.threshold_db + d.threshold_offset,
                                            VELMORA_VAD_THRESHOLD_MIN_DB,
                                            VELMORA_VAD_THRESHOLD_MAX_DB));
  }
  if (!d.hangover.set) {
    const double frame_ms = 1000.0 * in.frame_samples / d.rate;
    const double frames = out.hangover_frames + static_cast<double>(lround(d.hangover_offset_ms /
                                                                           frame_ms));
    velmora_vad_set_hangover(&d.vad,
                             static_cast<int>(clamp(frames, 0, VELMORA_VAD_HANGOVER_MAX_FRAMES)));
  }
  if (!d.rules_set && (first || d.offline)) {
    d.min_speech_ms = out.min_speech_ms;
    d.min_silence_ms = out.min_silence_ms;
    d.pad_ms = out.pad_ms;
    d.segments.set_rules(d.rate, d.min_speech_ms, d.min_silence_ms, d.pad_ms);
  }
}

void track_auto(VelmoraVadDecider &d) {
  if (d.report.choices == 0 ? d.levels.count() >= kFirstChoiceFrames
                            : d.frames_since_choice >= kChoiceEveryFrames) {
    choose_auto(d, d.report.choices == 0);
  }
}

void meter_frame(void *ctx, const VelmoraVadFrame *f) {
  VelmoraVadDecider &d = *static_cast<VelmoraVadDecider *>(ctx);
  d.levels.add(f->level_db);
  ++d.frames_since_choice;
}

}  // namespace velmora
