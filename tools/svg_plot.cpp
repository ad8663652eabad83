// SVG written directly: two panels sharing one time axis.
#include "svg_plot.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "text_escape.h"

namespace vtool {
namespace {

constexpr double kWidth = 1200, kHeight = 600;
constexpr double kLeft = 80, kRight = 24;
constexpr double kWaveTop = 56, kWaveBottom = 286;
constexpr double kScoreTop = 330, kScoreBottom = 540;
// 1200 - 80 - 96 = 1024, which write() also takes as the number of pixel columns, each one unit
// wide.
constexpr double kPlotWidth = kWidth - kLeft - kRight;

// The records held for the score panel and the shading.
struct PlotFrame {
  int64_t end_sample;
  double score_db;
  int32_t threshold_db;
};

std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// A tick step of 1, 2 or 5 times a power of ten giving at most about
// `count` ticks over span.
double tick_step(double span, int count) {
  // Written as a negation so that NaN is caught too; log10 below needs a positive argument.
  if (!(span > 0)) return 1.0;
  const double raw = span / count;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  // For span 10 and count 6, raw is 1.67 and p is 1, so 2 is the first step large enough.
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * p >= raw) return m * p;
  }
  // Reached only if rounding in log10 and pow leaves 10 * p just below raw.
  return 10.0 * p;
}

std::string tick_label(double v, double step) {
  char buf[32];
  // Just enough decimals to tell neighbouring ticks apart: a step of 0.05 gives ceil(1.30) = 2.
  // The 1e-9 keeps a rounding error at a step of 0.1 from adding a second decimal.
  const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Text written to a file in pieces, the first failure kept.
class SvgFile {
 public:
  explicit SvgFile(const std::string &path) : f_(std::fopen(path.c_str(), "wb")) {
    if (!f_) throw std::runtime_error("cannot write (" + std::string(std::strerror(errno)) + ")");
  }
  ~SvgFile() {
    if (f_) std::fclose(f_);
  }
  SvgFile &operator<<(const std::string &s) {
    if (err_ == 0 && std::fwrite(s.data(), 1, s.size(), f_) != s.size()) err_ = errno ? errno : EIO;
    return *this;
  }
  void close() {
    if (err_ == 0 && std::fflush(f_) != 0) err_ = errno ? errno : EIO;
    if (std::fclose(f_) != 0 && err_ == 0) err_ = errno ? errno : EIO;
    f_ = nullptr;
    if (err_ != 0) throw std::runtime_error("cannot write (" + std::string(std::strerror(err_)) + ")");
  }
  void fail(int e) { if (err_ == 0) err_ = e; }

 private:
  std::FILE *f_;
  int err_ = 0;
};

// Stores the object's bytes as they are in memory, so T must be trivially copyable and the spool
// must be read back with the same T.
template <typename T>
void append_record(Spool &spool, const T &rec) {
  spool.append(std::string_view(reinterpret_cast<const char *>(&rec), sizeof rec));
}

// Calls fn for every record of type T in spool.
template <typename T, typename Fn>
bool each_record(const Spool &spool, Fn &&fn) {
  // Holds the start of a record split between two chunks: with 24-byte records, a 100-byte chunk
  // yields four and leaves 4 bytes for the next call.
  std::string carry;
  return spool.replay([&](const char *d, std::size_t n) {
    carry.append(d, n);
    std::size_t at = 0;
    for (; at + sizeof(T) <= carry.size(); at += sizeof(T)) {
      T rec;
      // Copied out because the bytes in carry need not be aligned for T.
      std::memcpy(&rec, carry.data() + at, sizeof rec);
      fn(rec);
    }
    carry.erase(0, at);
    return true;
  });
}

}  // namespace

// The capacity must be even, so that the merge in add() finds a partner for every range.
Envelope::Envelope(std::size_t capacity) : capacity_(capacity) {}

