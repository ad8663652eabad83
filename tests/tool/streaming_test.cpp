// The tool on streams: truncated inputs processed as far as they go, a slow
// pipe answered while it is still being written, a named pipe read like a
// file, and output that cannot be written reported.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tool_test_support.h"

namespace tooltest {
namespace {

const std::vector<Span> kBursts = {{1.5, 2.5}, {3.5, 4.0}};

struct TruncatedCase {
  std::string name;
  std::string ext;          // of the sox-made file
  std::vector<std::string> tool_args;
  bool through_stdin;
  std::size_t cut_bytes;    // bytes kept; 0: half the file
  std::string warning;      // expected in the one warning line
};

void PrintTo(const TruncatedCase &c, std::ostream *os) {
  *os << c.name << ", " << (c.cut_bytes ? std::to_string(c.cut_bytes) + " bytes" : "half") << " kept";
}

class Truncated : public testing::TestWithParam<TruncatedCase> {};

// What is there is processed: the trace is the full file's trace up to the
// cut; one warning line; exit status 0.
TEST_P(Truncated, ProcessesWhatIsThereAndWarns) {
  const TruncatedCase &c = GetParam();
  TempDir dir;
  const std::string original = dir.path("original.wav"), full = dir.path("full." + c.ext);
  write_bytes(original, wav_bytes(make_bursts(16000, 6.0, kBursts), 16000, 1));
  if (c.ext == "raw") {
    sox({original, "-t", "raw", full});
  } else {
    sox({original, full});
  }
  const std::string bytes = read_bytes(full);
  const std::size_t keep = c.cut_bytes ? c.cut_bytes : bytes.size() / 2;
  ASSERT_LT(keep, bytes.size());
  const std::string cut = dir.path("cut." + c.ext);
  write_bytes(cut, bytes.substr(0, keep));

  std::vector<std::string> args = c.tool_args;
  args.insert(args.end(), {"--frames", "--format", "csv"});
  std::vector<std::string> full_args = args, cut_args = args;
  full_args.push_back(full);
  cut_args.push_back(c.through_stdin ? "-" : cut);
  const ToolOutput whole = run_fixed(full_args);
  const ToolOutput part = c.through_stdin ? run_fixed(cut_args, bytes.substr(0, keep))
                                          : run_fixed(cut_args);
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(part.status, 0) << part.err;
  const std::string shown = c.through_stdin ? "standard input" : cut;
  const std::size_t at = part.err.find("velmora-vad: " + shown + ": " + c.warning);
  EXPECT_NE(at, std::string::npos) << part.err;
  EXPECT_EQ(part.err.find('\n', at), part.err.size() - 1) << part.err;
  auto rows = [](const std::string &out) {
    auto r = parse_csv_rows(out);
    for (auto &row : r) row.erase(row.begin());
    return r;
  };
  const auto want = rows(whole.out), got = rows(part.out);
  ASSERT_FALSE(got.empty());
  ASSERT_LT(got.size(), want.size());
  EXPECT_EQ(got, decltype(want)(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(got.size())));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Truncated,
    testing::Values(
        TruncatedCase{"wav", "wav", {}, false, 100000, "truncated data: the header declares 96000"},
        TruncatedCase{"wav_stdin", "wav", {}, true, 100001, "truncated data: the header declares 96000"},
        TruncatedCase{"aiff", "aiff", {}, false, 90000, "truncated data: the header declares 96000"},
        TruncatedCase{"au", "au", {}, false, 70000, "truncated data: the header declares 96000"},
        TruncatedCase{"w64", "w64", {}, false, 70001, "truncated data: the header declares 96000"},
        TruncatedCase{"caf", "caf", {}, false, 80000, "truncated data: the header declares 96000"},
        TruncatedCase{"flac", "flac", {}, false, 0, "truncated data: the header declares 96000"},
        TruncatedCase{"flac_stdin", "flac", {}, true, 0, "truncated data: the header declares 96000"},
        TruncatedCase{"nist_stdin", "nist", {}, true, 70000, "truncated data: the header declares 96000"},
        TruncatedCase{"raw_partial_frame", "raw", {"--raw", "--rate", "16000", "--channels", "1"},
                      true, 99999, "truncated data: the last 1 byte is not a whole 2-byte sample frame"}),
    [](const testing::TestParamInfo<TruncatedCase> &p) { return p.param.name; });

// Nothing decodable: still an error.
TEST(TruncatedToNothing, HeaderOnlyIsAnError) {
  TempDir dir;
  const std::string f = dir.path("h.wav");
  write_bytes(f, wav_header_bytes(1, 1, 16000, 16, 32000, ""));
  const ToolOutput r = run_fixed({f});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "velmora-vad: " + f + ": no audio samples\n");
}

// Reads a line from fd within timeout_ms; empty when none came.
std::string read_line(int fd, int timeout_ms, std::string *buffer) {
  for (;;) {
    const std::size_t nl = buffer->find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer->substr(0, nl);
      buffer->erase(0, nl + 1);
      return line;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return "";
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return "";
    buffer->append(buf, static_cast<std::size_t>(n));
  }
}

// The tool reading a pipe that the test writes, its output read as it comes
// (with the device's fixed settings, whose decisions come block by block).
class PipedTool {
 public:
  explicit PipedTool(const std::vector<std::string> &args) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe");
    }
    std::vector<std::string> argv = {VELMORA_VAD_TOOL, "--fixed"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The input pipe holds one page: it is writable again only once the
    // tool has read everything in it (wait_until_read).
    if (fcntl(in[1], F_SETPIPE_SZ, 4096) < 0) throw std::runtime_error("F_SETPIPE_SZ");
    pid_ = spawn(argv, in[0], out[1], err[1]);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    signal(SIGPIPE, SIG_IGN);
  }
  ~PipedTool() {
    close_input();
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
    if (pid_ > 0) wait_status();
  }
  PipedTool(const PipedTool &) = delete;
  PipedTool &operator=(const PipedTool &) = delete;

