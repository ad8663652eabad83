// SVG written directly: two panels sharing one time axis.
#include "svg_plot.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vtool {
namespace {

constexpr double kWidth = 1200, kHeight = 600;
constexpr double kLeft = 80, kRight = 24;
constexpr double kWaveTop = 56, kWaveBottom = 286;
constexpr double kScoreTop = 330, kScoreBottom = 540;
constexpr double kPlotWidth = kWidth - kLeft - kRight;

std::string escape_xml(const std::string &s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '&': o += "&amp;"; break;
      case '<': o += "&lt;"; break;
      case '>': o += "&gt;"; break;
      case '"': o += "&quot;"; break;
      default: o += c;
    }
  }
  return o;
}

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// A tick step of 1, 2 or 5 times a power of ten giving at most about
// `count` ticks over span.
double tick_step(double span, int count) {
  if (!(span > 0)) return 1.0;
  const double raw = span / count;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * p >= raw) return m * p;
  }
  return 10.0 * p;
}

std::string tick_label(double v, double step) {
  char buf[32];
  const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

std::string render_svg(const std::vector<int16_t> &signal, const RunResult &r,
                       const std::string &title) {
  const int rate = r.settings.rate;
  const double duration = std::max(static_cast<double>(r.total_samples) / rate, 1e-3);
  auto x_of = [&](double t) { return kLeft + kPlotWidth * t / duration; };

  std::string s;
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" +
       num(kHeight) + "\" viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) +
       "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  s += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  s += "<text x=\"" + num(kLeft) + "\" y=\"22\" font-size=\"15\">" + escape_xml(title) +
       "</text>\n";
  const Settings &st = r.settings;
  char info[256];
  std::snprintf(info, sizeof info,
                "%d Hz, api %s, blocks of %d samples, frames of %d samples, threshold %d dB, "
                "hangover %d frames, attenuation %d dB",
                rate, st.api == Api::kHandle ? "handle" : "engine", st.block_samples,
                st.frame_samples, st.threshold_db, st.hangover_frames, st.attenuation_db);
  s += "<text x=\"" + num(kLeft) + "\" y=\"40\" fill=\"#444\">" + escape_xml(info) + "</text>\n";

  // Voice segments, shaded over both panels.
  s += "<g fill=\"#2ca02c\" fill-opacity=\"0.18\">\n";
  for (const Segment &seg : r.segments) {
    const double x0 = x_of(static_cast<double>(seg.start) / rate);
    const double x1 = x_of(static_cast<double>(seg.end) / rate);
    // The waveform panel's rectangle carries the segment's times.
    char times[96];
    std::snprintf(times, sizeof times, "class=\"voice\" data-start=\"%.3f\" data-end=\"%.3f\" ",
                  static_cast<double>(seg.start) / rate, static_cast<double>(seg.end) / rate);
    for (auto [top, bottom] : {std::pair{kWaveTop, kWaveBottom}, std::pair{kScoreTop, kScoreBottom}}) {
      s += std::string("<rect ") + (top == kWaveTop ? times : "") + "x=\"" + num(x0) + "\" y=\"" +
           num(top) + "\" width=\"" + num(std::max(x1 - x0, 0.5)) + "\" height=\"" +
           num(bottom - top) + "\"/>\n";
    }
  }
  s += "</g>\n";

  // Time grid and axis labels.
  const double tstep = tick_step(duration, 12);
  s += "<g stroke=\"#ddd\" stroke-width=\"1\">\n";
  for (double t = 0; t <= duration + 1e-9; t += tstep) {
    const std::string x = num(x_of(t));
    s += "<line x1=\"" + x + "\" y1=\"" + num(kWaveTop) + "\" x2=\"" + x + "\" y2=\"" +
         num(kWaveBottom) + "\"/>\n";
    s += "<line x1=\"" + x + "\" y1=\"" + num(kScoreTop) + "\" x2=\"" + x + "\" y2=\"" +
         num(kScoreBottom) + "\"/>\n";
  }
  s += "</g>\n<g text-anchor=\"middle\" fill=\"#222\">\n";
  for (double t = 0; t <= duration + 1e-9; t += tstep) {
    const std::string label = tick_label(t, tstep);
    s += "<text x=\"" + num(x_of(t)) + "\" y=\"" + num(kWaveBottom + 15) + "\">" + label +
         "</text>\n";
    s += "<text x=\"" + num(x_of(t)) + "\" y=\"" + num(kScoreBottom + 15) + "\">" + label +
         "</text>\n";
  }
  s += "<text x=\"" + num(kLeft + kPlotWidth / 2) + "\" y=\"" + num(kScoreBottom + 36) +
       "\">time (s)</text>\n</g>\n";

  // Waveform envelope: min and max per pixel column, scaled to the peak.
  int peak = 1;
  for (int16_t v : signal) peak = std::max(peak, std::abs(static_cast<int>(v)));
  const double mid = (kWaveTop + kWaveBottom) / 2, half = (kWaveBottom - kWaveTop) / 2 - 4;
  const auto columns = static_cast<std::size_t>(kPlotWidth);
  std::vector<double> hi(columns, 0), lo(columns, 0);
  const std::size_t n = signal.size();
  for (std::size_t c = 0; c < columns && n > 0; ++c) {
    std::size_t a = c * n / columns, b = (c + 1) * n / columns;
    if (b <= a) b = std::min(a + 1, n);
    int mx = -32768, mn = 32767;
    for (std::size_t i = a; i < b; ++i) {
      mx = std::max(mx, static_cast<int>(signal[i]));
      mn = std::min(mn, static_cast<int>(signal[i]));
    }
    hi[c] = mid - half * mx / peak;
    lo[c] = mid - half * mn / peak;
  }
  s += "<polygon fill=\"#1f4e99\" fill-opacity=\"0.85\" stroke=\"none\" points=\"";
  for (std::size_t c = 0; c < columns; ++c) s += num(kLeft + static_cast<double>(c)) + "," + num(hi[c]) + " ";
  for (std::size_t c = columns; c-- > 0;) s += num(kLeft + static_cast<double>(c) + 1) + "," + num(lo[c]) + " ";
  s += "\"/>\n";
  char peak_text[96];
  std::snprintf(peak_text, sizeof peak_text, "waveform (peak %.1f dBFS)",
                20.0 * std::log10(peak / 32768.0));
  s += "<text x=\"" + num(kLeft + 4) + "\" y=\"" + num(kWaveTop - 4) + "\" fill=\"#1f4e99\">" +
       peak_text + "</text>\n";
  s += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(kWaveTop) + "\" width=\"" + num(kPlotWidth) +
       "\" height=\"" + num(kWaveBottom - kWaveTop) + "\" fill=\"none\" stroke=\"#888\"/>\n";

  // Score panel.
  s += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(kScoreTop) + "\" width=\"" + num(kPlotWidth) +
       "\" height=\"" + num(kScoreBottom - kScoreTop) + "\" fill=\"none\" stroke=\"#888\"/>\n";
  s += "<text x=\"" + num(kLeft + 4) + "\" y=\"" + num(kScoreTop - 4) +
       "\"><tspan fill=\"#d62728\">score (dB)</tspan> against <tspan fill=\"#333\">threshold "
       "(dashed)</tspan>; shaded: voice</text>\n";
  if (r.frames.empty()) {
    s += "<text x=\"" + num(kLeft + kPlotWidth / 2) + "\" y=\"" +
         num((kScoreTop + kScoreBottom) / 2) +
         "\" text-anchor=\"middle\" fill=\"#666\">no frames decided (bypass or forced "
         "decision)</text>\n";
  } else {
    double ymin = r.frames[0].score_db, ymax = ymin;
    for (const FrameRecord &f : r.frames) {
      ymin = std::min({ymin, f.score_db, static_cast<double>(f.threshold_db)});
      ymax = std::max({ymax, f.score_db, static_cast<double>(f.threshold_db)});
    }
    ymin -= 2;
    ymax += 2;
    auto y_of = [&](double v) {
      return kScoreBottom - (kScoreBottom - kScoreTop) * (v - ymin) / (ymax - ymin);
    };
    const double ystep = tick_step(ymax - ymin, 6);
    s += "<g font-size=\"11\" text-anchor=\"end\" fill=\"#222\">\n";
    for (double v = std::ceil(ymin / ystep) * ystep; v <= ymax; v += ystep) {
      s += "<line x1=\"" + num(kLeft - 4) + "\" y1=\"" + num(y_of(v)) + "\" x2=\"" +
           num(kLeft) + "\" y2=\"" + num(y_of(v)) + "\" stroke=\"#888\"/>";
      s += "<text x=\"" + num(kLeft - 7) + "\" y=\"" + num(y_of(v) + 4) + "\">" +
           tick_label(v, ystep) + "</text>\n";
    }
    s += "<text transform=\"translate(18," + num((kScoreTop + kScoreBottom) / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">dB</text>\n</g>\n";
    // Threshold as a step line (it is constant within a run, but drawn per frame).
    s += "<polyline fill=\"none\" stroke=\"#333\" stroke-width=\"1.2\" stroke-dasharray=\"6,4\" "
         "points=\"" + num(kLeft) + "," + num(y_of(r.frames[0].threshold_db)) + " ";
    for (const FrameRecord &f : r.frames) {
      s += num(x_of(static_cast<double>(f.end_sample) / rate)) + "," + num(y_of(f.threshold_db)) + " ";
    }
    s += "\"/>\n<polyline class=\"score\" fill=\"none\" stroke=\"#d62728\" stroke-width=\"1.2\" points=\"";
    for (const FrameRecord &f : r.frames) {
      s += num(x_of(static_cast<double>(f.end_sample) / rate)) + "," + num(y_of(f.score_db)) + " ";
    }
    s += "\"/>\n";
    // The threshold's value, written over the lines at the panel's right end
    // (on a white halo so the score stays readable around it).
    const int thr = r.frames.back().threshold_db;
    s += "<text x=\"" + num(kLeft + kPlotWidth - 6) + "\" y=\"" + num(y_of(thr) - 5) +
         "\" text-anchor=\"end\" fill=\"#333\" stroke=\"white\" stroke-width=\"3\" "
         "paint-order=\"stroke\">threshold " + std::to_string(thr) + " dB</text>\n";
  }
  s += "</svg>\n";
  return s;
}

void write_file(const std::string &path, const std::string &text) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write (" + std::string(std::strerror(errno)) + ")");
  const std::size_t wrote = std::fwrite(text.data(), 1, text.size(), f);
  const bool ok = wrote == text.size() && std::fflush(f) == 0;
  if (std::fclose(f) != 0 || !ok) {
    throw std::runtime_error("cannot write (" + std::string(std::strerror(errno)) + ")");
  }
}

std::string plot_path_for(const std::string &path, std::size_t i, std::size_t count) {
  if (count <= 1) return path;
  std::string suffix = "-";
  suffix += std::to_string(i + 1);
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + suffix;
  return path.substr(0, dot) + suffix + path.substr(dot);
}

}  // namespace vtool