// Keeps memory bounded for any input length by giving up time resolution. With capacity 4 and
// width 1, the fifth sample merges four ranges into two of width 2, and its index becomes 4 / 2 =
// 2, a new third range.
void Envelope::add(int16_t v) {
  auto idx = static_cast<std::size_t>(n_ / width_);
  if (idx >= capacity_) {
    // Merge neighbours: half as many ranges, twice as wide.
    for (std::size_t k = 0; k < capacity_ / 2; ++k) {
      min_[k] = std::min(min_[2 * k], min_[2 * k + 1]);
      max_[k] = std::max(max_[2 * k], max_[2 * k + 1]);
    }
    min_.resize(capacity_ / 2);
    max_.resize(capacity_ / 2);
    width_ *= 2;
    idx = static_cast<std::size_t>(n_ / width_);
  }
  // Samples arrive in order, so idx is at most one past the last range and a single push_back is
  // enough.
  if (idx >= min_.size()) {
    min_.push_back(v);
    max_.push_back(v);
  } else {
    min_[idx] = std::min(min_[idx], v);
    max_[idx] = std::max(max_[idx], v);
  }
  ++n_;
}

// Answers in whole stored ranges, so samples just outside [a, b) may count: with width 4, [6, 9)
// reads ranges 1 and 2, which are samples 4 to 11. If nothing is covered, mn stays above mx. a
// must not be negative.
void Envelope::range(int64_t a, int64_t b, int *mn, int *mx) const {
  *mx = -32768;
  *mn = 32767;
  if (b <= a) return;
  const auto first = static_cast<std::size_t>(a / width_);
  const auto last = static_cast<std::size_t>((b - 1) / width_);
  for (std::size_t k = first; k <= last && k < min_.size(); ++k) {
    *mn = std::min(*mn, static_cast<int>(min_[k]));
    *mx = std::max(*mx, static_cast<int>(max_[k]));
  }
}

void PlotRecorder::samples(const int16_t *left, const int16_t *right, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    // The sum is an int and cannot overflow, and half of it fits 16 bits again. The shift rounds
    // down: -3 becomes -2.
    const auto v = right ? static_cast<int16_t>((left[k] + right[k]) >> 1) : left[k];
    // Taken as int because the magnitude of -32768 does not fit int16_t.
    peak_ = std::max(peak_, std::abs(static_cast<int>(v)));
    envelope_.add(v);
  }
}

void PlotRecorder::frame(const FrameRecord &f) {
  // Seeds the range from real data, so the starting values of ymin_ and ymax_ never reach the
  // scale.
  if (frame_count_ == 0) {
    ymin_ = ymax_ = f.score_db;
    first_threshold_ = f.threshold_db;
  }
  // The threshold widens the range too, which keeps the dashed line inside the panel when the
  // scores stay far from it.
  ymin_ = std::min({ymin_, f.score_db, static_cast<double>(f.threshold_db)});
  ymax_ = std::max({ymax_, f.score_db, static_cast<double>(f.threshold_db)});
  last_threshold_ = f.threshold_db;
  ++frame_count_;
  // Frames go to the spool while the range stays in members, so write() can fix the vertical scale
  // before it replays them.
  append_record(frames_, PlotFrame{f.end_sample, f.score_db, f.threshold_db});
}

void PlotRecorder::segment(const Segment &s) { append_record(segments_, s); }

