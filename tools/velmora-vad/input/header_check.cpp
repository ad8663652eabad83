#include "input/header_check.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "input/input_options.h"

namespace vtool {
namespace {

using Bytes = std::vector<unsigned char>;

uint32_t le16(const unsigned char *p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint32_t be16(const unsigned char *p) { return static_cast<uint32_t>((p[0] << 8) | p[1]); }
uint32_t be32(const unsigned char *p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
uint64_t be64(const unsigned char *p) {
  return (static_cast<uint64_t>(be32(p)) << 32) | be32(p + 4);
}

bool starts(const Bytes &h, std::size_t at, const char *tag) {
  const std::size_t n = std::strlen(tag);
  return h.size() >= at + n && std::memcmp(h.data() + at, tag, n) == 0;
}

std::string rate_text(double rate) {
  if (std::isnan(rate)) return "sampling rate of NaN in the header";
  if (std::isinf(rate)) return "sampling rate of infinity in the header";
  char buf[64];
  if (rate == std::floor(rate) && std::fabs(rate) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", rate);
  } else {
    std::snprintf(buf, sizeof buf, "%g", rate);
  }
  return std::string("sampling rate of ") + buf + " Hz in the header";
}

// A rate libsndfile cannot take as it is: not a whole number of Hz from 1 to
// 2^31 - 1.
bool bad_rate(double rate) {
  return !std::isfinite(rate) || rate < 1.0 || rate > 2147483647.0 || rate != std::floor(rate);
}

std::optional<std::string> channel_problem(uint32_t channels) {
  if (channels == 0) return std::string("zero channels in the header");
  if (channels > static_cast<uint32_t>(kMaxChannels)) {
    return std::to_string(channels) + " channels in the header is more than supported (" +
           std::to_string(kMaxChannels) + ")";
  }
  return std::nullopt;
}

// WAV format tags libsndfile decodes.
bool known_wav_tag(uint32_t tag) {
  static const uint32_t kTags[] = {0x0001, 0x0002, 0x0003, 0x0006, 0x0007,
                                   0x0011, 0x0031, 0x0040, 0xfffe};
  for (uint32_t t : kTags) {
    if (t == tag) return true;
  }
  return false;
}

// The body of the chunk named id among the chunks from offset 12 of a RIFF
// (little-endian sizes) or IFF (big-endian) file, if it lies within the
// first bytes and holds at least min_size bytes.
const unsigned char *find_chunk(const Bytes &h, const char *id, bool big_endian,
                                uint32_t min_size) {
  std::size_t pos = 12;
  while (pos + 8 <= h.size()) {
    const uint32_t size = big_endian ? be32(h.data() + pos + 4) : le32(h.data() + pos + 4);
    if (starts(h, pos, id)) {
      if (size < min_size || pos + 8 + min_size > h.size()) return nullptr;
      return h.data() + pos + 8;
    }
    pos += 8 + static_cast<std::size_t>(size) + (size & 1);
  }
  return nullptr;
}

std::optional<std::string> wav_problem(const Bytes &h) {
  const unsigned char *p = find_chunk(h, "fmt ", false, 16);
  if (p == nullptr) return std::nullopt;
  const uint32_t tag = le16(p);
  if (!known_wav_tag(tag)) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "unsupported encoding (WAV format tag 0x%04x)", tag);
    return std::string(buf);
  }
  if (auto c = channel_problem(le16(p + 2))) return c;
  const uint32_t rate = le32(p + 4);
  if (bad_rate(rate)) return rate_text(rate);
  return std::nullopt;
}

// IEEE 754 80-bit extended, big-endian, as AIFF stores its rate.
double extended80(const unsigned char *p) {
  const int exponent = static_cast<int>(be16(p) & 0x7fff);
  const bool negative = (p[0] & 0x80) != 0;
  const uint64_t mantissa = be64(p + 2);
  if (exponent == 0x7fff) {
    return (mantissa << 1) != 0 ? std::nan("") : (negative ? -INFINITY : INFINITY);
  }
  const double v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
  return negative ? -v : v;
}

std::optional<std::string> aiff_problem(const Bytes &h) {
  const unsigned char *p = find_chunk(h, "COMM", true, 18);
  if (p == nullptr) return std::nullopt;
  if (auto c = channel_problem(be16(p))) return c;
  const double rate = extended80(p + 8);
  if (bad_rate(rate)) return rate_text(rate);
  return std::nullopt;
}

std::optional<std::string> au_problem(const Bytes &h) {
  if (h.size() < 24) return std::nullopt;
  const uint32_t rate = be32(h.data() + 16);
  if (bad_rate(rate)) return rate_text(rate);
  return channel_problem(be32(h.data() + 20));
}

std::optional<std::string> caf_problem(const Bytes &h) {
  // File header (8 bytes), then the 'desc' chunk: type, 64-bit size, then
  // the rate as a big-endian double and the format fields.
  if (h.size() < 8 + 12 + 32 || !starts(h, 8, "desc")) return std::nullopt;
  const unsigned char *p = h.data() + 20;
  const uint64_t bits = be64(p);
  double rate = 0;
  std::memcpy(&rate, &bits, sizeof rate);
  if (bad_rate(rate)) return rate_text(rate);
  return channel_problem(be32(p + 24));
}

std::optional<std::string> flac_problem(const Bytes &h) {
  // "fLaC", the STREAMINFO block header, then min/max block and frame sizes
  // (10 bytes); the rate is the next 20 bits, the channels less one 3 bits.
  if (h.size() < 4 + 4 + 18 || (h[4] & 0x7f) != 0) return std::nullopt;
  const unsigned char *p = h.data() + 8 + 10;
  const uint32_t rate =
      (static_cast<uint32_t>(p[0]) << 12) | (static_cast<uint32_t>(p[1]) << 4) | (p[2] >> 4);
  if (rate == 0) return rate_text(0);
  return std::nullopt;
}

bool looks_like_mpeg(const Bytes &h) {
  return starts(h, 0, "ID3") || (h.size() >= 2 && h[0] == 0xff && (h[1] & 0xe0) == 0xe0);
}

uint64_t le64(const unsigned char *p) {
  return (static_cast<uint64_t>(le32(p + 4)) << 32) | le32(p);
}

// Sony Wave64: 16-byte chunk GUIDs (the first four bytes the chunk's name),
// each followed by the chunk's size, header included, in 8 little-endian
// bytes; chunks aligned to 8 bytes.
DeclaredLength w64_length(const Bytes &h) {
  static const unsigned char kDataGuid[16] = {'d',  'a',  't',  'a',  0xf3, 0xac, 0xd3, 0x11,
                                              0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a};
  DeclaredLength d;
  std::size_t pos = 40;
  while (pos + 24 <= h.size()) {
    const uint64_t size = le64(h.data() + pos + 16);
    if (std::memcmp(h.data() + pos, kDataGuid, 16) == 0) {
      if (size > 24 && size < (uint64_t{1} << 62)) d.bytes = static_cast<int64_t>(size - 24);
      return d;
    }
    if (size < 24 || size > h.size()) return d;
    pos += static_cast<std::size_t>((size + 7) & ~uint64_t{7});
  }
  return d;
}

// NIST SPHERE: a text header of "name -type value" lines.
DeclaredLength nist_length(const Bytes &h) {
  DeclaredLength d;
  const std::string text(
      h.begin(), h.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(h.size(), 1024)));
  const std::string key = "\nsample_count -i ";
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return d;
  const long long n = std::atoll(text.c_str() + at + key.size());
  if (n > 0) d.frames = n;
  return d;
}

// Creative VOC: after the file header, blocks of a type byte and a 24-bit
// length; the first sound data block's length (new format: 12 bytes of
// parameters first; old: 2) bounds the data from below.
DeclaredLength voc_length(const Bytes &h) {
  DeclaredLength d;
  if (h.size() < 0x1a) return d;
  const std::size_t at = le16(h.data() + 0x14);
  if (at + 4 > h.size()) return d;
  const uint32_t len = h[at + 1] | (h[at + 2] << 8) | (static_cast<uint32_t>(h[at + 3]) << 16);
  if (h[at] == 9 && len > 12) d.bytes = len - 12;
  if (h[at] == 1 && len > 2) d.bytes = len - 2;
  return d;
}

}  // namespace

