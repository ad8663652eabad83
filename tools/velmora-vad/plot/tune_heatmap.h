// The tuning plot: F1 over attenuation and threshold at one hangover, as an
// SVG heat map with the best setting marked.
#ifndef VELMORA_TOOL_TUNE_HEATMAP_H
#define VELMORA_TOOL_TUNE_HEATMAP_H

#include <string>

#include "tuning.h"

namespace vtool {

// Thresholds at the ends of the range where every attenuation scores as at
// the next threshold in are left out (a row of each end is kept).
std::string render_f1_heatmap(const SettingsTable &table, const Setting &best,
                              const std::string &title);

}  // namespace vtool

#endif  // VELMORA_TOOL_TUNE_HEATMAP_H
