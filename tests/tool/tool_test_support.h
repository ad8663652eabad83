// Helpers of the velmora-vad tests: running the program, writing fixtures,
// parsing its output, and a reference run of the library in this process.
#ifndef VELMORA_TOOL_TEST_SUPPORT_H
#define VELMORA_TOOL_TEST_SUPPORT_H

#include <stdint.h>
#include <sys/types.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tooltest {

struct ToolOutput {
  int status = -1;  // exit status, or -1 if the program did not exit normally
  std::string out;
  std::string err;
};

// Runs velmora-vad with args; stdin_data, when given, is its standard input
// (otherwise /dev/null); stdout_path, when given, receives its standard
// output instead of the returned text.
ToolOutput run_tool(const std::vector<std::string> &args,
                    const std::optional<std::string> &stdin_data = std::nullopt,
                    const std::optional<std::string> &stdout_path = std::nullopt);

// run_tool with the device's fixed settings (--fixed): the runs whose
// decisions the library's own fixed-settings path gives.
ToolOutput run_fixed(const std::vector<std::string> &args,
                     const std::optional<std::string> &stdin_data = std::nullopt,
                     const std::optional<std::string> &stdout_path = std::nullopt);

// Runs argv as is (argv[0] searched on PATH), standard input /dev/null,
// its standard output and error returned.
ToolOutput run_program(const std::vector<std::string> &argv);

// Starts args[0] (searched on PATH) with in, out and err as its standard
// input, output and error (in < 0: standard input closed); other
// descriptors are expected close-on-exec.
pid_t spawn(const std::vector<std::string> &args, int in, int out, int err);
// Waits for pid: its exit status, or -1 when it did not exit normally.
int wait_exit(pid_t pid);

// Runs a program (found on PATH) with args, output discarded; its status.
int run_command(const std::vector<std::string> &argv);

// sox without dither and with a fixed random seed: the same output on every
// run. Throws when sox fails.
void sox(const std::vector<std::string> &args);

// A plain path as a JSON string literal.
inline std::string json_quoted(const std::string &s) { return "\"" + s + "\""; }

// A fresh directory, removed with its files at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  const std::string &dir() const { return dir_; }

 private:
  std::string dir_;
};

// A span of a fixture, in seconds.
struct Span {
  double start;
  double end;
};

// Mono fixture at rate: a noise floor of a few LSB, and in each span a
// 220 Hz tone with harmonics at the given peak amplitude (below the handle's
// wrap at 18204).
std::vector<int16_t> make_bursts(int rate, double seconds, const std::vector<Span> &bursts,
                                 int amplitude = 6000, uint32_t seed = 1);

// Mono fixture whose level changes often: silence, tones and noise of
// several levels, so that decisions switch and the hangover is exercised.
std::vector<int16_t> make_varied(int rate, double seconds, uint32_t seed = 7);

// Interleaves channels of equal length.
std::vector<int16_t> interleave(const std::vector<std::vector<int16_t>> &channels);

// A 16-bit PCM WAV file's bytes.
std::string wav_bytes(const std::vector<int16_t> &interleaved, int rate, int channels);

// Bytes of a WAV file with a hand-made header: fmt fields and the declared
// data length given, data appended as is.
std::string wav_header_bytes(unsigned format_tag, unsigned channels, unsigned rate,
                             unsigned bits, uint32_t declared_data_bytes,
                             const std::string &data);

void write_bytes(const std::string &path, const std::string &bytes);
std::string read_bytes(const std::string &path);

// Writes a file with libsndfile (format: SF_FORMAT_* major | subtype).
void write_sndfile(const std::string &path, const std::vector<int16_t> &interleaved, int rate,
                   int channels, int format);
// The 16-bit samples of a mono file, read with libsndfile; throws when it
// cannot be read whole.
std::vector<int16_t> read_sndfile(const std::string &path);

// The "START END" lines of the text output.
std::vector<Span> parse_text_segments(const std::string &out);

// CSV rows (split at commas; the tests use plain file names), header dropped.
std::vector<std::vector<std::string>> parse_csv_rows(const std::string &out);

// Frame size of the detector at a supported rate, in samples.
int frame_size_for(int rate);

// The first sample whose time i / rate is at or after t, as the fixture
// generators decide it.
int64_t first_sample_at(double t, int rate);

// Where the tool's segments must lie for a fixture of tone bursts over a
// noise floor, run from a fresh detector in blocks of `block` samples with
// a hangover of `hangover` frames; in samples.
struct SegmentBounds {
  int64_t start_min, start_max, end_min, end_max;
};
// The warm-up segment [0, end): its exact end.
int64_t warmup_segment_end(int rate, int block, int hangover);
// The segment of a burst [first_sample_at(burst.start), first_sample_at(burst.end)).
SegmentBounds burst_segment_bounds(int rate, int block, int hangover, const Span &burst);

// Reference run of the library in this process, one sample per call, with
// the state read after every call.
struct RefFrame {
  int64_t end_sample;
  double level_db, background_db, score_db;
  int threshold_db, hangover, decision;
};
struct RefConfig {
  int rate = 16000;
  int block_samples = 320;
  bool engine = false;
  std::optional<double> threshold_db;
  std::optional<int> hangover;
  std::optional<int> attenuation_db;
};
RefConfig ref_config(int rate, int block, bool engine = false, std::optional<double> thr = {},
                     std::optional<int> hang = {}, std::optional<int> att = {});

// A run of the tool with args, and the same settings for the reference run.
struct SettingsCase {
  std::string name;
  int rate;
  std::vector<std::string> args;
  RefConfig cfg;
};
void PrintTo(const SettingsCase &c, std::ostream *os);
struct RefRun {
  std::vector<RefFrame> frames;
  std::vector<Span> segments;  // from the per-block decisions, in seconds
};
// left only: mono; left and right: the engine's two buffers.
RefRun reference_run(const std::vector<int16_t> &left, const std::vector<int16_t> *right,
                     const RefConfig &cfg);

}  // namespace tooltest

#endif  // VELMORA_TOOL_TEST_SUPPORT_H