DeclaredLength header_declared_length(const Bytes &h) {
  if (starts(h, 0, "riff") && h.size() >= 28 && starts(h, 24, "wave")) return w64_length(h);
  if (starts(h, 0, "NIST_1A\n")) return nist_length(h);
  if (starts(h, 0, "Creative Voice File\x1a")) return voc_length(h);
  return {};
}

std::optional<std::string> header_problem(const Bytes &h) {
  if (starts(h, 0, "RIFF") && starts(h, 8, "WAVE")) return wav_problem(h);
  if (starts(h, 0, "FORM") && (starts(h, 8, "AIFF") || starts(h, 8, "AIFC")))
    return aiff_problem(h);
  if (starts(h, 0, ".snd")) return au_problem(h);
  if (starts(h, 0, "caff")) return caf_problem(h);
  if (starts(h, 0, "fLaC")) return flac_problem(h);
  return std::nullopt;
}

std::string open_error_text(int code, const std::string &text, const Bytes &head) {
  if (head.empty()) return "empty input";
  if (auto p = header_problem(head)) return *p;
  if (looks_like_mpeg(head) && code != SF_ERR_UNRECOGNISED_FORMAT) {
    return "not a valid MPEG audio stream (libsndfile's MPEG decoder refused it)";
  }
  if (text.find("nimplemented") != std::string::npos ||
      text.find("nsupported") != std::string::npos) {
    return "unsupported encoding (" + text + ")";
  }
  switch (code) {
    case SF_ERR_UNRECOGNISED_FORMAT:
      return "not an audio file in a format libsndfile reads (" + text +
             "); for raw PCM give --raw with --rate and --channels";
    case SF_ERR_MALFORMED_FILE:
      return "malformed or truncated header (" + text + ")";
    case SF_ERR_UNSUPPORTED_ENCODING:
      return "unsupported encoding (" + text + ")";
    default:
      // libsndfile's other codes are about the header's contents.
      if (starts(head, 0, "RIFF") || starts(head, 0, "FORM") || starts(head, 0, "RF64")) {
        return "malformed or truncated header (" + text + ")";
      }
      return "cannot be opened as audio (" + text + ")";
  }
}

}  // namespace vtool
