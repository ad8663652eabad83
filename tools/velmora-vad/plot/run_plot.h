// The plot: waveform envelope with the voice segments shaded, and below it
// the per-frame score against the threshold, as an SVG file. The run is
// recorded as it goes in bounded memory: the envelope as min/max pairs of a
// bounded number of sample ranges, frames and segments held in a spool. The
// file is drawn per pixel column, so its size does not grow with the input.
#ifndef VELMORA_TOOL_RUN_PLOT_H
#define VELMORA_TOOL_RUN_PLOT_H

#include <stdint.h>

#include <cstddef>
#include <string>
#include <vector>

#include "labels.h"
#include "output/spool.h"
#include "run/run_observer.h"

namespace vtool {

// Minimum and maximum of a signal over ranges of equal width; when the
// ranges run out, neighbours merge and the width doubles. Exact, sample for
// sample, while the signal is at most `capacity` samples long.
class Envelope {
 public:
  explicit Envelope(std::size_t capacity = std::size_t{1} << 20);
  void add(int16_t v);
  int64_t samples() const { return n_; }
  // Minimum and maximum over samples [a, b) (widened to whole ranges).
  void range(int64_t a, int64_t b, int *mn, int *mx) const;

 private:
  std::size_t capacity_;
  int64_t width_ = 1;
  int64_t n_ = 0;
  std::vector<int16_t> min_, max_;
};

class PlotRecorder : public RunObserver {
 public:
  explicit PlotRecorder(std::string title) : title_(std::move(title)) {}
  // Reference spans drawn in a strip below the detector's segments.
  void reference(std::vector<TimeSpan> spans) {
    reference_ = std::move(spans);
    has_reference_ = true;
  }
  // Draws only [from, to) seconds (to 0: the end).
  void window(double from, double to) {
    window_from_ = from;
    window_to_ = to;
  }

  void start(const InputInfo &, const Settings &st) override { st_ = st; }
  void samples(const int16_t *left, const int16_t *right, std::size_t n) override;
  void frame(const FrameRecord &f) override;
  void segment(const Segment &s) override;
  void end(const RunSummary &sum) override { total_ = sum.total_samples; }

  // Writes the SVG document to path; throws std::runtime_error naming the
  // problem.
  void write(const std::string &path) const;

 private:
  std::string title_;
  Settings st_;
  Envelope envelope_;
  int peak_ = 1;
  int64_t total_ = 0;
  Spool frames_, segments_;  // binary records
  int64_t frame_count_ = 0;
  double ymin_ = 0, ymax_ = 0;
  int first_threshold_ = 0, last_threshold_ = 0;
  std::vector<TimeSpan> reference_;
  bool has_reference_ = false;
  double window_from_ = 0, window_to_ = 0;
};

// The plot file for input index i (0-based) of count: path itself for a
// single input, otherwise "NAME-<i+1>.svg".
std::string plot_path_for(const std::string &path, std::size_t i, std::size_t count);

}  // namespace vtool

#endif  // VELMORA_TOOL_RUN_PLOT_H
