// Decoding with libsndfile, checks for truncated and malformed files, raw PCM
// on standard input and resampling with libsoxr.
#include "audio_input.h"

#include <errno.h>
#include <sndfile.h>
#include <soxr.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tool_error.h"

namespace vtool {
namespace {

// Declared chunk sizes at or above this are the placeholders that streaming
// writers leave when they cannot seek back (0x7ffff000, 0xffffffff).
constexpr long long kStreamedSizeFloor = 0x7ffff000LL;

// Frames read from libsndfile per call.
constexpr sf_count_t kReadChunkFrames = 65536;

// A memory buffer read through libsndfile's virtual I/O.
struct MemoryStream {
  // Borrowed, not copied: the vector must stay alive and unchanged until the SNDFILE reading from
  // it is closed.
  const std::vector<char> *data;
  sf_count_t pos;
};

sf_count_t mem_length(void *user) {
  return static_cast<sf_count_t>(static_cast<MemoryStream *>(user)->data->size());
}

// SEEK_SET has no test of its own, as target starts out as offset. Positions outside the buffer
// are clamped: with 100 bytes, SEEK_END and offset 20 land on 100. This keeps pos valid for the
// pointer arithmetic in mem_read.
sf_count_t mem_seek(sf_count_t offset, int whence, void *user) {
  auto *m = static_cast<MemoryStream *>(user);
  const auto size = static_cast<sf_count_t>(m->data->size());
  sf_count_t target = offset;
  if (whence == SEEK_CUR) target = m->pos + offset;
  if (whence == SEEK_END) target = size + offset;
  if (target < 0) target = 0;
  if (target > size) target = size;
  m->pos = target;
  return m->pos;
}

// Hands out at most what is left: a request for 50 bytes at position 80 of 100 returns 20, and the
// next one returns 0, the end of the data.
sf_count_t mem_read(void *ptr, sf_count_t count, void *user) {
  auto *m = static_cast<MemoryStream *>(user);
  const auto size = static_cast<sf_count_t>(m->data->size());
  sf_count_t n = size - m->pos;
  if (count < n) n = count;
  if (n <= 0) return 0;
  std::memcpy(ptr, m->data->data() + m->pos, static_cast<std::size_t>(n));
  m->pos += n;
  return n;
}

// Fills the write slot of SF_VIRTUAL_IO; decode_memory opens its stream with SFM_READ, so there is
// nothing to store.
sf_count_t mem_write(const void *, sf_count_t, void *) { return 0; }

sf_count_t mem_tell(void *user) { return static_cast<MemoryStream *>(user)->pos; }

// Text of the container and encoding of an opened file.
std::string describe_format(int format) {
  // One int holds both container and encoding, so each part is masked out and looked up
  // separately. The query concerns the library and not a file, hence the null handle; sf_command
  // returns 0 on success. An unknown container becomes "audio", an unknown encoding is left out.
  SF_FORMAT_INFO major{};
  major.format = format & SF_FORMAT_TYPEMASK;
  SF_FORMAT_INFO minor{};
  minor.format = format & SF_FORMAT_SUBMASK;
  std::string text;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name) {
    text = major.name;
  } else {
    text = "audio";
  }
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &minor, sizeof minor) == 0 && minor.name) {
    text += std::string(", ") + minor.name;
  }
  return text;
}

// The fields of a WAV file's format chunk, for messages about files
// libsndfile refuses.
struct WavFormat {
  unsigned tag = 0;
  unsigned channels = 0;
  unsigned long rate = 0;
  unsigned bits = 0;
};

unsigned le16(const unsigned char *p) { return static_cast<unsigned>(p[0] | (p[1] << 8)); }
unsigned long le32(const unsigned char *p) {
  // Widened before shifting, so that a top byte of 0x80 or more does not reach the sign bit of an
  // int.
  return static_cast<unsigned long>(p[0]) | (static_cast<unsigned long>(p[1]) << 8) |
         (static_cast<unsigned long>(p[2]) << 16) | (static_cast<unsigned long>(p[3]) << 24);
}

