// Creating and configuring detectors from the Python settings, with every
// invalid value reported as std::invalid_argument (ValueError in Python)
// naming the value and the valid range, as the library defines them.
#ifndef VELMORA_PY_DETECTOR_SETTINGS_H
#define VELMORA_PY_DETECTOR_SETTINGS_H

#include <memory>
#include <optional>
#include <string>

#include "velmora/vad.h"

namespace vpy {

// Each setting left out keeps the library's default for a new detector.
struct Settings {
  std::optional<int> attenuation;         // dB
  std::optional<double> threshold;        // dB; the default is the rate's own
  std::optional<int> hangover;            // frames
  std::optional<std::string> input_gain;  // "handle" or "none"
};

struct VadDeleter {
  void operator()(VelmoraVad *vad) const { velmora_vad_free(vad); }
};
using VadPtr = std::unique_ptr<VelmoraVad, VadDeleter>;

// A detector at rate_hz with settings applied.
VadPtr new_detector(int rate_hz, const Settings &settings);

// Each setting alone; nothing changes when the value is invalid.
void set_attenuation(VelmoraVad *vad, int db);
void set_threshold(VelmoraVad *vad, double db);
void set_hangover(VelmoraVad *vad, int frames);
void set_input_gain(VelmoraVad *vad, const std::string &gain);

// "handle" or "none", as set_input_gain takes it.
std::string input_gain_name(const VelmoraVad *vad);

// The supported rates, "8000, 11025, ..., 48000".
std::string supported_rates_text();

}  // namespace vpy

#endif  // VELMORA_PY_DETECTOR_SETTINGS_H