  bool write_all(const char *data, std::size_t n) { return write(in_, data, n) == static_cast<ssize_t>(n); }
  void close_input() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  // The next line of standard output, or "" when none comes within 20 s.
  std::string line() { return read_line(out_, 20000, &buffer_); }
  // Everything left on standard output.
  std::string rest() {
    std::string all;
    for (std::string l; !(l = line()).empty();) all += l + "\n";
    return all;
  }
  std::string err() {
    std::string e, b;
    for (std::string l; !(l = read_line(err_, 20000, &b)).empty();) e += l + "\n";
    return e;
  }
  void signal_interrupt() { kill(pid_, SIGINT); }
  // Waits until the tool has read everything written to its input: a pipe
  // of one page polls writable only when it is empty. False when that does
  // not happen within 20 s.
  bool wait_until_read() {
    pollfd p{in_, POLLOUT, 0};
    return poll(&p, 1, 20000) == 1 && (p.revents & POLLOUT) != 0;
  }
  int wait_status() {
    const int status = wait_exit(pid_);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string buffer_;
};

// A writer that pauses after the first seconds: the warm-up segment's line
// comes out while the writer waits, before the rest is written.
TEST(SlowPipe, FirstSegmentBeforeTheWriterEnds) {
  TempDir dir;
  const std::string wav = wav_bytes(make_bursts(16000, 6.0, kBursts), 16000, 1);
  const std::string file = dir.path("f.wav");
  write_bytes(file, wav);
  const ToolOutput from_file = run_fixed({"--hangover", "3", file});
  ASSERT_EQ(from_file.status, 0);

  PipedTool tool({"--hangover", "3", "-"});
  // The header and the first 1.4 s (the warm-up and its hangover, then
  // noise floor) first.
  const std::size_t first = 44 + 2 * 22400;
  ASSERT_TRUE(tool.write_all(wav.data(), first));
  const std::string line = tool.line();
  EXPECT_EQ(line + "\n", from_file.out.substr(0, from_file.out.find('\n') + 1));
  // Then the rest.
  EXPECT_TRUE(tool.write_all(wav.data() + first, wav.size() - first));
  tool.close_input();
  const std::string all = line + "\n" + tool.rest();
  EXPECT_EQ(tool.wait_status(), 0);
  EXPECT_EQ(all.substr(0, all.rfind(": duration")),
            from_file.out.substr(0, from_file.out.rfind(file + ": duration")) + "standard input");
}

// SIGINT while a segment is open: it closes at the last sample read, the
// summary and the JSON document are complete, exit status 130.
TEST(Interrupt, ReportsWhatWasDecided) {
  const std::vector<int16_t> s = make_bursts(16000, 6.0, {{0.0, 6.0}});
  const std::string wav = wav_bytes(s, 16000, 1);
  for (const char *format : {"text", "json"}) {
    SCOPED_TRACE(format);
    PipedTool tool({"--format", format, "-"});
    const std::size_t part = 44 + 2 * 16000 * 2;  // 2 s, all voice
    ASSERT_TRUE(tool.write_all(wav.data(), part));
    // Once the pipe is empty the tool has read (and will process) it all.
    ASSERT_TRUE(tool.wait_until_read());
    tool.signal_interrupt();
    const std::string out = tool.rest();
    EXPECT_EQ(tool.wait_status(), 130);
    EXPECT_EQ(tool.err(), "velmora-vad: interrupted: reported what was decided up to the last sample read\n");
    if (std::string(format) == "text") {
      EXPECT_EQ(out, "0.000 2.000\nstandard input: duration 2.000 s, voice 100.0 %, 1 segment\n");
    } else {
      EXPECT_NE(out.find("\"duration_s\": 2.000000"), std::string::npos) << out;
      EXPECT_NE(out.find("\"segments\": [{\"start\": 0.000000, \"end\": 2.000000}]}\n]}\n"),
                std::string::npos)
          << out;
    }
  }
}

// SIGINT with audio outputs: each is complete (a valid WAV of what was
// decided), replaces what was there, and no temporary file is left.
TEST(Interrupt, OutputsCompleteNoTemporaryFile) {
  TempDir dir;
  const std::string voiced = dir.path("voiced.wav"), plot = dir.path("p.svg");
  write_bytes(voiced, "previous");
  const std::string wav = wav_bytes(make_bursts(16000, 6.0, {{0.0, 6.0}}), 16000, 1);
  PipedTool tool({"--voiced-out", voiced, "--plot", plot, "-"});
  const std::size_t part = 44 + 2 * 16000 * 2;  // 2 s, all voice
  ASSERT_TRUE(tool.write_all(wav.data(), part));
  ASSERT_TRUE(tool.wait_until_read());
  tool.signal_interrupt();
  tool.rest();
  EXPECT_EQ(tool.wait_status(), 130);
  SF_INFO info{};
  SNDFILE *sf = sf_open(voiced.c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
  sf_close(sf);
  EXPECT_EQ(info.frames, 32000);
  EXPECT_NE(read_bytes(plot).find("</svg>"), std::string::npos);
  std::vector<std::string> files;
  DIR *d = opendir(dir.dir().c_str());
  ASSERT_NE(d, nullptr);
  while (const dirent *e = readdir(d)) {
    if (e->d_name[0] != '.' || std::string(e->d_name).size() > 2) files.push_back(e->d_name);
  }
  closedir(d);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"p.svg", "voiced.wav"}));
}