// Finds the format chunk in the first bytes of a RIFF WAV file.
bool parse_wav_format(const std::vector<unsigned char> &head, WavFormat *fmt) {
  if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 ||
      std::memcmp(head.data() + 8, "WAVE", 4) != 0) {
    return false;
  }
  // Chunks start after the 12-byte RIFF/WAVE header, each with a 4-byte id and a 4-byte size.
  std::size_t pos = 12;
  while (pos + 8 <= head.size()) {
    const unsigned long size = le32(head.data() + pos + 4);
    if (std::memcmp(head.data() + pos, "fmt ", 4) == 0) {
      // All 16 bytes read below must lie within head. A format chunk cut off by the end of head
      // counts as not found, and open_error_text then relies on libsndfile's own error.
      if (size < 16 || pos + 8 + 16 > head.size()) return false;
      const unsigned char *p = head.data() + pos + 8;
      fmt->tag = le16(p);
      fmt->channels = le16(p + 2);
      fmt->rate = le32(p + 4);
      fmt->bits = le16(p + 14);
      return true;
    }
    // RIFF pads chunks to an even length without counting the pad byte in the size: a chunk of
    // size 5 takes 8 + 5 + 1 = 14 bytes.
    pos += 8 + size + (size & 1);
  }
  return false;
}

// WAV format tags libsndfile decodes.
bool known_wav_tag(unsigned tag) {
  static const unsigned kTags[] = {0x0001, 0x0002, 0x0003, 0x0006, 0x0007,
                                   0x0011, 0x0031, 0x0040, 0xfffe};
  for (unsigned t : kTags) {
    if (t == tag) return true;
  }
  return false;
}

// Problem text for a file libsndfile could not open; head holds the file's
// first bytes, for a more precise message about WAV headers.
std::string open_error_text(const std::vector<unsigned char> &head) {
  // A failed open leaves no handle to ask, so the error comes from libsndfile's global state. Call
  // this before any other libsndfile call can change that state.
  const int code = sf_error(nullptr);
  const std::string detail = sf_strerror(nullptr);
  WavFormat wav;
  if (parse_wav_format(head, &wav)) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "0x%04x", wav.tag);
    // The header fields are tried before libsndfile's error, as they can name the exact value at
    // fault. The tag goes first.
    if (!known_wav_tag(wav.tag)) return std::string("unsupported encoding (WAV format tag ") + tag + ")";
    if (wav.channels == 0) return "zero channels in the header";
    if (wav.channels > static_cast<unsigned>(kMaxChannels)) {
      return std::to_string(wav.channels) + " channels in the header is more than supported (" +
             std::to_string(kMaxChannels) + ")";
    }
    if (wav.rate == 0) return "sampling rate of 0 Hz in the header";
  }
  // The first letter is left off so that the words match with a capital or a small one.
  if (detail.find("nimplemented") != std::string::npos ||
      detail.find("nsupported") != std::string::npos) {
    return "unsupported encoding (" + detail + ")";
  }
  switch (code) {
    case SF_ERR_UNRECOGNISED_FORMAT:
      return "not an audio file in a format libsndfile reads (" + detail + ")";
    case SF_ERR_MALFORMED_FILE:
      return "malformed or truncated header (" + detail + ")";
    case SF_ERR_UNSUPPORTED_ENCODING:
      return "unsupported encoding (" + detail + ")";
    case SF_ERR_SYSTEM:
      return "cannot read (" + detail + ")";
    default:
      // libsndfile's other codes are about the header's contents.
      if (head.size() >= 4 && (std::memcmp(head.data(), "RIFF", 4) == 0 ||
                               std::memcmp(head.data(), "FORM", 4) == 0 ||
                               std::memcmp(head.data(), "RF64", 4) == 0)) {
        return "malformed or truncated header (" + detail + ")";
      }
      return "cannot be opened as audio (" + detail + ")";
  }
}

// The first bytes of a file (for error messages).
std::vector<unsigned char> file_head(const std::string &path) {
  std::vector<unsigned char> head(4096);
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  // Shrinks head to the bytes really read. A file that cannot be opened gives an empty vector,
  // which parse_wav_format rejects by its length.
  head.resize(std::fread(head.data(), 1, head.size(), f));
  std::fclose(f);
  return head;
}

