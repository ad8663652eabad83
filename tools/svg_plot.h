// The plot: waveform envelope with the voice segments shaded, and below it
// the per-frame score against the threshold, as an SVG file.
#ifndef VELMORA_TOOL_SVG_PLOT_H
#define VELMORA_TOOL_SVG_PLOT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "detector_run.h"

namespace vtool {

// Draws the plot of one run; signal is the mono signal (at the run's rate)
// whose envelope is drawn. Returns the SVG document.
std::string render_svg(const std::vector<int16_t> &signal, const RunResult &result,
                       const std::string &title);

// Writes text to path; throws std::runtime_error naming the problem.
void write_file(const std::string &path, const std::string &text);

// The plot file for input index i (0-based) of count: path itself for a
// single input, otherwise "NAME-<i+1>.svg".
std::string plot_path_for(const std::string &path, std::size_t i, std::size_t count);

}  // namespace vtool

#endif  // VELMORA_TOOL_SVG_PLOT_H