// A named pipe is read like the file written into it (FLAC, which
// libsndfile does not read from a pipe on its own).
TEST(NamedPipe, ReadLikeTheFile) {
  TempDir dir;
  const std::string wav = dir.path("f.wav"), flac = dir.path("f.flac"), fifo = dir.path("p.flac");
  write_bytes(wav, wav_bytes(make_bursts(16000, 5.0, kBursts), 16000, 1));
  sox({wav, flac});
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string bytes = read_bytes(flac);
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    close(fd);
  });
  const ToolOutput r = run_fixed({"--format", "csv", fifo});
  writer.join();
  const ToolOutput want = run_fixed({"--format", "csv", flac});
  ASSERT_EQ(r.status, 0) << r.err;
  auto strip = [](std::string out, const std::string &name) {
    for (std::size_t at; (at = out.find(name)) != std::string::npos;) out.erase(at, name.size());
    return out;
  };
  EXPECT_EQ(strip(r.out, fifo), strip(want.out, flac));
}

// Output that cannot be written: one line, status 2.
TEST(WriteErrors, StdoutAndPlotReported) {
  TempDir dir;
  const std::string f = dir.path("f.wav");
  write_bytes(f, wav_bytes(make_bursts(16000, 3.0, kBursts), 16000, 1));
  for (const char *format : {"text", "csv", "json"}) {
    const ToolOutput r = run_fixed({"--format", format, f}, std::nullopt, "/dev/full");
    EXPECT_EQ(r.status, 2) << format;
    EXPECT_EQ(r.err, "velmora-vad: standard output: cannot write (No space left on device)\n")
        << format;
  }
  const std::string full_svg = dir.path("full.svg");
  ASSERT_EQ(symlink("/dev/full", full_svg.c_str()), 0);
  const ToolOutput plot = run_fixed({"--plot", full_svg, f});
  EXPECT_EQ(plot.status, 2);
  EXPECT_EQ(plot.err, "velmora-vad: " + full_svg + ": cannot write (No space left on device)\n");
}