// A data chunk declared longer than the file holds, found in libsndfile's
// header log as "data : DECLARED (should be ACTUAL)" (SSND for AIFF).
bool log_shows_truncated_data(SNDFILE *f, std::string *detail) {
  // Zero-filled, so that the text is terminated and an unfilled log reads as no lines.
  std::vector<char> log(16384, '\0');
  sf_command(f, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
  std::istringstream lines(std::string(log.data()));
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t p = line.find_first_not_of(' ');
    if (p == std::string::npos) continue;
    line = line.substr(p);
    if (line.rfind("data", 0) != 0 && line.rfind("SSND", 0) != 0) continue;
    const std::size_t colon = line.find(':');
    const std::size_t should = line.find("(should be");
    if (colon == std::string::npos || should == std::string::npos) continue;
    // atoll skips the blanks and stops at the first non-digit; 10 is the length of "(should be".
    const long long declared = std::atoll(line.c_str() + colon + 1);
    const long long actual = std::atoll(line.c_str() + should + 10);
    // "data : 32000 (should be 16000)" is reported, since 32000 > 16000. A declared size of
    // 4294967295 is not: it is at or above kStreamedSizeFloor, so the file counts as streamed and
    // is read to its end.
    if (declared > actual && declared < kStreamedSizeFloor) {
      *detail = "the header declares " + std::to_string(declared) + " data bytes, the file holds " +
                std::to_string(actual);
      return true;
    }
  }
  return false;
}

// Decodes an opened file into a, checking the header values and the data.
void decode(SNDFILE *f, const SF_INFO &info, Audio *a) {
  // The header values are checked before any sample is read, as the channel count sizes the buffer
  // below and an unusable rate would make the decoding pointless. The caller keeps ownership of f
  // and has to close it when this throws.
  if (info.channels <= 0) throw InputError("zero channels in the header");
  if (info.channels > kMaxChannels) {
    throw InputError(std::to_string(info.channels) + " channels is more than supported (" +
                     std::to_string(kMaxChannels) + ")");
  }
  if (info.samplerate <= 0) throw InputError("invalid sampling rate in the header");
  a->channels = info.channels;
  a->source_rate = info.samplerate;
  a->description = describe_format(info.format);
  if (!is_supported_rate(info.samplerate) &&
      (info.samplerate < kMinResampleRate || info.samplerate > kMaxResampleRate)) {
    throw InputError("sampling rate " + std::to_string(info.samplerate) +
                     " Hz cannot be resampled (" + std::to_string(kMinResampleRate) + " to " +
                     std::to_string(kMaxResampleRate) + " Hz are accepted)");
  }
  std::string detail;
  if (log_shows_truncated_data(f, &detail)) throw InputError("truncated data: " + detail);

  // Float data is clipped to the 16-bit range rather than wrapped.
  sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const auto ch = static_cast<std::size_t>(info.channels);
  std::vector<short> chunk(static_cast<std::size_t>(kReadChunkFrames) * ch);
  sf_count_t total = 0;
  for (;;) {
    const sf_count_t got = sf_readf_short(f, chunk.data(), kReadChunkFrames);
    if (got <= 0) break;
    // got counts frames, the vector single samples: 100 stereo frames append 200 values.
    a->samples.insert(a->samples.end(), chunk.begin(),
                      chunk.begin() + static_cast<std::ptrdiff_t>(got) * info.channels);
    total += got;
  }
  // A read of zero frames can mean the end or an error, so the handle's error state decides which
  // it was.
  if (sf_error(f) != SF_ERR_NO_ERROR) {
    throw InputError("corrupt or truncated data (" + std::string(sf_strerror(f)) + ")");
  }
  // A streamed file may come with no usable frame count, and then there is nothing to compare
  // total with.
  const bool length_known = info.frames > 0 && info.frames < SF_COUNT_MAX;
  if (length_known && total < info.frames) {
    throw InputError("truncated data: the header declares " + std::to_string(info.frames) +
                     " frames, only " + std::to_string(total) + " could be read");
  }
  if (total == 0) throw InputError("no audio samples");
}

// Opens a stream from memory through libsndfile and decodes it.
void decode_memory(const std::vector<char> &bytes, Audio *a) {
  // stream and io point into this function's locals and at bytes, so the handle must be closed
  // before returning, on the failing path too.
  MemoryStream stream{&bytes, 0};
  SF_VIRTUAL_IO io{mem_length, mem_seek, mem_read, mem_write, mem_tell};
  SF_INFO info{};
  SNDFILE *f = sf_open_virtual(&io, SFM_READ, &info, &stream);
  if (!f) {
    // The same 4096-byte limit as in file_head, so both kinds of input get the same header
    // messages.
    const std::size_t n = bytes.size() < 4096 ? bytes.size() : 4096;
    throw InputError(open_error_text(std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n))));
  }
  try {
    decode(f, info, a);
  } catch (...) {
    sf_close(f);
    throw;
  }
  sf_close(f);
}

