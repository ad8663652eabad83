#include "tool_test_support.h"

#include <fcntl.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "velmora/vad.h"
#include "velmora_vad.h"

namespace tooltest {

pid_t spawn(const std::vector<std::string> &args, int in, int out, int err) {
  std::vector<std::string> argv_s = args;
  std::vector<char *> argv;
  for (std::string &a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (in < 0) {
      close(0);
    } else if (dup2(in, 0) < 0) {
      _exit(127);
    }
    if (dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int wait_exit(pid_t pid) {
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

int run_command(const std::vector<std::string> &args) {
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) throw std::runtime_error("cannot open /dev/null");
  const pid_t pid = spawn(args, null, null, null);
  close(null);
  return wait_exit(pid);
}

void sox(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {"sox", "-R", "-D"};
  argv.insert(argv.end(), args.begin(), args.end());
  if (run_command(argv) != 0) {
    std::string cmd;
    for (const std::string &a : argv) cmd += a + " ";
    throw std::runtime_error("failed: " + cmd);
  }
}

namespace {

ToolOutput run_argv(const std::vector<std::string> &argv,
                    const std::optional<std::string> &stdin_data,
                    const std::optional<std::string> &stdout_path) {
  TempDir io;
  const std::string in_path = io.path("stdin"), err_path = io.path("stderr");
  const std::string out_path = stdout_path.value_or(io.path("stdout"));
  if (stdin_data) write_bytes(in_path, *stdin_data);
  const int in = open(stdin_data ? in_path.c_str() : "/dev/null", O_RDONLY | O_CLOEXEC);
  const int out =
      open(out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (stdout_path ? 0 : O_TRUNC), 0644);
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0 || err < 0) throw std::runtime_error("cannot open the tool's streams");
  const pid_t pid = spawn(argv, in, out, err);
  close(in);
  close(out);
  close(err);
  ToolOutput r;
  r.status = wait_exit(pid);
  if (!stdout_path) r.out = read_bytes(out_path);
  r.err = read_bytes(err_path);
  return r;
}

}  // namespace

ToolOutput run_tool(const std::vector<std::string> &args,
                    const std::optional<std::string> &stdin_data,
                    const std::optional<std::string> &stdout_path) {
  std::vector<std::string> argv = {VELMORA_VAD_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_argv(argv, stdin_data, stdout_path);
}

ToolOutput run_fixed(const std::vector<std::string> &args,
                     const std::optional<std::string> &stdin_data,
                     const std::optional<std::string> &stdout_path) {
  std::vector<std::string> fixed = {"--fixed"};
  fixed.insert(fixed.end(), args.begin(), args.end());
  return run_tool(fixed, stdin_data, stdout_path);
}

ToolOutput run_program(const std::vector<std::string> &argv) {
  return run_argv(argv, std::nullopt, std::nullopt);
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-tool-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

namespace {

// Deterministic pseudo-random numbers for noise.
struct Lcg {
  uint32_t s;
  int next(int range) {  // uniform in [-range, range]
    s = s * 1664525u + 1013904223u;
    return static_cast<int>((s >> 8) % static_cast<uint32_t>(2 * range + 1)) - range;
  }
};

int16_t clip16(double v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : std::lround(v)));
}

double harmonic_tone(double t, double f) {
  return (std::sin(2 * M_PI * f * t) + 0.5 * std::sin(4 * M_PI * f * t) +
          0.25 * std::sin(6 * M_PI * f * t)) /
         1.75;
}

}  // namespace

std::vector<int16_t> make_bursts(int rate, double seconds, const std::vector<Span> &bursts,
                                 int amplitude, uint32_t seed) {
  Lcg rng{seed};
  const auto n = static_cast<std::size_t>(std::lround(seconds * rate));
  std::vector<int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    double v = rng.next(2);
    for (const Span &b : bursts) {
      if (t >= b.start && t < b.end) v += amplitude * harmonic_tone(t, 220.0);
    }
    s[i] = clip16(v);
  }
  return s;
}

std::vector<int16_t> make_varied(int rate, double seconds, uint32_t seed) {
  Lcg rng{seed};
  const auto n = static_cast<std::size_t>(std::lround(seconds * rate));
  std::vector<int16_t> s(n);
  // Pieces of 0.05 to 0.6 s, each silence, tone or noise at some level.
  std::size_t i = 0;
  int piece = 0;
  while (i < n) {
    const auto len = static_cast<std::size_t>((0.05 + 0.55 * (rng.next(1000) + 1000) / 2000.0) * rate);
    const int kind = (piece++) % 4;
    const double level = 200.0 + 40.0 * (rng.next(100) + 100);
    for (std::size_t k = 0; k < len && i < n; ++k, ++i) {
      const double t = static_cast<double>(i) / rate;
      double v = 0;
      if (kind == 1) v = level * harmonic_tone(t, 180.0 + piece * 37.0);
      if (kind == 2) v = rng.next(static_cast<int>(level));
      if (kind == 3) v = rng.next(3);
      s[i] = clip16(v);
    }
  }
  return s;
}

std::vector<int16_t> interleave(const std::vector<std::vector<int16_t>> &channels) {
  std::vector<int16_t> out;
  const std::size_t n = channels.at(0).size();
  out.reserve(n * channels.size());
  for (std::size_t i = 0; i < n; ++i) {
    for (const auto &c : channels) out.push_back(c.at(i));
  }
  return out;
}

namespace {
void put16(std::string &s, unsigned v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string &s, uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}
}  // namespace

std::string wav_header_bytes(unsigned format_tag, unsigned channels, unsigned rate,
                             unsigned bits, uint32_t declared_data_bytes,
                             const std::string &data) {
  std::string s = "RIFF";
  put32(s, 36 + declared_data_bytes);
  s += "WAVEfmt ";
  put32(s, 16);
  put16(s, format_tag);
  put16(s, channels);
  put32(s, rate);
  put32(s, rate * channels * bits / 8);
  put16(s, channels * bits / 8);
  put16(s, bits);
  s += "data";
  put32(s, declared_data_bytes);
  return s + data;
}

std::string wav_bytes(const std::vector<int16_t> &interleaved, int rate, int channels) {
  std::string data;
  data.reserve(interleaved.size() * 2);
  for (int16_t v : interleaved) put16(data, static_cast<uint16_t>(v));
  return wav_header_bytes(1, static_cast<unsigned>(channels), static_cast<unsigned>(rate), 16,
                          static_cast<uint32_t>(data.size()), data);
}

void write_bytes(const std::string &path, const std::string &bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string read_bytes(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_sndfile(const std::string &path, const std::vector<int16_t> &interleaved, int rate,
                   int channels, int format) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error("sf_open " + path + ": " + sf_strerror(nullptr));
  sf_writef_short(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size()) / channels);
  sf_close(f);
}

std::vector<int16_t> read_sndfile(const std::string &path) {
  SF_INFO info{};
  SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) throw std::runtime_error("sf_open " + path + ": " + sf_strerror(nullptr));
  std::vector<int16_t> s(static_cast<std::size_t>(info.frames));
  const sf_count_t got = sf_readf_short(f, s.data(), info.frames);
  sf_close(f);
  if (got != info.frames) throw std::runtime_error("short read of " + path);
  return s;
}

std::vector<Span> parse_text_segments(const std::string &out) {
  std::vector<Span> segs;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    double a = 0, b = 0;
    char extra = 0;
    if (std::sscanf(line.c_str(), "%lf %lf %c", &a, &b, &extra) == 2) segs.push_back({a, b});
  }
  return segs;
}

