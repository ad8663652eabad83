// Creating and configuring deciders (velmora/decisions.h) from the checked
// keyword options, with every refusal of the library reported as
// std::invalid_argument (ValueError in Python) naming the value and the
// valid range, as the library's option table gives them.
#ifndef VELMORA_PY_DETECTOR_SETTINGS_H
#define VELMORA_PY_DETECTOR_SETTINGS_H

#include <memory>
#include <optional>
#include <string>

#include "keywords.h"
#include "library_handles.h"
#include "velmora/decisions.h"

namespace vpy {

using vtool::DeciderPtr;

// A decider at rate_hz with the detector settings of opts applied: each
// setting left out keeps the library's default for a new detector, or with
// the automatic settings (on unless auto=False) is chosen from the audio's
// levels; a setting given always stays, 0 included.
DeciderPtr new_decider(int rate_hz, const Options &opts);

// Each setting alone; nothing changes when the value is invalid.
void set_attenuation(VelmoraVadDecider *d, int db);
void set_threshold_db(VelmoraVadDecider *d, double db);
void set_hangover(VelmoraVadDecider *d, int frames);
void set_input_gain(VelmoraVadDecider *d, const std::string &gain);
void set_mode(VelmoraVadDecider *d, int mode);
// The speech model's line, and the model on or off (a setting of the
// stream's start); without a model in the library, checked only.
void set_speech_threshold(VelmoraVadDecider *d, double threshold);
void set_speech_model(VelmoraVadDecider *d, bool on);

// "handle" or "none", as set_input_gain takes it.
std::string input_gain_name(const VelmoraVad *vad);

// The supported rates, "8000, 11025, ..., 48000".
std::string supported_rates_text();

// ValueError text for an unsupported rate.
std::string unsupported_rate_text(int rate_hz);

}  // namespace vpy

#endif  // VELMORA_PY_DETECTOR_SETTINGS_H
