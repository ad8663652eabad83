#include "detector.h"

namespace vpy {

using Lock = std::lock_guard<std::mutex>;

Detector::Detector(int rate_hz, const Settings &settings)
    : d_(new_decider(rate_hz, settings)), vad_(velmora_vad_decider_detector(d_.get())) {
  velmora_vad_decider_set_frame_callback(d_.get(), &Detector::record, this);
}

void Detector::reinitialise(int rate_hz, const Settings &settings) {
  DeciderPtr fresh = new_decider(rate_hz, settings);
  velmora_vad_decider_set_frame_callback(fresh.get(), &Detector::record, this);
  Lock lock(mutex_);
  d_ = std::move(fresh);
  vad_ = velmora_vad_decider_detector(d_.get());
  frames_.clear();
}

void Detector::record(void *ctx, const VelmoraVadFrame *frame) {
  const FrameRow row{frame->end_sample,  frame->level_db, frame->background_db,
                     frame->score_db,    frame->threshold_db, frame->hangover,
                     frame->decision,    frame->warmup,
                     velmora_vad_decider_frame(frame)->probability};
  static_cast<Detector *>(ctx)->frames_.push_back(row);
}

bool Detector::process(const PcmInput &in) {
  Lock lock(mutex_);
  frames_.clear();
  return feed_decider(d_.get(), in, 0, in.frames) == 1;
}

void Detector::reset() {
  Lock lock(mutex_);
  frames_.clear();
  velmora_vad_decider_reset(d_.get());
}

int Detector::rate() const {
  Lock lock(mutex_);
  return velmora_vad_rate(vad_);
}

int Detector::frame_samples() const {
  Lock lock(mutex_);
  return velmora_vad_frame_samples(vad_);
}

int Detector::attenuation() const {
  Lock lock(mutex_);
  return velmora_vad_attenuation(vad_);
}

double Detector::threshold() const {
  Lock lock(mutex_);
  return velmora_vad_threshold(vad_);
}

int Detector::hangover() const {
  Lock lock(mutex_);
  return velmora_vad_hangover(vad_);
}

std::string Detector::input_gain() const {
  Lock lock(mutex_);
  return input_gain_name(vad_);
}

void Detector::set_attenuation(int db) {
  Lock lock(mutex_);
  vpy::set_attenuation(d_.get(), db);
}

void Detector::set_threshold(double db) {
  Lock lock(mutex_);
  vpy::set_threshold(d_.get(), db);
}

void Detector::set_hangover(int frames) {
  Lock lock(mutex_);
  vpy::set_hangover(d_.get(), frames);
}

void Detector::set_input_gain(const std::string &gain) {
  Lock lock(mutex_);
  vpy::set_input_gain(d_.get(), gain);
}

std::vector<FrameRow> Detector::frames() const {
  Lock lock(mutex_);
  return frames_;
}

}  // namespace vpy