void PlotRecorder::write(const std::string &path) const {
  const int rate = st_.rate;
  const double duration = std::max(static_cast<double>(total_) / rate, 1e-3);
  auto x_of = [&](double t) { return kLeft + kPlotWidth * t / duration; };

  SvgFile s(path);
  s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" +
           num(kHeight) + "\" viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) +
           "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  s << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  s << "<text x=\"" + num(kLeft) + "\" y=\"22\" font-size=\"15\">" + xml_text(title_) +
           "</text>\n";
  char info[256];
  std::snprintf(info, sizeof info,
                "%d Hz, api %s, blocks of %d samples, frames of %d samples, threshold %d dB, "
                "hangover %d frames, attenuation %d dB",
                rate, st_.api == Api::kHandle ? "handle" : "engine", st_.block_samples,
                st_.frame_samples, st_.threshold_db, st_.hangover_frames, st_.attenuation_db);
  s << "<text x=\"" + num(kLeft) + "\" y=\"40\" fill=\"#444\">" + xml_text(info) + "</text>\n";

  // Voice segments, shaded over both panels.
  s << "<g fill=\"#2ca02c\" fill-opacity=\"0.18\">\n";
  bool ok = each_record<Segment>(segments_, [&](const Segment &seg) {
    const double x0 = x_of(static_cast<double>(seg.start) / rate);
    const double x1 = x_of(static_cast<double>(seg.end) / rate);
    // The waveform panel's rectangle carries the segment's times.
    char times[96];
    std::snprintf(times, sizeof times, "class=\"voice\" data-start=\"%.3f\" data-end=\"%.3f\" ",
                  static_cast<double>(seg.start) / rate, static_cast<double>(seg.end) / rate);
    for (auto [top, bottom] : {std::pair{kWaveTop, kWaveBottom}, std::pair{kScoreTop, kScoreBottom}}) {
      s << std::string("<rect ") + (top == kWaveTop ? times : "") + "x=\"" + num(x0) + "\" y=\"" +
               num(top) + "\" width=\"" + num(std::max(x1 - x0, 0.5)) + "\" height=\"" +
               num(bottom - top) + "\"/>\n";
    }
  });
  s << "</g>\n";

  // Time grid and axis labels.
  const double tstep = tick_step(duration, 12);
  s << "<g stroke=\"#ddd\" stroke-width=\"1\">\n";
  for (double t = 0; t <= duration + 1e-9; t += tstep) {
    const std::string x = num(x_of(t));
    s << "<line x1=\"" + x + "\" y1=\"" + num(kWaveTop) + "\" x2=\"" + x + "\" y2=\"" +
             num(kWaveBottom) + "\"/>\n";
    s << "<line x1=\"" + x + "\" y1=\"" + num(kScoreTop) + "\" x2=\"" + x + "\" y2=\"" +
             num(kScoreBottom) + "\"/>\n";
  }
  s << "</g>\n<g text-anchor=\"middle\" fill=\"#222\">\n";
  for (double t = 0; t <= duration + 1e-9; t += tstep) {
    const std::string label = tick_label(t, tstep);
    s << "<text x=\"" + num(x_of(t)) + "\" y=\"" + num(kWaveBottom + 15) + "\">" + label +
             "</text>\n";
    s << "<text x=\"" + num(x_of(t)) + "\" y=\"" + num(kScoreBottom + 15) + "\">" + label +
             "</text>\n";
  }
  s << "<text x=\"" + num(kLeft + kPlotWidth / 2) + "\" y=\"" + num(kScoreBottom + 36) +
           "\">time (s)</text>\n</g>\n";

  // Waveform envelope: min and max per pixel column, scaled to the peak.
  const int peak = peak_;
  const double mid = (kWaveTop + kWaveBottom) / 2, half = (kWaveBottom - kWaveTop) / 2 - 4;
  const auto columns = static_cast<std::size_t>(kPlotWidth);
  std::vector<double> hi(columns, 0), lo(columns, 0);
  const auto n = static_cast<std::size_t>(envelope_.samples());
  for (std::size_t c = 0; c < columns && n > 0; ++c) {
    std::size_t a = c * n / columns, b = (c + 1) * n / columns;
    if (b <= a) b = std::min(a + 1, n);
    int mx = -32768, mn = 32767;
    envelope_.range(static_cast<int64_t>(a), static_cast<int64_t>(b), &mn, &mx);
    hi[c] = mid - half * mx / peak;
    lo[c] = mid - half * mn / peak;
  }
  std::string poly = "<polygon fill=\"#1f4e99\" fill-opacity=\"0.85\" stroke=\"none\" points=\"";
  for (std::size_t c = 0; c < columns; ++c) poly += num(kLeft + static_cast<double>(c)) + "," + num(hi[c]) + " ";
  for (std::size_t c = columns; c-- > 0;) poly += num(kLeft + static_cast<double>(c) + 1) + "," + num(lo[c]) + " ";
  s << poly + "\"/>\n";
  char peak_text[96];
  std::snprintf(peak_text, sizeof peak_text, "waveform (peak %.1f dBFS)",
                20.0 * std::log10(peak / 32768.0));
  s << "<text x=\"" + num(kLeft + 4) + "\" y=\"" + num(kWaveTop - 4) + "\" fill=\"#1f4e99\">" +
           peak_text + "</text>\n";
  s << "<rect x=\"" + num(kLeft) + "\" y=\"" + num(kWaveTop) + "\" width=\"" + num(kPlotWidth) +
           "\" height=\"" + num(kWaveBottom - kWaveTop) + "\" fill=\"none\" stroke=\"#888\"/>\n";

  // Score panel.
  s << "<rect x=\"" + num(kLeft) + "\" y=\"" + num(kScoreTop) + "\" width=\"" + num(kPlotWidth) +
           "\" height=\"" + num(kScoreBottom - kScoreTop) + "\" fill=\"none\" stroke=\"#888\"/>\n";
  s << "<text x=\"" + num(kLeft + 4) + "\" y=\"" + num(kScoreTop - 4) +
           "\"><tspan fill=\"#d62728\">score (dB)</tspan> against <tspan fill=\"#333\">threshold "
           "(dashed)</tspan>; shaded: voice</text>\n";
  if (frame_count_ == 0) {
    s << "<text x=\"" + num(kLeft + kPlotWidth / 2) + "\" y=\"" +
             num((kScoreTop + kScoreBottom) / 2) +
             "\" text-anchor=\"middle\" fill=\"#666\">no frames decided (bypass or forced "
             "decision)</text>\n";
  } else {
    const double ymin = ymin_ - 2, ymax = ymax_ + 2;
    auto y_of = [&](double v) {
      return kScoreBottom - (kScoreBottom - kScoreTop) * (v - ymin) / (ymax - ymin);
    };
    const double ystep = tick_step(ymax - ymin, 6);
    s << "<g font-size=\"11\" text-anchor=\"end\" fill=\"#222\">\n";
    for (double v = std::ceil(ymin / ystep) * ystep; v <= ymax; v += ystep) {
      s << "<line x1=\"" + num(kLeft - 4) + "\" y1=\"" + num(y_of(v)) + "\" x2=\"" + num(kLeft) +
               "\" y2=\"" + num(y_of(v)) + "\" stroke=\"#888\"/>";
      s << "<text x=\"" + num(kLeft - 7) + "\" y=\"" + num(y_of(v) + 4) + "\">" +
               tick_label(v, ystep) + "</text>\n";
    }
    s << "<text transform=\"translate(18," + num((kScoreTop + kScoreBottom) / 2) +
             ") rotate(-90)\" text-anchor=\"middle\">dB</text>\n</g>\n";
    // Threshold as a step line (it is constant within a run, but drawn per frame).
    s << "<polyline fill=\"none\" stroke=\"#333\" stroke-width=\"1.2\" stroke-dasharray=\"6,4\" "
         "points=\"" + num(kLeft) + "," + num(y_of(first_threshold_)) + " ";
    ok = each_record<PlotFrame>(frames_, [&](const PlotFrame &f) {
      s << num(x_of(static_cast<double>(f.end_sample) / rate)) + "," + num(y_of(f.threshold_db)) + " ";
    }) && ok;
    s << "\"/>\n<polyline class=\"score\" fill=\"none\" stroke=\"#d62728\" stroke-width=\"1.2\" points=\"";
    ok = each_record<PlotFrame>(frames_, [&](const PlotFrame &f) {
      s << num(x_of(static_cast<double>(f.end_sample) / rate)) + "," + num(y_of(f.score_db)) + " ";
    }) && ok;
    s << "\"/>\n";
    // The threshold's value, written over the lines at the panel's right end
    // (on a white halo so the score stays readable around it).
    const int thr = last_threshold_;
    s << "<text x=\"" + num(kLeft + kPlotWidth - 6) + "\" y=\"" + num(y_of(thr) - 5) +
             "\" text-anchor=\"end\" fill=\"#333\" stroke=\"white\" stroke-width=\"3\" "
             "paint-order=\"stroke\">threshold " + std::to_string(thr) + " dB</text>\n";
  }
  s << "</svg>\n";
  if (!ok) s.fail(frames_.error() ? frames_.error() : (segments_.error() ? segments_.error() : EIO));
  s.close();
}

// For the second of three inputs, "out.svg" becomes "out-2.svg".
std::string plot_path_for(const std::string &path, std::size_t i, std::size_t count) {
  if (count <= 1) return path;
  std::string suffix = "-";
  suffix += std::to_string(i + 1);
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory, so "a.b/plot" becomes "a.b/plot-2" and is
  // not split at "a".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + suffix;
  return path.substr(0, dot) + suffix + path.substr(dot);
}

}  // namespace vtool
