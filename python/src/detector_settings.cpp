#include "detector_settings.h"

#include <stdexcept>

namespace vpy {
namespace {

std::string number(double v) {
  std::string s = std::to_string(v);
  // 3.500000 -> 3.5, 36.000000 -> 36
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

std::string supported_rates_text() {
  std::string s;
  for (size_t i = 0; velmora_vad_supported_rate(i) != 0; ++i) {
    s += (i ? ", " : "") + std::to_string(velmora_vad_supported_rate(i));
  }
  return s;
}

DeciderPtr new_decider(int rate_hz, const Settings &settings) {
  DeciderPtr vad(velmora_vad_decider_new(rate_hz));
  if (!vad) {
    std::string msg = "sample_rate " + std::to_string(rate_hz) + " Hz is not supported (" +
                      supported_rates_text() + ")";
    if (rate_hz >= 0 && rate_hz <= 3) msg += "; Vad takes the sampling rate, not a webrtcvad mode";
    throw std::invalid_argument(msg);
  }
  if (settings.attenuation) set_attenuation(vad.get(), *settings.attenuation);
  if (settings.threshold) set_threshold(vad.get(), *settings.threshold);
  if (settings.hangover) set_hangover(vad.get(), *settings.hangover);
  if (settings.input_gain) set_input_gain(vad.get(), *settings.input_gain);
  velmora_vad_decider_set_auto(vad.get(), settings.auto_settings ? 1 : 0);
  return vad;
}

void set_attenuation(VelmoraVadDecider *vad, int db) {
  if (velmora_vad_decider_set_attenuation(vad, db) != 0) {
    throw std::invalid_argument("attenuation " + std::to_string(db) + " dB is out of range (" +
                                std::to_string(VELMORA_VAD_ATTENUATION_MIN_DB) + " to " +
                                std::to_string(VELMORA_VAD_ATTENUATION_MAX_DB) + " dB)");
  }
}

void set_threshold(VelmoraVadDecider *vad, double db) {
  if (velmora_vad_decider_set_threshold(vad, db) != 0) {
    throw std::invalid_argument("threshold " + number(db) + " dB is out of range (finite, " +
                                number(VELMORA_VAD_THRESHOLD_MIN_DB) + " to " +
                                number(VELMORA_VAD_THRESHOLD_MAX_DB) + " dB)");
  }
}

void set_hangover(VelmoraVadDecider *vad, int frames) {
  if (velmora_vad_decider_set_hangover(vad, frames) != 0) {
    throw std::invalid_argument("hangover " + std::to_string(frames) +
                                " frames is out of range (0 to " +
                                std::to_string(VELMORA_VAD_HANGOVER_MAX_FRAMES) + " frames)");
  }
}

void set_input_gain(VelmoraVadDecider *vad, const std::string &gain) {
  int code = -1;
  if (gain == "handle") code = VELMORA_VAD_INPUT_GAIN_HANDLE;
  if (gain == "none") code = VELMORA_VAD_INPUT_GAIN_NONE;
  if (code < 0 || velmora_vad_decider_set_input_gain(vad, code) != 0) {
    throw std::invalid_argument("input_gain '" + gain + "' is not one of 'handle', 'none'");
  }
}

std::string input_gain_name(const VelmoraVad *vad) {
  return velmora_vad_input_gain(vad) == VELMORA_VAD_INPUT_GAIN_NONE ? "none" : "handle";
}

}  // namespace vpy
