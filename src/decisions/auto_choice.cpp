// The automatic settings on a decider: the frame levels measured, the rule's
// choice (auto_rule.h) applied under the explicit settings, and on a stream
// when to choose again.
#include "auto_rule.h"
#include "decider_internal.h"
#include "detector_internal.h"
#include "rounding.h"

namespace velmora {
namespace {

// On a stream: the levels of the last few seconds, a first choice once this
// many frames are in (within the warm-up, before its hangover starts), then
// a new one every few frames.
constexpr double kWindowSeconds = 4.0;
constexpr int64_t kFirstChoiceFrames = 16;
constexpr int64_t kChoiceEveryFrames = 8;
// A step of the background: the last kRecentSeconds within kSteadySpreadDb
// (noise to speech percentile) and at least kStepDb above the window's floor.
constexpr double kRecentSeconds = 1.0;
constexpr double kSteadySpreadDb = 6.0;
constexpr double kStepDb = 6.0;

// A frame's level to the trackers, through the gain the frame came at.
void add_level(VelmoraVadDecider &d, ReferenceLevel &level, int32_t &gain, const VelmoraVad &vad,
               int64_t energy) {
  const int32_t g = attenuation_gain_q15(vad);
  if (g != gain) {
    gain = g;
    level.configure(velmora_vad_frame_samples(&vad), g, d.reference_gain);
  }
  if (!level.measurable()) return;
  const int bin = level.bin(energy);
  d.levels.add(bin);
  d.recent.add(bin);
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
  in.noise_db = d.levels.noise_db();
  in.speech_db = d.levels.speech_db();
  in.frames = d.levels.count();
  in.rate_hz = d.rate;
  in.frame_samples = velmora_vad_frame_samples(&d.vad);
  in.attenuation_offset_db = d.attenuation_offset;
  in.threshold_offset_db = d.threshold_offset;
  in.hangover_offset_ms = d.hangover_offset_ms;
  in.first = first;
  in.attenuation_db = velmora_vad_attenuation(&d.vad);
  in.hangover_frames = velmora_vad_hangover(&d.vad);
  in.voice = d.latest != 0;
  const AutoRuleOutput out = choose_auto_settings(in);
  d.report.frames = in.frames;
  d.report.noise_db = in.noise_db;
  d.report.speech_db = in.speech_db;
  d.report.separated = out.separated ? 1 : 0;
  d.report.too_quiet = out.too_quiet ? 1 : 0;
  ++d.report.choices;
  d.frames_since_choice = 0;

  if (!d.attenuation.set && out.attenuation_db != in.attenuation_db) {
    const int32_t gain_before = attenuation_gain_q15(d.vad);
    velmora_vad_set_attenuation(&d.vad, out.attenuation_db);
    if (!first && gain_before > 0) carry_background(d.vad, gain_before);
  }
  if (!d.threshold.set) velmora_vad_set_threshold(&d.vad, out.threshold_db);
  if (!d.hangover.set) velmora_vad_set_hangover(&d.vad, out.hangover_frames);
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
// the lower levels reach the window's noise percentile within a fraction of
// a second.)
bool background_stepped_up(const VelmoraVadDecider &d) {
  if (d.recent.count() < recent_window_frames(d)) return false;
  const double low = d.recent.noise_db();
  return d.recent.speech_db() - low < kSteadySpreadDb && low - d.levels.noise_db() >= kStepDb;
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

void meter_frame(void *ctx, const FrameTap &f) {
  VelmoraVadDecider &d = *static_cast<VelmoraVadDecider *>(ctx);
  add_level(d, d.meter_level, d.meter_gain, d.meter, f.energy);
}

void tracked_frame(VelmoraVadDecider &d, const FrameTap &f) {
  add_level(d, d.vad_level, d.vad_gain, d.vad, f.energy);
  ++d.frames_since_choice;
}

}  // namespace velmora
