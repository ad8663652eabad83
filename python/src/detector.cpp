/*
 * Runs audio through one decider under a mutex and keeps the frame records it reports. process and
 * process_at hand their input to the private feed, during which the library calls record for the
 * frames it decides; frames and probability read what record stored. opts_ holds the settings
 * apart from the decider, so they can change while d_ is null and still reach new_decider when
 * process_at starts one. vad_ belongs to d_, so the two are replaced or cleared together.
 */
#include "detector.h"

#include <stdexcept>

namespace vpy {

using Lock = std::lock_guard<std::mutex>;

Detector::Detector() { start(velmora_vad_supported_rate(0)); }

void Detector::start(int rate_hz) {
  // The new decider is complete before a member changes, so an unsupported rate or a refused
  // option throws with d_ as it was. After such a failure process_at can be called again with
  // another rate.
  DeciderPtr fresh = new_decider(rate_hz, opts_);
  velmora_vad_decider_set_frame_callback(fresh.get(), &Detector::record, this);
  d_ = std::move(fresh);
  vad_ = velmora_vad_decider_detector(d_.get());
  frames_.clear();
  probability_ = -1;
}

void Detector::configure(std::optional<int> rate_hz, const Options &opts) {
  // Creating the decider and checking opts touch only fresh, so this runs before the lock, and
  // other threads wait just for the swap.
  DeciderPtr fresh;
  // Checked on a decider of the first rate when the rate is not known yet.
  fresh = new_decider(rate_hz.value_or(velmora_vad_supported_rate(0)), opts);
  velmora_vad_decider_set_frame_callback(fresh.get(), &Detector::record, this);
  Lock lock(mutex_);
  opts_ = opts;
  frames_.clear();
  probability_ = -1;
  if (rate_hz) {
    d_ = std::move(fresh);
    vad_ = velmora_vad_decider_detector(d_.get());
  } else {
    d_.reset();
    vad_ = nullptr;
  }
}

// Runs while process or process_at holds mutex_, so it must not lock: std::mutex is not recursive.
// Each frame overwrites probability_: after a call that decides three frames, frames_ has all
// three and probability_ the third's.
void Detector::record(void *ctx, const VelmoraVadFrame *frame) {
  auto *self = static_cast<Detector *>(ctx);
  self->frames_.push_back(*frame);
#ifdef VELMORA_VAD_PROBABILITY_ONE
  self->probability_ = velmora_vad_decider_frame(frame)->probability;
#endif
}

void Detector::need_rate() const {
  if (!d_) {
    throw std::logic_error(
        "this Vad has no sampling rate yet: give one (Vad(16000), or Vad(mode, "
        "sample_rate=16000)), or call is_speech(buf, sample_rate) first");
  }
}

// Needs mutex_ held and d_ set. frames_ is emptied first, so an earlier call's records do not show
// in frames() even when this input is refused.
bool Detector::feed(const PcmInput &in) {
  frames_.clear();
  const int r = feed_decider(d_.get(), in, 0, in.frames);
  if (r < 0) throw std::invalid_argument(velmora_vad_strerror(r));
  return r == 1;
}

bool Detector::process(const PcmInput &in) {
  Lock lock(mutex_);
  need_rate();
  return feed(in);
}

bool Detector::process_at(int rate_hz, const PcmInput &in) {
  Lock lock(mutex_);
  // Without a decider, this call fixes the rate: after a first call at 16000, one at 8000 throws
  // below before its audio is fed.
  if (!d_) start(rate_hz);
  const int rate = velmora_vad_rate(vad_);
  if (rate_hz != rate) {
    throw std::invalid_argument("sample_rate " + std::to_string(rate_hz) +
                                " Hz differs from this Vad's " + std::to_string(rate) + " Hz");
  }
  return feed(in);
}

void Detector::reset() {
  Lock lock(mutex_);
  frames_.clear();
  probability_ = -1;
  if (d_) velmora_vad_decider_reset(d_.get());
}

std::optional<int> Detector::rate() const {
  Lock lock(mutex_);
  if (!d_) return std::nullopt;
  return velmora_vad_rate(vad_);
}

int Detector::frame_samples() const {
  Lock lock(mutex_);
  need_rate();
  return velmora_vad_frame_samples(vad_);
}

int Detector::attenuation() const {
  Lock lock(mutex_);
  need_rate();
  return velmora_vad_attenuation(vad_);
}

double Detector::threshold_db() const {
  Lock lock(mutex_);
  need_rate();
  return velmora_vad_threshold(vad_);
}

int Detector::hangover() const {
  Lock lock(mutex_);
  need_rate();
  return velmora_vad_hangover(vad_);
}

std::string Detector::input_gain() const {
  Lock lock(mutex_);
  if (!d_) return opts_.input_gain.value_or("handle");
  return input_gain_name(vad_);
}

std::optional<int> Detector::mode() const {
  Lock lock(mutex_);
  if (!opts_[Key::kMode]) return std::nullopt;
  const int m = static_cast<int>(*opts_[Key::kMode]);
  if (m < 0) return std::nullopt;
  return m;
}

bool Detector::auto_settings() const {
  Lock lock(mutex_);
  return opts_.value_or_default(Key::kAuto) != 0;
}

double Detector::speech_threshold() const {
  Lock lock(mutex_);
#ifdef VELMORA_VAD_SPEECH_THRESHOLD_DEFAULT
  if (d_) return velmora_vad_decider_speech_threshold(d_.get());
#endif
  return opts_.value_or_default(Key::kThreshold);
}

// A setting changed on the object: applied to the decider, and kept for a
// decider made later (the first is_speech of a Vad made without a rate).
void Detector::set_attenuation(int db) {
  Lock lock(mutex_);
  // Checked here because without a decider nothing else would test the value. This throw and the
  // decider's own both come before opts_ is written, so a refused value never reaches a later
  // decider. The other setters keep the same order.
  check_range(Key::kAttenuation, db);
  if (d_) vpy::set_attenuation(d_.get(), db);
  opts_[Key::kAttenuation] = db;
}

void Detector::set_threshold_db(double db) {
  Lock lock(mutex_);
  check_range(Key::kThresholdDb, db);
  if (d_) vpy::set_threshold_db(d_.get(), db);
  opts_[Key::kThresholdDb] = db;
}

void Detector::set_hangover(int frames) {
  Lock lock(mutex_);
  check_range(Key::kHangover, frames);
  if (d_) vpy::set_hangover(d_.get(), frames);
  opts_[Key::kHangover] = frames;
}

void Detector::set_input_gain(const std::string &gain) {
  Lock lock(mutex_);
  if (d_) {
    vpy::set_input_gain(d_.get(), gain);
  } else if (gain != "handle" && gain != "none") {
    throw std::invalid_argument("input_gain '" + gain + "' is not one of 'handle', 'none'");
  }
  opts_.input_gain = gain;
}

void Detector::set_mode(std::optional<int> mode) {
  Lock lock(mutex_);
  const int m = mode.value_or(VELMORA_VAD_MODE_NONE);
  check_range(Key::kMode, m);
  if (d_) vpy::set_mode(d_.get(), m);
  opts_[Key::kMode] = m;
}

void Detector::set_speech_threshold(double threshold) {
  Lock lock(mutex_);
  check_range(Key::kThreshold, threshold);
  if (d_) vpy::set_speech_threshold(d_.get(), threshold);
  opts_[Key::kThreshold] = threshold;
}

std::vector<VelmoraVadFrame> Detector::frames() const {
  Lock lock(mutex_);
  return frames_;
}

std::optional<double> Detector::probability() const {
  Lock lock(mutex_);
  if (probability_ < 0) return std::nullopt;
#ifdef VELMORA_VAD_PROBABILITY_ONE
  // The cast comes first so that the division keeps the fraction: half of
  // VELMORA_VAD_PROBABILITY_ONE gives 0.5.
  return static_cast<double>(probability_) / VELMORA_VAD_PROBABILITY_ONE;
#else
  return std::nullopt;
#endif
}

}  // namespace vpy
