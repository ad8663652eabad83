// SVG written directly: two panels sharing one time axis.
#include "plot/run_plot.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "output/atomic_file.h"
#include "output/decision_report.h"
#include "text_escape.h"

namespace vtool {
namespace {

constexpr double kWidth = 1200, kHeight = 600;
// The left margin holds the dB tick labels and the strip labels, the right one the threshold's
// value, which write() places 6 units beyond the plot.
constexpr double kLeft = 80, kRight = 96;
constexpr double kWaveTop = 56, kWaveBottom = 262;
// Strips between the panels: the detector's segments, the reference spans.
constexpr double kVoiceTop = 286, kRefTop = 302, kStrip = 12;
constexpr double kScoreTop = 338, kScoreBottom = 540;
// 1200 - 80 - 96 = 1024. write() also takes this as its number of pixel columns, so a column is
// one unit wide and kLeft plus a column index is an x coordinate.
constexpr double kPlotWidth = kWidth - kLeft - kRight;

// The records held for the score panel and the shading.
struct PlotFrame {
  // Records go to the spool as raw bytes and come back by memcpy, so this type must stay trivially
  // copyable: no strings, vectors or owning pointers.
  int64_t end_sample;
  double score_db;
  int32_t threshold_db;
  int32_t probability;  // the speech model's, Q15, or -1 (off)
};

// Two decimals keep coordinates to a hundredth of a unit and the point lists short.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// A tick step of 1, 2 or 5 times a power of ten giving at most about
// `count` ticks over span.
double tick_step(double span, int count) {
  // Written as a negation so that NaN is turned away along with zero and negative spans, for which
  // the logarithm below has no usable value.
  if (!(span > 0)) return 1.0;
  const double raw = span / count;
  // p is the power of ten at or below raw. For a span of 50 and a count of 6, raw is 8.33 and p is
  // 1; 1, 2 and 5 are too small, so the step is 10.
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * p >= raw) return m * p;
  }
  // Reached when rounding in log10 or pow leaves p a shade too small for the loop to find a match.
  return 10.0 * p;
}

