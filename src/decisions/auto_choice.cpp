// The automatic settings on a decider: the levels measured by its meter, the
// rule's choice with the caller's offsets under the explicit settings, and
// on a stream when to choose again.
#include "auto_rule.h"
#include "decider_internal.h"
#include "rounding.h"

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
// A step of the background: the last kRecentSeconds within kSteadySpreadDb
// (5th to 95th percentile) and at least kStepDb above the window's floor.
constexpr double kRecentSeconds = 1.0;
constexpr double kSteadySpreadDb = 6.0;
constexpr double kStepDb = 6.0;

constexpr int kAttenuationMaxDb = 96;
// The lowest background the detector tracks (its tracker input's floor).
constexpr double kBackgroundFloor = 0.001;

double clamp(double x, double lo, double hi) { return x < lo ? lo : x > hi ? hi : x; }

// The background the detector tracks, moved with a change of attenuation
// from gain_before: what it tracked was the level at the old gain, and the
// frames from here come at the new one. Without this a large step (the
// background following a change of noise) leaves the background seconds away
// from the noise, so that everything (or nothing) is voice until it
// catches up. Held within the tracker's own bounds.
void carry_background(VelmoraVad &vad, int32_t gain_before) {
  EngineFields &f = vad.f;
  double e = f.mean_e * static_cast<double>(f.gain_reducer) / static_cast<double>(gain_before);
  if (e < kBackgroundFloor) e = kBackgroundFloor;
  if (e > f.update_ceiling) e = f.update_ceiling;
  f.mean_e = e;
}

}  // namespace

int frames_in(const VelmoraVadDecider &d, double seconds) {
  const double frame_s = static_cast<double>(velmora_vad_frame_samples(&d.vad)) / d.rate;
  const double w = round_of(seconds / frame_s);
  return w > LevelTracker::kMaxWindow ? LevelTracker::kMaxWindow : static_cast<int>(w);
}

int stream_window_frames(const VelmoraVadDecider &d) { return frames_in(d, kWindowSeconds); }

int recent_window_frames(const VelmoraVadDecider &d) { return frames_in(d, kRecentSeconds); }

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
    const int att =
        static_cast<int>(clamp(out.attenuation_db + d.attenuation_offset,
                               VELMORA_VAD_AUTO_REFERENCE_ATTENUATION_DB, kAttenuationMaxDb));
    const int now = velmora_vad_attenuation(&d.vad);
    if (first || att - now >= kAttenuationStepDb || now - att >= kAttenuationStepDb) {
      const int32_t gain_before = d.vad.f.gain_reducer;
      velmora_vad_set_attenuation(&d.vad, att);
      if (!first && gain_before > 0) carry_background(d.vad, gain_before);
    }
  }
  if (!d.threshold.set) {
    velmora_vad_set_threshold(
        &d.vad, clamp(out.threshold_db + d.threshold_offset, VELMORA_VAD_THRESHOLD_MIN_DB,
                      VELMORA_VAD_THRESHOLD_MAX_DB));
  }
  if (!d.hangover.set) {
    const double frame_ms = 1000.0 * in.frame_samples / d.rate;
    const double frames = out.hangover_frames + round_of(d.hangover_offset_ms / frame_ms);
    const int hangover = static_cast<int>(clamp(frames, 0, VELMORA_VAD_HANGOVER_MAX_FRAMES));
    // A longer hangover set while the detector reports silence would report
    // voice again for the difference (its count of hangover frames spent is
    // below the new length): on a stream it waits for the next voice.
    if (first || d.latest != 0 || hangover <= velmora_vad_hangover(&d.vad)) {
      velmora_vad_set_hangover(&d.vad, hangover);
    }
  }
  if (!d.rules_set && (first || d.offline)) {
    d.min_speech_ms = out.min_speech_ms;
    d.min_silence_ms = out.min_silence_ms;
    d.pad_ms = out.pad_ms;
    d.segments.set_rules(d.rate, d.min_speech_ms, d.min_silence_ms, d.pad_ms);
  }
}

// A step up of the background: the last second steady (no speech in it)
// and well above the window's noise floor. The window then starts again from
// the last second, so that the choice follows in about a second instead of
// once the old level has left the whole window. (A step down needs nothing:
// the lower levels reach the window's 5th percentile within a fraction of
// a second.)
bool background_stepped_up(const VelmoraVadDecider &d) {
  if (d.recent.count() < recent_window_frames(d)) return false;
  const double low = d.recent.percentile(kNoisePercentile);
  return d.recent.percentile(kSpeechPercentile) - low < kSteadySpreadDb &&
         low - d.levels.percentile(kNoisePercentile) >= kStepDb;
}

void track_auto(VelmoraVadDecider &d) {
  if (d.report.choices > 0 && d.frames_since_choice >= kChoiceEveryFrames &&
      background_stepped_up(d)) {
    d.levels.restart_from(d.recent, stream_window_frames(d));
    choose_auto(d, false);
    return;
  }
  if (d.report.choices == 0) {
    if (d.levels.count() >= kFirstChoiceFrames) choose_auto(d, true);
  } else if (d.frames_since_choice >= kChoiceEveryFrames &&
             (!d.offline || d.levels.count() >= stream_window_frames(d))) {
    // After an offline choice, tracking starts once the window is full.
    choose_auto(d, false);
  }
}

void meter_frame(void *ctx, const VelmoraVadFrame *f) {
  VelmoraVadDecider &d = *static_cast<VelmoraVadDecider *>(ctx);
  d.levels.add(f->level_db);
  d.recent.add(f->level_db);
  ++d.frames_since_choice;
}

}  // namespace velmora
