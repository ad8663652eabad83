// Creating and configuring deciders (velmora/decisions.h) from the Python
// settings, with every invalid value reported as std::invalid_argument
// (ValueError in Python) naming the value and the valid range, as the
// library defines them.
#ifndef VELMORA_PY_DETECTOR_SETTINGS_H
#define VELMORA_PY_DETECTOR_SETTINGS_H

#include <memory>
#include <optional>
#include <string>

#include "velmora/decisions.h"

namespace vpy {

// Each setting left out keeps the library's default for a new detector, or
// with auto_settings is chosen from the audio's levels; a setting given
// always stays.
struct Settings {
  std::optional<int> attenuation;         // dB
  std::optional<double> threshold;        // dB; the default is the rate's own
  std::optional<int> hangover;            // frames
  std::optional<std::string> input_gain;  // "handle" or "none"
  bool auto_settings = false;
};

struct DeciderDeleter {
  void operator()(VelmoraVadDecider *d) const { velmora_vad_decider_free(d); }
};
using DeciderPtr = std::unique_ptr<VelmoraVadDecider, DeciderDeleter>;

// A decider at rate_hz with settings applied.
DeciderPtr new_decider(int rate_hz, const Settings &settings);

// Each setting alone; nothing changes when the value is invalid.
void set_attenuation(VelmoraVadDecider *d, int db);
void set_threshold(VelmoraVadDecider *d, double db);
void set_hangover(VelmoraVadDecider *d, int frames);
void set_input_gain(VelmoraVadDecider *d, const std::string &gain);

// "handle" or "none", as set_input_gain takes it.
std::string input_gain_name(const VelmoraVad *vad);

// The supported rates, "8000, 11025, ..., 48000".
std::string supported_rates_text();

}  // namespace vpy

#endif  // VELMORA_PY_DETECTOR_SETTINGS_H