// True when the bytes start like a container libsndfile reads.
bool looks_like_container(const std::vector<char> &bytes) {
  static const char *const kMagic[] = {"RIFF", "RIFX", "RF64", "FORM", "fLaC",
                                       "OggS", ".snd", "caff", "wvpk", "BW64"};
  // Too short for a magic number; load_audio then treats the bytes as raw PCM.
  if (bytes.size() < 4) return false;
  for (const char *m : kMagic) {
    if (std::memcmp(bytes.data(), m, 4) == 0) return true;
  }
  return false;
}

// Raw little-endian 16-bit PCM with the rate and channels from the options.
void decode_raw(const std::vector<char> &bytes, const Options &opts, Audio *a) {
  a->channels = opts.raw_channels;
  a->source_rate = opts.raw_rate;
  a->description = "raw 16-bit little-endian PCM";
  // One frame is a 16-bit sample per channel: with 2 channels it takes 4 bytes, so 10 bytes leave
  // 2 over and are refused. raw_channels must be at least 1, being part of the divisor.
  const std::size_t frame_bytes = 2 * static_cast<std::size_t>(opts.raw_channels);
  if (bytes.size() % frame_bytes != 0) {
    throw InputError("truncated data: " + std::to_string(bytes.size()) +
                     " bytes is not a whole number of " + std::to_string(frame_bytes) +
                     "-byte sample frames");
  }
  a->samples.resize(bytes.size() / 2);
  for (std::size_t i = 0; i < a->samples.size(); ++i) {
    const auto lo = static_cast<unsigned char>(bytes[2 * i]);
    const auto hi = static_cast<unsigned char>(bytes[2 * i + 1]);
    // Built from unsigned bytes, so that a low byte of 0x80 or more does not spread its sign into
    // the high one: FF FE gives 0xFEFF, which is -257.
    a->samples[i] = static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
  }
}

// Resamples interleaved samples from a->source_rate to rate (single thread,
// no dither, so the result is the same on every run).
void resample(Audio *a, int rate) {
  const auto ch = static_cast<unsigned>(a->channels);
  const std::size_t in_frames = a->samples.size() / ch;
  std::vector<float> in(a->samples.size());
  // Dividing by 32768 maps the 16-bit range to -1.0 up to just under 1.0; the loop at the end
  // multiplies by the same factor.
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(a->samples[i]) / 32768.0f;
  const double ratio = static_cast<double>(rate) / a->source_rate;
  // Room for the expected length rounded up, plus 16 spare frames: 1001 frames at a ratio of 0.5
  // give 501 + 16 = 517. The real count comes back in done.
  const auto out_cap = static_cast<std::size_t>(std::ceil(static_cast<double>(in_frames) * ratio)) + 16;
  std::vector<float> out(out_cap * ch);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  std::size_t done = 0;
  const soxr_error_t err = soxr_oneshot(a->source_rate, rate, ch, in.data(), in_frames, nullptr,
                                        out.data(), out_cap, &done, &io, &quality, &runtime);
  if (err) throw InputError(std::string("resampling failed (") + err + ")");
  a->samples.resize(done * ch);
  for (std::size_t i = 0; i < a->samples.size(); ++i) {
    // The filter can overshoot the input's peaks, so values are limited before the cast: 1.0
    // becomes 32768 and is stored as 32767 instead of wrapping to a negative sample.
    const double v = std::round(static_cast<double>(out[i]) * 32768.0);
    a->samples[i] = static_cast<int16_t>(v > 32767.0 ? 32767.0 : (v < -32768.0 ? -32768.0 : v));
  }
  a->rate = rate;
}

}  // namespace

bool is_supported_rate(int rate) {
  for (int r : kSupportedRates) {
    if (r == rate) return true;
  }
  return false;
}

int nearest_supported_rate(int rate) {
  int best = kSupportedRates[0];
  for (int r : kSupportedRates) {
    // With <= a tie goes to the later entry of kSupportedRates, so the order of that table
    // matters.
    if (std::abs(r - rate) <= std::abs(best - rate)) best = r;
  }
  return best;
}