std::vector<std::vector<std::string>> parse_csv_rows(const std::string &out) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(out);
  std::string line;
  bool header = true;
  while (std::getline(lines, line)) {
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = line.find(',', start);
      cells.push_back(line.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    rows.push_back(cells);
  }
  return rows;
}

int frame_size_for(int rate) {
  const int n = velmora_vad_rate_frame_samples(rate);
  if (n < 0) throw std::invalid_argument("unsupported rate " + std::to_string(rate));
  return n;
}

int64_t first_sample_at(double t, int rate) {
  auto i = static_cast<int64_t>(std::floor(t * rate));
  while (i > 0 && static_cast<double>(i) / rate >= t) --i;
  while (static_cast<double>(i) / rate < t) ++i;
  return i;
}

namespace {

// The frame grid of a fresh detector with frames of n samples: the first
// frame holds samples 0 to n-1, every later one n-1 samples (the position
// counter restarts at 1). Frame k is decided with its last sample, so it
// ends at end(k) = n + k(n-1), one past that sample.
struct FrameGrid {
  int64_t n;
  int64_t end(int64_t k) const { return n + k * (n - 1); }
  int64_t start(int64_t k) const { return k == 0 ? 0 : end(k) - (n - 1); }
  // The frame holding sample s.
  int64_t holding(int64_t s) const { return s < n ? 0 : (s - n) / (n - 1) + 1; }
  // The first frame starting at or after sample s.
  int64_t first_from(int64_t s) const {
    const int64_t k = holding(s);
    return start(k) == s ? k : k + 1;
  }
};

// A block returns the decision of the last frame decided in it, so the
// decision of a frame ending at e (last sample e-1) shows from the start of
// the block holding sample e-1.
int64_t shown_from(int64_t frame_end, int64_t block) { return (frame_end - 1) / block * block; }

}  // namespace

// Frames 0-25 are the warm-up (voice whatever they hold), the next
// `hangover` frames of noise are the hangover, and the frame after them is
// the first silent one: the segment ends where the block deciding it starts.
int64_t warmup_segment_end(int rate, int block, int hangover) {
  const FrameGrid g{frame_size_for(rate)};
  return shown_from(g.end(26 + hangover), block);
}

