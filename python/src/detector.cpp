#include "detector.h"

namespace vpy {

using Lock = std::lock_guard<std::mutex>;

Detector::Detector(int rate_hz, const Settings &settings) : vad_(new_detector(rate_hz, settings)) {
  velmora_vad_set_frame_callback(vad_.get(), &Detector::record, this);
}

void Detector::reinitialise(int rate_hz, const Settings &settings) {
  VadPtr fresh = new_detector(rate_hz, settings);
  velmora_vad_set_frame_callback(fresh.get(), &Detector::record, this);
  Lock lock(mutex_);
  vad_ = std::move(fresh);
  frames_.clear();
}

void Detector::record(void *ctx, const VelmoraVadFrame *frame) {
  static_cast<Detector *>(ctx)->frames_.push_back(*frame);
}

bool Detector::process(const PcmInput &in) {
  Lock lock(mutex_);
  frames_.clear();
  return feed_detector(vad_.get(), in, 0, in.frames) == 1;
}

void Detector::reset() {
  Lock lock(mutex_);
  frames_.clear();
  velmora_vad_reset(vad_.get());
}

int Detector::rate() const {
  Lock lock(mutex_);
  return velmora_vad_rate(vad_.get());
}

int Detector::frame_samples() const {
  Lock lock(mutex_);
  return velmora_vad_frame_samples(vad_.get());
}

int Detector::attenuation() const {
  Lock lock(mutex_);
  return velmora_vad_attenuation(vad_.get());
}

double Detector::threshold() const {
  Lock lock(mutex_);
  return velmora_vad_threshold(vad_.get());
}

int Detector::hangover() const {
  Lock lock(mutex_);
  return velmora_vad_hangover(vad_.get());
}

std::string Detector::input_gain() const {
  Lock lock(mutex_);
  return input_gain_name(vad_.get());
}

void Detector::set_attenuation(int db) {
  Lock lock(mutex_);
  vpy::set_attenuation(vad_.get(), db);
}

void Detector::set_threshold(double db) {
  Lock lock(mutex_);
  vpy::set_threshold(vad_.get(), db);
}

void Detector::set_hangover(int frames) {
  Lock lock(mutex_);
  vpy::set_hangover(vad_.get(), frames);
}

void Detector::set_input_gain(const std::string &gain) {
  Lock lock(mutex_);
  vpy::set_input_gain(vad_.get(), gain);
}

std::vector<VelmoraVadFrame> Detector::frames() const {
  Lock lock(mutex_);
  return frames_;
}

}  // namespace vpy