// Reads until the end of the stream, which on a pipe means until the writers have closed it. The
// descriptor stays open.
std::vector<char> read_all(int fd) {
  std::vector<char> bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the read before any data came; nothing is lost by trying again.
      if (errno == EINTR) continue;
      throw InputError(std::string("cannot read (") + std::strerror(errno) + ")");
    }
    bytes.insert(bytes.end(), buf, buf + n);
  }
  return bytes;
}

// Turns a path, or "-" for standard input, into interleaved 16-bit samples at a supported rate.
// Whatever the source, decoding sets source_rate first and the resampling at the end depends on
// it. Each problem ends in an InputError, with the libsndfile handle closed beforehand.
Audio load_audio(const std::string &path, const Options &opts) {
  Audio a;
  if (path == "-") {
    a.name = "standard input";
    const std::vector<char> bytes = read_all(STDIN_FILENO);
    if (bytes.empty()) throw InputError("empty input");
    // Standard input has no file name to go by, so the first bytes decide; the raw rate and
    // channel options count only for data without a known magic number.
    if (looks_like_container(bytes)) {
      decode_memory(bytes, &a);
    } else {
      decode_raw(bytes, opts, &a);
    }
  } else {
    a.name = path;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
      // For an empty path stat is never called and errno would be stale, hence the fixed ENOENT.
      throw InputError(std::string("cannot open (") + std::strerror(path.empty() ? ENOENT : errno) +
                       ")");
    }
    if (S_ISDIR(st.st_mode)) throw InputError("is a directory, not an audio file");
    // Only a regular file's size tells that it is empty; a FIFO has to be read to find out.
    if (S_ISREG(st.st_mode) && st.st_size == 0) throw InputError("empty file");
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) throw InputError(open_error_text(file_head(path)));
    try {
      decode(f, info, &a);
    } catch (...) {
      sf_close(f);
      throw;
    }
    sf_close(f);
  }
  if (a.samples.empty()) throw InputError("no audio samples");
  a.rate = a.source_rate;
  if (!is_supported_rate(a.source_rate)) {
    // decode has made this check for files with a header, but decode_raw takes its rate from the
    // options unchecked.
    if (a.source_rate < kMinResampleRate || a.source_rate > kMaxResampleRate) {
      throw InputError("sampling rate " + std::to_string(a.source_rate) +
                       " Hz cannot be resampled");
    }
    resample(&a, nearest_supported_rate(a.source_rate));
    if (a.samples.empty()) throw InputError("too short to resample");
  }
  return a;
}

// Fills left alone for a single signal, or left and right for stereo; an empty right tells the two
// apart. An explicit channel wins over mixing, and more than two channels need one.
Feed select_channels(const Audio &audio, const Options &opts) {
  Feed feed;
  const int ch = audio.channels;
  const auto frames = static_cast<std::size_t>(audio.frame_count());
  const auto stride = static_cast<std::size_t>(ch);
  if (opts.channel) {
    if (*opts.channel > ch) {
      throw InputError("has " + std::to_string(ch) + " channel" + (ch == 1 ? "" : "s") +
                       ", there is no channel " + std::to_string(*opts.channel));
    }
    // Channels count from 1 for the user and from 0 in the samples: channel 2 of a stereo file
    // reads indexes 1, 3, 5 and so on.
    const auto c = static_cast<std::size_t>(*opts.channel - 1);
    feed.left.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) feed.left[i] = audio.samples[i * stride + c];
    return feed;
  }
  if (ch == 1) {
    feed.left = audio.samples;
    return feed;
  }
  if (ch > 2) {
    throw InputError("has " + std::to_string(ch) + " channels: choose one with --channel");
  }
  feed.left.resize(frames);
  if (opts.api == Api::kHandle) {
    // The handle is mono: the floor of the mean, as the engine mixes.
    for (std::size_t i = 0; i < frames; ++i) {
      // The sum is formed in int and cannot overflow. The shift rounds down where a division would
      // round toward zero: -3 and 2 give -1, not 0.
      feed.left[i] = static_cast<int16_t>((audio.samples[2 * i] + audio.samples[2 * i + 1]) >> 1);
    }
    return feed;
  }
  feed.right.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    feed.left[i] = audio.samples[2 * i];
    feed.right[i] = audio.samples[2 * i + 1];
  }
  return feed;
}

}  // namespace vtool