// Over the noise floor every frame scores at or below the threshold; a frame
// lying wholly inside a burst scores far above it. A burst [s0, s1):
//  - the first voice frame is the one holding s0 (if its few burst samples
//    are enough) or at the latest the first one starting at or after s0; the
//    segment starts at the block deciding it, so never earlier than the block
//    deciding the frame holding s0 (which starts less than a block before
//    s0: the start may precede the burst by up to block-1 samples, whatever
//    the frame size);
//  - the last voice frame is at the earliest the last one ending by s1, at
//    the latest the first one starting at or after s1 (it may still hold the
//    high-pass filters' ringing); `hangover` frames follow, and the segment
//    ends where the block deciding the next frame starts.
SegmentBounds burst_segment_bounds(int rate, int block, int hangover, const Span &burst) {
  const FrameGrid g{frame_size_for(rate)};
  const int64_t s0 = first_sample_at(burst.start, rate);
  const int64_t s1 = first_sample_at(burst.end, rate);
  SegmentBounds b;
  b.start_min = shown_from(g.end(g.holding(s0)), block);
  b.start_max = shown_from(g.end(g.first_from(s0)), block);
  b.end_min = shown_from(g.end(g.holding(s1) - 1 + hangover + 1), block);
  b.end_max = shown_from(g.end(g.first_from(s1) + hangover + 1), block);
  return b;
}

RefRun reference_run(const std::vector<int16_t> &left, const std::vector<int16_t> *right,
                     const RefConfig &cfg) {
  // Load-time signal path, then the client's configuration sequence.
  m_VAD_data1[0] = m_VAD_data1[1] = m_VAD_data2[0] = m_VAD_data2[1] = 0;
  m_counter = 0;
  m_VAD_ENERGY = 0;
  m_VAD_DECISION = 1;
  std::vector<unsigned char> mem(sizeof(VadHandle) + 2 * sizeof(int16_t));
  auto *h = reinterpret_cast<VadHandle *>(mem.data());
  int16_t one = 0;
  VoiceActivityDetectionInit();
  VoiceActivityDetectionConfigAll(h, cfg.rate, 2 * cfg.block_samples, &one, 1, 0, 0, 0);
  if (cfg.attenuation_db) Zorva_VOR_SetMode(*cfg.attenuation_db);
  if (cfg.threshold_db) {
    Zorva_VOR_SetThr(*cfg.threshold_db);
    if (*cfg.threshold_db == 0.0) VOICE_THR = 0.0;
  }
  if (cfg.hangover) {
    Zorva_VOR_SetHangOverTime(*cfg.hangover);
    if (*cfg.hangover == 0) m_HangOverCnt_thrs = 0;
  }

  auto gain = [](int16_t s) { return static_cast<int16_t>((29491 * s) >> 14); };
  RefRun run;
  const int n = m_vad_frame_size;
  double energy = 0;  // sum of the squared filtered samples of the current frame
  int decision = 0;
  std::vector<int> block_decisions;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const int count_before = m_frm_cnt;
    if (cfg.engine) {
      const int16_t l = gain(left[i]);
      const int16_t r = right ? gain((*right)[i]) : l;
      decision = right ? Zorva_VOR(&l, &r, 1) : Zorva_VOR(&l, &l, 1);
    } else {
      one = left[i];
      h->pInOut = &one;
      h->frameLength = 2;
      decision = VoiceActivityDetectionExe(h);
    }
    energy += static_cast<double>(m_left_tmp[0]) * m_left_tmp[0];
    if (m_frm_cnt != count_before) {
      RefFrame f;
      f.end_sample = static_cast<int64_t>(i) + 1;
      const double rms = std::sqrt((energy / 1073741824.0 + 0.0001) / (n + 1));
      f.level_db = 20.0 * std::log10(rms);
      f.background_db = 20.0 * std::log10(m_MeanE);
      f.score_db = f.level_db - f.background_db;
      f.threshold_db = static_cast<int>(std::trunc(VOICE_THR));
      f.hangover = m_HangOverCnt;
      f.decision = m_VAD_DECISION;
      run.frames.push_back(f);
      energy = 0;
    }
    if ((i + 1) % static_cast<std::size_t>(cfg.block_samples) == 0 || i + 1 == left.size()) {
      block_decisions.push_back(decision);
    }
  }
  // Segments: runs of voice blocks.
  const double b = cfg.block_samples;
  const double total = static_cast<double>(left.size());
  for (std::size_t k = 0; k < block_decisions.size(); ++k) {
    if (!block_decisions[k]) continue;
    const double kd = static_cast<double>(k);
    const double start = kd * b / cfg.rate, end = std::min((kd + 1) * b, total) / cfg.rate;
    if (!run.segments.empty() && std::fabs(run.segments.back().end - start) < 1e-12) {
      run.segments.back().end = end;
    } else {
      run.segments.push_back({start, end});
    }
  }
  return run;
}

RefConfig ref_config(int rate, int block, bool engine, std::optional<double> thr,
                     std::optional<int> hang, std::optional<int> att) {
  RefConfig c;
  c.rate = rate;
  c.block_samples = block;
  c.engine = engine;
  c.threshold_db = thr;
  c.hangover = hang;
  c.attenuation_db = att;
  return c;
}

void PrintTo(const SettingsCase &c, std::ostream *os) {
  *os << c.rate << " Hz,";
  for (const std::string &a : c.args) *os << " " << a;
  if (c.args.empty()) *os << " default settings";
}

}  // namespace tooltest