// Any bytes in a file name give valid JSON and SVG text.
TEST(FileNames, AnyBytesEscaped) {
  TempDir dir;
  const std::string f = dir.path(std::string("a\xff\x01\"b.wav"));
  write_bytes(f, wav_bytes(make_bursts(8000, 2.0, {{0.5, 1.0}}), 8000, 1));
  const std::string svg = dir.path("p.svg");
  const ToolOutput r = run_fixed({"--format", "json", "--plot", svg, f});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("a\xEF\xBF\xBD\\u0001\\\"b.wav\""), std::string::npos) << r.out;
  EXPECT_NE(read_bytes(svg).find("a\xEF\xBF\xBD\xEF\xBF\xBD&quot;b.wav</text>"), std::string::npos);
}

// Parallel runs: the same output as one file at a time, in input order.
TEST(Jobs, SameOutputInInputOrder) {
  TempDir dir;
  std::vector<std::string> files;
  for (int i = 0; i < 5; ++i) {
    files.push_back(dir.path("f" + std::to_string(i) + ".wav"));
    write_bytes(files.back(), wav_bytes(make_varied(16000, 1.0 + i, 40 + static_cast<uint32_t>(i)), 16000, 1));
  }
  files.push_back(dir.path("missing.wav"));
  for (const std::vector<std::string> &opts :
       {std::vector<std::string>{}, {"--frames", "--format", "csv"}, {"--format", "json"}}) {
    std::vector<std::string> one = opts, many = opts;
    one.insert(one.end(), {"-j", "1"});
    many.insert(many.end(), {"-j", "4"});
    one.insert(one.end(), files.begin(), files.end());
    many.insert(many.end(), files.begin(), files.end());
    const ToolOutput a = run_fixed(one), b = run_fixed(many);
    EXPECT_EQ(a.status, 2);
    EXPECT_EQ(b.status, 2);
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(b.err, a.err);
    if (opts.size() > 2 && opts[2] == "csv") {
      // One header for the whole run.
      EXPECT_EQ(a.out.find("file,"), 0u);
      EXPECT_EQ(a.out.find("\nfile,"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tooltest
