// The rule, fitted on the generated test set (scripts/make-testset.sh) and
// explained by how the detector decides: the background level it compares
// frames with is held within a small range (about -60 to -54 dB re full
// scale after attenuation and filter). An attenuation that puts the noise
// floor about 1 dB below that range keeps the background at its lower
// bound between words, and a threshold of +1 dB then calls voice what rises
// about 2 dB above the noise; speech lifts the background by at most the
// width of the range. A hangover near 190 ms bridges the gaps between words.
// The speech level is reported, and checked for separation from the noise.
#include "auto_settings.h"

#include <algorithm>
#include <cmath>

#include "velmora/vad.h"

namespace vtool {
namespace {

constexpr double kBinDb = 0.1;
constexpr double kLowestDb = -200.0;
constexpr double kHighestDb = 20.0;
constexpr double kNoisePercentile = 0.05;
constexpr double kSpeechPercentile = 0.95;
// The noise floor measured at the reference attenuation plus this is the
// attenuation: at it the noise lies near -61 dB, under the background range.
constexpr double kNoiseToAttenuationDb = 62.0;
constexpr int kThresholdDb = 1;
constexpr double kHangoverMs = 190.0;
// Below this spread between speech and noise levels there is no clear speech.
constexpr double kMinSeparationDb = 6.0;

}  // namespace

LevelHistogram::LevelHistogram()
    : bins_(static_cast<std::size_t>((kHighestDb - kLowestDb) / kBinDb) + 1, 0) {}

void LevelHistogram::add(double level_db) {
  if (std::isnan(level_db)) return;
  const double x = std::clamp(level_db, kLowestDb, kHighestDb);
  ++bins_[static_cast<std::size_t>(std::floor((x - kLowestDb) / kBinDb))];
  ++count_;
}

double LevelHistogram::percentile(double q) const {
  if (count_ == 0) return kLowestDb;
  const auto rank = static_cast<int64_t>(std::floor(q * static_cast<double>(count_ - 1)));
  int64_t seen = 0;
  for (std::size_t i = 0; i < bins_.size(); ++i) {
    seen += bins_[i];
    if (seen > rank) return kLowestDb + static_cast<double>(i) * kBinDb;
  }
  return kHighestDb;
}

AutoSettings choose_auto_settings(const LevelHistogram &levels, int rate) {
  AutoSettings a;
  a.frames = levels.count();
  a.noise_db = levels.percentile(kNoisePercentile);
  a.speech_db = levels.percentile(kSpeechPercentile);
  a.separated = a.speech_db - a.noise_db >= kMinSeparationDb;
  const double att = std::round(a.noise_db + kNoiseToAttenuationDb);
  a.setting.attenuation =
      static_cast<int>(std::clamp(att, static_cast<double>(kAutoReferenceAttenuation),
                                  static_cast<double>(kAttenuationMaxDb)));
  a.setting.threshold = kThresholdDb;
  const double frame_ms = 1000.0 * velmora_vad_rate_frame_samples(rate) / rate;
  a.setting.hangover = static_cast<int>(std::lround(kHangoverMs / frame_ms));
  return a;
}

AutoSettings auto_settings_for(const TuneInput &input, int64_t max_samples) {
  const VadPtr vad = new_detector(input, kAutoReferenceAttenuation);
  LevelHistogram levels;
  velmora_vad_set_frame_callback(
      vad.get(),
      [](void *ctx, const VelmoraVadFrame *f) {
        static_cast<LevelHistogram *>(ctx)->add(f->level_db);
      },
      &levels);
  const int64_t total = feed_detectors(input, {vad.get()}, max_samples);
  AutoSettings a = choose_auto_settings(levels, input.rate);
  a.seconds = static_cast<double>(total) / input.rate;
  return a;
}

}  // namespace vtool