std::string tick_label(double v, double step) {
  char buf[32];
  // As many decimals as the step needs: 0.2 gives ceil(0.699) = 1 and 0.05 gives ceil(1.301) = 2.
  // The 1e-9 keeps a step such as 0.01 from gaining a third decimal when its logarithm comes out
  // just above 2.
  const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// A tick step for a time axis of span seconds: 1, 2 or 5 times a power of
// ten below a minute, then 1, 2, 5, 10, 15 or 30 minutes or hours.
double time_step(double span, int count) {
  const double raw = span / count;
  // Up to 30 seconds per tick the decimal steps serve: a span of 60 with a count of 12 gives raw 5
  // and a step of 5 s.
  if (raw <= 30) return std::max(tick_step(span, count), raw > 5 ? 10.0 : 0.0);
  // Decimal steps would fall on odd clock times here, so the candidates are round minutes and
  // hours. An hour with a count of 12 gives raw 300 and so a tick each 5 minutes.
  for (double m : {60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0, 18000.0, 36000.0}) {
    if (m >= raw) return m;
  }
  // Past ten hours per tick the decimal rule applies again, in hours. The count is 1 because raw
  // is already the length of one tick: 50 hours stays 50 hours.
  return 3600.0 * tick_step(raw / 3600.0, 1);
}

// Seconds as s (below a minute of span), m:ss or h:mm:ss.
std::string time_label(double t, double step, double span) {
  // The format follows the span, not t, so the labels along one axis share it.
  if (span < 60) return tick_label(t, step);
  // Rounded, not truncated: t is a sum of steps and may lie a hair under a whole second, which
  // truncation would show as one second less.
  const auto total = static_cast<long long>(std::llround(t));
  char buf[32];
  if (span < 3600) {
    std::snprintf(buf, sizeof buf, "%lld:%02lld", total / 60, total % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
  }
  return buf;
}

// Which pixel columns of the plot a set of spans covers.
class Coverage {
 public:
  // Needs to > from, since add() divides by their difference; write() keeps them apart by its 1 ms
  // minimum.
  Coverage(std::size_t columns, double from, double to)
      : cover_(columns, false), from_(from), to_(to) {}
  void add(double start, double end) {
    // Spans that merely touch an edge of the window are dropped. This also keeps the column
    // numbers below within range for the casts to an unsigned type.
    if (end <= from_ || start >= to_) return;
    const double w = static_cast<double>(cover_.size()) / (to_ - from_);
    // Start rounds down and end rounds up, so a span shorter than a column still shows. With 1024
    // columns over 10.24 s, w is 100 and a span from 1.001 to 1.002 s covers column 100 alone.
    const auto a = static_cast<std::size_t>(std::max(0.0, std::floor((start - from_) * w)));
    const auto b = static_cast<std::size_t>(
        std::min(static_cast<double>(cover_.size()), std::ceil((end - from_) * w)));
    // Marking is idempotent, so spans may overlap and come in any order.
    for (std::size_t c = a; c < b; ++c) cover_[c] = true;
  }
  // Calls fn(first, last + 1) for each run of covered columns.
  template <typename Fn>
  void runs(Fn &&fn) const {
    for (std::size_t c = 0; c < cover_.size();) {
      if (!cover_[c]) {
        ++c;
        continue;
      }
      // Extends to the end of the covered stretch, so adjoining spans come out as one run and gaps
      // narrower than a column vanish.
      std::size_t e = c;
      while (e < cover_.size() && cover_[e]) ++e;
      fn(c, e);
      c = e;
    }
  }

 private:
  std::vector<bool> cover_;
  double from_, to_;
};

// Text written to a file in pieces, the first failure kept; the file takes
// its place when closed without one.
class SvgFile {
 public:
  explicit SvgFile(const std::string &path) : file_(path) {
    // The stream gets a duplicate descriptor because fclose() closes the one it owns; file_ keeps
    // its own for the commit.
    const int fd = ::dup(file_.fd());
    f_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!f_) {
      // errno is saved first, as close() may overwrite it.
      const int e = errno;
      if (fd >= 0) ::close(fd);
      throw std::runtime_error("cannot write (" + std::string(std::strerror(e)) + ")");
    }
  }
  // f_ is still set here when an exception cut the drawing short. The stream is closed without a
  // commit.
  ~SvgFile() {
    if (f_) std::fclose(f_);
  }
  SvgFile &operator<<(const std::string &s) {
    // After the first failure further output is dropped, so callers can chain writes unchecked and
    // learn of the error from close(). EIO stands in when a short write left errno at 0.
    if (err_ == 0 && std::fwrite(s.data(), 1, s.size(), f_) != s.size()) err_ = errno ? errno : EIO;
    return *this;
  }
  // The order matters: flush, close the stream, then commit, so that buffered text has been handed
  // to the system before the file takes its place.
  void close() {
    if (err_ == 0 && std::fflush(f_) != 0) err_ = errno ? errno : EIO;
    // Closes even after an earlier error, to release the descriptor, but does not replace that
    // error.
    if (std::fclose(f_) != 0 && err_ == 0) err_ = errno ? errno : EIO;
    // Cleared before the throw below, or the destructor would close the stream a second time.
    f_ = nullptr;
    if (err_ != 0)
      throw std::runtime_error("cannot write (" + std::string(std::strerror(err_)) + ")");
    file_.commit();
  }
  void fail(int e) {
    if (err_ == 0) err_ = e;
  }

 private:
  AtomicFile file_;
  std::FILE *f_ = nullptr;
  int err_ = 0;
};

// Copies the object's bytes, padding included, so T must be trivially copyable and the spool must
// be read back with the same T: frames_ as PlotFrame, segments_ as Segment.
template <typename T>
void append_record(Spool &spool, const T &rec) {
  spool.append(std::string_view(reinterpret_cast<const char *>(&rec), sizeof rec));
}

// Calls fn for every record of type T in spool.
template <typename T, typename Fn>
bool each_record(const Spool &spool, Fn &&fn) {
  // Chunks need not end on a record boundary. Whole records are taken from carry and the rest
  // waits for the next chunk: with 24-byte records, a chunk of 100 bytes yields four and leaves 4
  // bytes.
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

// Capacity should be even, as the default 2^20 is: merging works in pairs, and the last of an odd
// number of ranges would have no partner.
Envelope::Envelope(std::size_t capacity) : capacity_(capacity) {}

// Amortized constant time: a merge touches the whole array, but the next one comes only after as
// many samples again as were added so far.
void Envelope::add(int16_t v) {
  auto idx = static_cast<std::size_t>(n_ / width_);
  // True just when all ranges are full. With capacity 4 and width 1, the fifth sample has index 4:
  // the ranges merge to two of width 2, and the index becomes 4 / 2 = 2, a new range.
  if (idx >= capacity_) {
    // Merge neighbours: half as many ranges, twice as wide.
    for (std::size_t k = 0; k < capacity_ / 2; ++k) {
      // Merging in place works going upwards, since slots 2k and 2k + 1 are read before any later
      // step writes to them.
      min_[k] = std::min(min_[2 * k], min_[2 * k + 1]);
      max_[k] = std::max(max_[2 * k], max_[2 * k + 1]);
    }
    min_.resize(capacity_ / 2);
    max_.resize(capacity_ / 2);
    width_ *= 2;
    // Must follow the doubling; the old index would point past the halved arrays.
    idx = static_cast<std::size_t>(n_ / width_);
  }
  // Samples arrive in order, so a missing index is exactly the next one and push_back puts it in
  // the right place.
  if (idx >= min_.size()) {
    min_.push_back(v);
    max_.push_back(v);
  } else {
    min_[idx] = std::min(min_[idx], v);
    max_[idx] = std::max(max_[idx], v);
  }
  ++n_;
}

// An empty interval, or one past the recorded samples, leaves *mn at 32767 and *mx at -32768.
// Callers must rule that out before drawing; write() does so by limiting b to samples().
void Envelope::range(int64_t a, int64_t b, int *mn, int *mx) const {
  *mx = -32768;
  *mn = 32767;
  if (b <= a) return;
  const auto first = static_cast<std::size_t>(a / width_);
  // b is exclusive, hence b - 1: with width 4, samples [4, 8) lie in range 1 alone.
  const auto last = static_cast<std::size_t>((b - 1) / width_);
  for (std::size_t k = first; k <= last && k < min_.size(); ++k) {
    *mn = std::min(*mn, static_cast<int>(min_[k]));
    *mx = std::max(*mx, static_cast<int>(max_[k]));
  }
}

void PlotRecorder::samples(const int16_t *left, const int16_t *right, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    // A null right means mono. Two channels are averaged in int, so the sum cannot overflow 16
    // bits, and the shift rounds down: 3 and 4 give 3.
    const auto v = right ? static_cast<int16_t>((left[k] + right[k]) >> 1) : left[k];
    // Widened first because the magnitude of -32768 does not fit in 16 bits. peak_ starts at 1, so
    // silence cannot lead to a division by zero or the logarithm of zero in write().
    peak_ = std::max(peak_, std::abs(static_cast<int>(v)));
    envelope_.add(v);
  }
}

void PlotRecorder::frame(const FrameRecord &f) {
  // Seeds the range from real data; the initial zeros would otherwise stretch the score axis to 0
  // dB.
  if (frame_count_ == 0) {
    ymin_ = ymax_ = f.score_db;
    first_threshold_ = f.threshold_db;
  }
  // The threshold counts towards the range too, so that the dashed line stays inside the panel.
  ymin_ = std::min({ymin_, f.score_db, static_cast<double>(f.threshold_db)});
  ymax_ = std::max({ymax_, f.score_db, static_cast<double>(f.threshold_db)});
  last_threshold_ = f.threshold_db;
  ++frame_count_;
  append_record(frames_, PlotFrame{f.end_sample, f.score_db, f.threshold_db, f.probability});
}

void PlotRecorder::segment(const Segment &s) { append_record(segments_, s); }

// Call after the run: the rate comes from start() and the duration from end(). Recording is left
// untouched, as the spools are only replayed.
void PlotRecorder::write(const std::string &path) const {
  const int rate = st_.rate;
  // At least 1 ms, so that an empty run still has an axis and nothing divides by zero.
  const double duration = std::max(static_cast<double>(total_) / rate, 1e-3);
  // The window drawn: [from, to) in seconds.
  const double from = std::min(std::max(window_from_, 0.0), duration - 1e-3);
  // An end at or before the start means the end of the run, so the default window of 0 to 0 draws
  // everything.
  const double to = window_to_ > from ? std::min(window_to_, duration) : duration;
  const double span = std::max(to - from, 1e-3);
  auto x_of = [&](double t) { return kLeft + kPlotWidth * (t - from) / span; };
  const auto columns = static_cast<std::size_t>(kPlotWidth);
  // The clamp puts t == to, which works out as column 1024, into the last column, 1023.
  const auto column_of = [&](double t) {
    return static_cast<std::size_t>(std::clamp((t - from) / span * static_cast<double>(columns),
                                               0.0, static_cast<double>(columns) - 1));
  };

  // Records the temporary folder could not hold: say so, not a write error
  // of the plot's own disk.
  const auto held_error = [this] { return frames_.error() ? frames_.error() : segments_.error(); };
  // Checked before SvgFile is made, so a run with lost records does not touch the output path.
  if (held_error() != 0) {
    throw std::runtime_error("not written: " + spool_error_text(held_error()));
  }
  SvgFile s(path);
  s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) + "\" height=\"" +
           num(kHeight) + "\" viewBox=\"0 0 " + num(kWidth) + " " + num(kHeight) +
           "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  s << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  // The title may be a file name, which can contain & or <, so it is escaped.
  s << "<text x=\"" + num(kLeft) + "\" y=\"22\" font-size=\"15\">" + xml_text(title_) + "</text>\n";
  char info[256];
  std::snprintf(info, sizeof info,
                "%d Hz, api %s, blocks of %d samples, frames of %d samples, threshold %d dB, "
                "hangover %d frames, attenuation %d dB",
                rate, detector_path_name(st_.detector_path), st_.block_samples, st_.frame_samples,
                st_.threshold_db, st_.hangover_frames, st_.attenuation_db);
  s << "<text x=\"" + num(kLeft) + "\" y=\"40\" fill=\"#444\">" + xml_text(info) + "</text>\n";

  // Voice segments, shaded over both panels and in their strip, by pixel
  // column (the file does not grow with the number of segments).
  Coverage voice(columns, from, to), ref(columns, from, to);
  // ok gathers the outcome of both replays and is tested just before the file is closed.
  bool ok = each_record<Segment>(segments_, [&](const Segment &seg) {
    voice.add(static_cast<double>(seg.start) / rate, static_cast<double>(seg.end) / rate);
  });
  // Reference spans are already in seconds, while segments are in samples and are divided by the
  // rate.
  for (const TimeSpan &r : reference_) ref.add(r.start, r.end);
  s << "<g fill=\"#2ca02c\" fill-opacity=\"0.18\">\n";
  voice.runs([&](std::size_t a, std::size_t b) {
    for (auto [top, bottom] :
         {std::pair{kWaveTop, kWaveBottom}, std::pair{kScoreTop, kScoreBottom}}) {
      s << "<rect x=\"" + num(kLeft + static_cast<double>(a)) + "\" y=\"" + num(top) +
               "\" width=\"" + num(static_cast<double>(b - a)) + "\" height=\"" +
               num(bottom - top) + "\"/>\n";
    }
  });
  s << "</g>\n";
  // The label and grey background are drawn even without spans, so "nothing found" looks different
  // from "not asked for".
  const auto strip = [&](const Coverage &c, double top, const char *fill, const char *cls,
                         const char *label) {
    s << "<text x=\"" + num(kLeft - 6) + "\" y=\"" + num(top + kStrip - 2) +
             "\" text-anchor=\"end\" font-size=\"11\" fill=\"#222\">" + label + "</text>\n";
    s << "<rect x=\"" + num(kLeft) + "\" y=\"" + num(top) + "\" width=\"" + num(kPlotWidth) +
             "\" height=\"" + num(kStrip) + "\" fill=\"#f4f4f4\"/>\n<g fill=\"" + fill + "\">\n";
    c.runs([&](std::size_t a, std::size_t b) {
      s << std::string("<rect class=\"") + cls + "\" x=\"" + num(kLeft + static_cast<double>(a)) +
               "\" y=\"" + num(top) + "\" width=\"" + num(static_cast<double>(b - a)) +
               "\" height=\"" + num(kStrip) + "\"/>\n";
    });
    s << "</g>\n";
  };
  strip(voice, kVoiceTop, "#2ca02c", "voice", "voice");
  // Depends on reference() having been called, not on the list having entries: labels without
  // speech give an empty strip.
  if (has_reference_) strip(ref, kRefTop, "#9467bd", "reference", "reference");

  // Time grid and axis labels: seconds, m:ss or h:mm:ss.
  const double tstep = time_step(span, 12);
  // The first multiple of the step inside the window: from 12 to 40 s the step is 5, and ceil(2.4)
  // * 5 starts the grid at 15. The small tolerance keeps a tick that lies on the edge.
  const double first_tick = std::ceil(from / tstep - 1e-9) * tstep;
  s << "<g stroke=\"#ddd\" stroke-width=\"1\">\n";
  for (double t = first_tick; t <= to + 1e-9; t += tstep) {
    const std::string x = num(x_of(t));
    s << "<line x1=\"" + x + "\" y1=\"" + num(kWaveTop) + "\" x2=\"" + x + "\" y2=\"" +
             num(kWaveBottom) + "\"/>\n";
    s << "<line x1=\"" + x + "\" y1=\"" + num(kScoreTop) + "\" x2=\"" + x + "\" y2=\"" +
             num(kScoreBottom) + "\"/>\n";
  }
  s << "</g>\n<g text-anchor=\"middle\" fill=\"#222\">\n";
  // Repeats the stepping of the grid loop so that each label sits under its line.
  for (double t = first_tick; t <= to + 1e-9; t += tstep) {
    const std::string label = time_label(t, tstep, span);
    s << "<text x=\"" + num(x_of(t)) + "\" y=\"" + num(kWaveBottom + 15) + "\">" + label +
             "</text>\n";
    s << "<text x=\"" + num(x_of(t)) + "\" y=\"" + num(kScoreBottom + 15) + "\">" + label +
             "</text>\n";
  }
  const char *unit = span < 60 ? "time (s)" : span < 3600 ? "time (m:ss)" : "time (h:mm:ss)";
  s << "<text x=\"" + num(kLeft + kPlotWidth / 2) + "\" y=\"" + num(kScoreBottom + 36) + "\">" +
           unit + "</text>\n</g>\n";

  // Waveform envelope: min and max per pixel column, scaled to the peak.
  const int peak = peak_;
  // mid is 159 and half is 99: the 4 units taken off keep the loudest sample clear of the frame.
  const double mid = (kWaveTop + kWaveBottom) / 2, half = (kWaveBottom - kWaveTop) / 2 - 4;
  // Columns without samples stay on the middle line, so the outline has no holes.
  std::vector<double> hi(columns, mid), lo(columns, mid);
  const auto first_sample = static_cast<int64_t>(from * rate);
  const auto window = static_cast<int64_t>(span * rate);
  for (std::size_t c = 0; c < columns && window > 0; ++c) {
    // Edges come from the column index by integer arithmetic, so neighbours share them and no
    // error builds up. With 16000 samples, column 0 is [0, 15) and column 1 is [15, 31).
    int64_t a = first_sample + static_cast<int64_t>(c) * window / static_cast<int64_t>(columns);
    int64_t b = first_sample + static_cast<int64_t>(c + 1) * window / static_cast<int64_t>(columns);
    // With fewer samples than columns a and b can coincide; each column then takes one sample, and
    // neighbours repeat it. The limit to the recorded samples comes last so that it wins.
    b = std::min(std::max(b, a + 1), envelope_.samples());
    if (a >= b) continue;
    int mx = -32768, mn = 32767;
    envelope_.range(a, b, &mn, &mx);
    // SVG's y grows downwards, hence the subtraction. The peak is that of the whole run, so
    // different windows of a run share one scale.
    hi[c] = mid - half * mx / peak;
    lo[c] = mid - half * mn / peak;
  }
  std::string poly = "<polygon fill=\"#1f4e99\" fill-opacity=\"0.85\" stroke=\"none\" points=\"";
  for (std::size_t c = 0; c < columns; ++c)
    poly += num(kLeft + static_cast<double>(c)) + "," + num(hi[c]) + " ";
  // Back along the minima at each column's right edge, one unit over from the maxima, so that a
  // flat signal still has some area. The loop test counts an unsigned index down to 0.
  for (std::size_t c = columns; c-- > 0;)
    poly += num(kLeft + static_cast<double>(c) + 1) + "," + num(lo[c]) + " ";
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
  // Without frames ymin_ and ymax_ were never set, so there is no score scale to draw.
  if (frame_count_ == 0) {
    s << "<text x=\"" + num(kLeft + kPlotWidth / 2) + "\" y=\"" +
             num((kScoreTop + kScoreBottom) / 2) +
             "\" text-anchor=\"middle\" fill=\"#666\">no frames decided (bypass or forced "
             "decision)</text>\n";
  } else {
    // The 2 dB margins also make the scale at least 4 dB high, so y_of cannot divide by zero when
    // score and threshold are constant and equal.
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
    // Score and threshold per pixel column: the score's range, the
    // threshold's last value in the column.
    std::vector<double> smin(columns, NAN), smax(columns, NAN), thr(columns, NAN),
        pmax(columns, NAN);
    // The replay stands left of && so that it runs whatever ok already holds.
    ok = each_record<PlotFrame>(
             frames_,
             [&](const PlotFrame &f) {
               const double t = static_cast<double>(f.end_sample) / rate;
               // Frames are placed by their end; those ending up to 0.05 s after the window go to
               // the last column through column_of's clamp.
               if (t < from || t > to + 0.05) return;
               const std::size_t c = column_of(t);
               // NaN marks a column without a frame yet. Keeping both extremes means brief spikes
               // survive when many frames share a column.
               smin[c] = std::isnan(smin[c]) ? f.score_db : std::min(smin[c], f.score_db);
               smax[c] = std::isnan(smax[c]) ? f.score_db : std::max(smax[c], f.score_db);
               thr[c] = f.threshold_db;
               // With the model off the value is -1 and the column stays NaN. Otherwise Q15 is
               // scaled to 0 to 1: 16384 is 0.5.
               if (f.probability >= 0) {
                 const double p = static_cast<double>(f.probability) / 32768;
                 pmax[c] = std::isnan(pmax[c]) ? p : std::max(pmax[c], p);
               }
             }) &&
         ok;
    std::string tline, upper, lower;
    double last_thr = first_threshold_;
    for (std::size_t c = 0; c < columns; ++c) {
      const std::string x = num(kLeft + static_cast<double>(c) + 0.5);
      // Columns without frames repeat the previous threshold, keeping the line unbroken; before
      // the first one it stands at the run's first threshold.
      if (!std::isnan(thr[c])) last_thr = thr[c];
      tline += x + "," + num(y_of(last_thr)) + " ";
      if (std::isnan(smin[c])) continue;
      upper += x + "," + num(y_of(smax[c])) + " ";
      // Prepending reverses the order, so that upper followed by lower walks once around the band.
      lower = x + "," + num(y_of(smin[c])) + " " + lower;
    }
    s << "<polyline fill=\"none\" stroke=\"#333\" stroke-width=\"1.2\" stroke-dasharray=\"6,4\" "
         "points=\"" +
             tline + "\"/>\n";
    // The score's band: its maximum left to right, its minimum back.
    s << "<polygon class=\"score\" fill=\"#d62728\" fill-opacity=\"0.5\" stroke=\"#d62728\" "
         "stroke-width=\"1\" stroke-linejoin=\"round\" points=\"" +
             upper + lower + "\"/>\n";
    // The speech model's probability (where it is in force), its largest in
    // each column, over the panel's height: 0 at the bottom, 1 at the top.
    std::string pline;
    for (std::size_t c = 0; c < columns; ++c) {
      if (std::isnan(pmax[c])) continue;
      pline += num(kLeft + static_cast<double>(c) + 0.5) + "," +
               num(kScoreBottom - pmax[c] * (kScoreBottom - kScoreTop)) + " ";
    }
    // No column had a probability, so neither the curve nor its legend is drawn.
    if (!pline.empty()) {
      s << "<polyline class=\"probability\" fill=\"none\" stroke=\"#2ca02c\" "
           "stroke-width=\"1.2\" points=\"" +
               pline + "\"/>\n";
      s << "<text x=\"" + num(kLeft + kPlotWidth - 4) + "\" y=\"" + num(kScoreTop - 4) +
               "\" text-anchor=\"end\" fill=\"#2ca02c\">speech probability (0 to 1, bottom to "
               "top)</text>\n";
    }
    // The threshold's value beside the panel, clear of the trace.
    const std::string lx = num(kLeft + kPlotWidth + 6);
    // last_thr now holds the value at the right edge of the line, which is where this label
    // stands.
    s << "<text class=\"threshold-label\" fill=\"#333\" font-size=\"11\"><tspan x=\"" + lx +
             "\" y=\"" + num(y_of(last_thr) - 3) + "\">threshold</tspan><tspan x=\"" + lx +
             "\" y=\"" + num(y_of(last_thr) + 10) + "\">" +
             std::to_string(static_cast<int>(last_thr)) + " dB</tspan></text>\n";
  }
  s << "</svg>\n";
  // Must come before close(): a replay that broke off would otherwise put an incomplete plot in
  // place.
  if (!ok) throw std::runtime_error("not written: " + spool_error_text(held_error()));
  s.close();
}

// The number goes before the extension: "a.svg" for the second of three inputs becomes "a-2.svg".
std::string plot_path_for(const std::string &path, std::size_t i, std::size_t count) {
  if (count <= 1) return path;
  std::string suffix = "-";
  suffix += std::to_string(i + 1);
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "out.d/plot" becomes "out.d/plot-2".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + suffix;
  return path.substr(0, dot) + suffix + path.substr(dot);
}

}  // namespace vtool
