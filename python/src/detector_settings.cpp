/*
 * Builds a library decider from an Options and turns the library's error codes into exceptions.
 * new_decider creates the decider and sends the given settings through the single-setting
 * functions further down, which Detector also calls for later changes. Most of those pass the
 * library's code to check, and a code other than 0 goes on to refused, which words the error. The
 * decider is owned by a DeciderPtr from the start, so it is released when a setting throws
 * halfway.
 */
#include "detector_settings.h"

#include <stdexcept>

namespace vpy {
namespace {

// The library refused value for the keyword key: its range, or the
// library's own text for another failure.
[[noreturn]] void refused(Key key, double value, int code) {
  const Keyword &k = keyword(key);
  const VelmoraVadOption *o = k.option ? option_row(k.option) : nullptr;
  // The range message needs both an invalid-value code and an option row. Another code, or a
  // keyword whose row the library does not have, falls through to the library's own text.
  if (code == VELMORA_VAD_DECIDER_EINVAL && o) out_of_range(k.name, value, o);
  throw std::invalid_argument(std::string(k.name) + ": " + velmora_vad_strerror(code));
}

void check(Key key, double value, int code) {
  if (code != 0) refused(key, value, code);
}

}  // namespace

std::string supported_rates_text() {
  std::string s;
  // The library's list has no count: the first index that gives 0 ends it.
  for (size_t i = 0; velmora_vad_supported_rate(i) != 0; ++i) {
    s += (i ? ", " : "") + std::to_string(velmora_vad_supported_rate(i));
  }
  return s;
}

std::string unsupported_rate_text(int rate_hz) {
  return "sample_rate " + std::to_string(rate_hz) + " Hz is not supported (" +
         supported_rates_text() + ")";
}

DeciderPtr new_decider(int rate_hz, const Options &opts) {
  DeciderPtr vad(velmora_vad_decider_new(rate_hz));
  if (!vad) throw std::invalid_argument(unsupported_rate_text(rate_hz));
  // These tests ask whether a value was given, not whether it is non-zero, so mode=0 is passed on
  // while a mode left out makes no call.
  if (opts[Key::kMode]) set_mode(vad.get(), static_cast<int>(*opts[Key::kMode]));
  if (opts[Key::kAttenuation]) set_attenuation(vad.get(), static_cast<int>(*opts[Key::kAttenuation]));
  if (opts[Key::kThresholdDb]) set_threshold_db(vad.get(), *opts[Key::kThresholdDb]);
  if (opts[Key::kHangover]) set_hangover(vad.get(), static_cast<int>(*opts[Key::kHangover]));
  if (opts.input_gain) set_input_gain(vad.get(), *opts.input_gain);
  if (opts[Key::kThreshold]) set_speech_threshold(vad.get(), *opts[Key::kThreshold]);
  if (opts[Key::kSpeechModel]) set_speech_model(vad.get(), *opts[Key::kSpeechModel] != 0);
  // Unlike the settings above, this one is passed on even when left out, with the default from its
  // option row.
  const bool auto_settings = opts.value_or_default(Key::kAuto) != 0;
  velmora_vad_decider_set_auto(vad.get(), auto_settings ? 1 : 0);
  return vad;
}

void set_attenuation(VelmoraVadDecider *vad, int db) {
  check(Key::kAttenuation, db, velmora_vad_decider_set_attenuation(vad, db));
}

void set_threshold_db(VelmoraVadDecider *vad, double db) {
  check(Key::kThresholdDb, db, velmora_vad_decider_set_threshold(vad, db));
}

void set_hangover(VelmoraVadDecider *vad, int frames) {
  check(Key::kHangover, frames, velmora_vad_decider_set_hangover(vad, frames));
}

void set_mode(VelmoraVadDecider *vad, int mode) {
  check(Key::kMode, mode, velmora_vad_decider_set_mode(vad, mode));
}

void set_speech_threshold(VelmoraVadDecider *vad, double threshold) {
#ifdef VELMORA_VAD_SPEECH_THRESHOLD_DEFAULT
  check(Key::kThreshold, threshold, velmora_vad_decider_set_speech_threshold(vad, threshold));
#else
  (void)vad;
  check_range(Key::kThreshold, threshold);
#endif
}

void set_speech_model(VelmoraVadDecider *vad, bool on) {
#ifdef VELMORA_VAD_PROBABILITY_ONE
  check(Key::kSpeechModel, on, velmora_vad_decider_set_model(vad, on ? 1 : 0));
#else
  (void)vad;
  (void)on;
#endif
}

void set_input_gain(VelmoraVadDecider *vad, const std::string &gain) {
  int code = -1;
  if (gain == "handle") code = VELMORA_VAD_INPUT_GAIN_HANDLE;
  if (gain == "none") code = VELMORA_VAD_INPUT_GAIN_NONE;
  // An unknown name leaves code at -1 and stops here without a library call, which works only
  // while both gain constants are not negative.
  if (code < 0 || velmora_vad_decider_set_input_gain(vad, code) != 0) {
    throw std::invalid_argument("input_gain '" + gain + "' is not one of 'handle', 'none'");
  }
}

std::string input_gain_name(const VelmoraVad *vad) {
  return velmora_vad_input_gain(vad) == VELMORA_VAD_INPUT_GAIN_NONE ? "none" : "handle";
}

}  // namespace vpy
