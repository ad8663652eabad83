/*
 * Draws one hangover's slice of the settings table as an SVG string. It computes F1 for every
 * attenuation and threshold, trims repeated rows at both ends of the threshold range, and only
 * then fixes the image size, so what is drawn afterwards places thresholds relative to hi.
 * Elements are appended in painting order: background, cells, the outline for the best setting,
 * axes and colour scale.
 */
#include "plot/tune_heatmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "scoring.h"
#include "text_escape.h"

namespace vtool {
namespace {

constexpr int kCell = 9;  // pixels per dB on both axes
constexpr int kLeft = 60, kTop = 40, kRight = 110, kBottom = 50;

// The arguments are doubles, so each conversion in f must be a floating-point one, %.0f for whole
// numbers; unused arguments are ignored. Output past 255 characters is cut, so free text such as
// the title must stay outside.
std::string fmt(const char *f, double a, double b = 0, double c = 0, double d = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, f, a, b, c, d);
  return buf;
}

// A dark-blue to yellow ramp over F1 0..1; grey for no score.
std::string colour(double f1) {
  // Tested before the arithmetic, since std::lround has no defined result for NaN. At 0 the ramp
  // gives #1e1478, at 1 #ffe61e.
  if (std::isnan(f1)) return "#bbbbbb";
  const double t = std::clamp(f1, 0.0, 1.0);
  const int r = static_cast<int>(std::lround(30 + t * t * 225));
  const int g = static_cast<int>(std::lround(20 + t * 210));
  const int b = static_cast<int>(std::lround(120 - t * 90));
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r, g, b);
  return buf;
}

}  // namespace

std::string render_f1_heatmap(const SettingsTable &table, const Setting &best,
                              const std::string &title) {
  const TuneRange &r = table.range();
  const int atts = r.attenuation_max - r.attenuation_min + 1;
  const int thrs = r.threshold_max - r.threshold_min + 1;
  // One row per threshold: the cell for indices a and t is at t * atts + a.
  std::vector<double> f1(static_cast<std::size_t>(atts) * thrs);
  for (int a = 0; a < atts; ++a) {
    for (int t = 0; t < thrs; ++t) {
      f1[static_cast<std::size_t>(t) * atts + a] =
          metrics_of(table.counts({r.attenuation_min + a, r.threshold_min + t, best.hangover})).f1;
    }
  }
  // NaN compares unequal to itself, so cells without a score are matched explicitly; otherwise
  // rows containing them would never be trimmed.
  const auto same_rows = [&](int t0, int t1) {
    for (int a = 0; a < atts; ++a) {
      const double x = f1[static_cast<std::size_t>(t0) * atts + a];
      const double y = f1[static_cast<std::size_t>(t1) * atts + a];
      if (!(x == y || (std::isnan(x) && std::isnan(y)))) return false;
    }
    return true;
  };
  // If only rows 0, 1 and 2 are equal, lo stops at 2 and one of them remains. With two or more
  // thresholds lo stays below hi: six equal rows leave rows 4 and 5.
  int lo = 0, hi = thrs - 1;
  while (lo + 1 < hi && same_rows(lo, lo + 1)) ++lo;
  while (hi - 1 > lo && same_rows(hi, hi - 1)) --hi;
  const int rows = hi - lo + 1;
  const int width = kLeft + atts * kCell + kRight, height = kTop + rows * kCell + kBottom;

  std::string s =
      fmt("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
          "font-family=\"sans-serif\" font-size=\"11\">\n",
          width, height);
  s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  s += "<text x=\"" + std::to_string(kLeft) + "\" y=\"16\" font-size=\"13\">" + xml_text(title) +
       "</text>\n";
  s +=
      fmt("<text x=\"%.0f\" y=\"31\">F1 at hangover %.0f frames; best: attenuation %.0f dB, "
          "threshold %.0f dB</text>\n",
          kLeft, best.hangover, best.attenuation, best.threshold);
  // Cells: attenuation across, threshold up.
  for (int t = lo; t <= hi; ++t) {
    // SVG's y grows downwards, so the highest threshold kept, hi, is at kTop and the next one 9
    // pixels further down.
    const int y = kTop + (hi - t) * kCell;
    for (int a = 0; a < atts; ++a) {
      s += "<rect x=\"" + std::to_string(kLeft + a * kCell) + "\" y=\"" + std::to_string(y) +
           "\" width=\"" + std::to_string(kCell) + "\" height=\"" + std::to_string(kCell) +
           "\" fill=\"" + colour(f1[static_cast<std::size_t>(t) * atts + a]) + "\"/>\n";
    }
  }
  const int bx = kLeft + (best.attenuation - r.attenuation_min) * kCell;
  const int by = kTop + (hi - (best.threshold - r.threshold_min)) * kCell;
  s +=
      fmt("<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"none\" "
          "stroke=\"red\" stroke-width=\"2\"/>\n",
          bx, by, kCell, kCell);
  // Axes.
  const int plot_bottom = kTop + rows * kCell;
  for (int a = r.attenuation_min; a <= r.attenuation_max; ++a) {
    if (a % 6 != 0) continue;
    // Here a is in dB, not an index. Half a cell centres the tick: with a minimum of 0, 6 dB falls
    // at 60 + 6.5 * 9 = 118.5.
    const double x = kLeft + (a - r.attenuation_min + 0.5) * kCell;
    s += fmt("<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"black\"/>\n", x,
             plot_bottom, x, plot_bottom + 4);
    s += fmt("<text x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">%.0f</text>\n", x,
             plot_bottom + 16, a);
  }
  s += fmt("<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"middle\">attenuation (dB)</text>\n",
           kLeft + atts * kCell / 2.0, plot_bottom + 34);
  for (int t = lo; t <= hi; ++t) {
    const int thr = r.threshold_min + t;
    if (thr % 5 != 0) continue;
    const double y = kTop + (hi - t + 0.5) * kCell;
    s +=
        fmt("<text x=\"%.0f\" y=\"%.1f\" text-anchor=\"end\" dominant-baseline=\"middle\">%.0f"
            "</text>\n",
            kLeft - 4, y, thr);
  }
  s +=
      fmt("<text transform=\"translate(14,%.0f) rotate(-90)\" text-anchor=\"middle\">threshold "
          "(dB)</text>\n",
          kTop + rows * kCell / 2.0);
  // Colour scale.
  const int lx = kLeft + atts * kCell + 30;
  for (int i = 0; i <= 20; ++i) {
    // Runs from 1.0 at the top to 0.0 in 21 swatches, every fifth labelled: 1.00, 0.75, 0.50, 0.25
    // and 0.00.
    const double v = 1.0 - i / 20.0;
    s += fmt("<rect x=\"%.0f\" y=\"%.0f\" width=\"14\" height=\"6\" fill=\"", lx, kTop + i * 6) +
         colour(v) + "\"/>\n";
    if (i % 5 == 0) {
      s += fmt("<text x=\"%.0f\" y=\"%.0f\" dominant-baseline=\"middle\">%.2f</text>\n", lx + 18,
               kTop + i * 6 + 3, v);
    }
  }
  s += fmt("<text x=\"%.0f\" y=\"%.0f\">F1</text>\n", lx, kTop - 6);
  s += "</svg>\n";
  return s;
}

}  // namespace vtool
