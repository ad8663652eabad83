#include "input/sndfile_decoder.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "cli/interrupt.h"
#include "cli/tool_error.h"
#include "input/header_check.h"
#include "input/input_options.h"
#include "input/sndfile_open_lock.h"
#include "sample_rules.h"

namespace vtool {
namespace {

// Declared data lengths at or above this many bytes are the placeholders
// that writers leave when they cannot seek back to fill in the length
// (0x7ffff000, 0xffffffff): the length is then unknown.
constexpr int64_t kPlaceholderBytes = 0x7ffff000LL;

// Text of the container and encoding of an opened file.
std::string describe_format(int format) {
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

// Bytes per sample of an uncompressed encoding, 0 for the others.
int bytes_per_sample(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      return 1;
    case SF_FORMAT_PCM_16:
      return 2;
    case SF_FORMAT_PCM_24:
      return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
      return 4;
    case SF_FORMAT_DOUBLE:
      return 8;
    default:
      return 0;
  }
}

std::string seconds_text(int64_t frames, int rate) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f s", static_cast<double>(frames) / rate);
  return buf;
}

}  // namespace

SndfileDecoder::SndfileDecoder(InputBytes &stream, const std::optional<RawFormat> &raw)
    : stream_(stream) {
  if (raw) {
    info_.samplerate = raw->rate;
    info_.channels = raw->channels;
    info_.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
    raw_ = true;
  }
  int code = 0;
  std::string text;
  {
    const std::lock_guard<std::mutex> lock(sndfile_open_lock());
    file_ = sf_open_virtual(InputBytes::virtual_io(), SFM_READ, &info_, &stream_);
    if (file_ == nullptr) {
      code = sf_error(nullptr);
      text = sf_strerror(nullptr);
    }
  }
  if (file_ == nullptr) {
    if (stream_.read_errno() != 0) {
      throw InputError(std::string("cannot read (") + std::strerror(stream_.read_errno()) + ")");
    }
    throw InputError(open_error_text(code, text, stream_.head(4096)));
  }
  try {
    // The header's first bytes, read before the bytes a pipe kept for
    // libsndfile are let go.
    const std::vector<unsigned char> head =
        raw_ ? std::vector<unsigned char>() : stream_.head(4096);
    if (auto problem = header_problem(head)) throw InputError(*problem);
    stream_.header_done();
    if (info_.channels <= 0) throw InputError("zero channels in the header");
    if (info_.channels > kMaxChannels) {
      throw InputError(std::to_string(info_.channels) + " channels is more than supported (" +
                       std::to_string(kMaxChannels) + ")");
    }
    if (info_.samplerate <= 0) throw InputError("invalid sampling rate in the header");
    rate_ = info_.samplerate;
    channels_ = info_.channels;
    description_ = raw_ ? "raw 16-bit little-endian PCM" : describe_format(info_.format);
    const int sub = info_.format & SF_FORMAT_SUBMASK;
    scaled_float_ = sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
    // Integer and compressed data: libsndfile's conversion, clipped rather
    // than wrapped where it converts from floating point.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The header's length, unless the header gives none: the reported
    // length then derives from the unknown stream length.
    const int bps = bytes_per_sample(info_.format);
    const int64_t frame_bytes = static_cast<int64_t>(bps) * info_.channels;
    const bool derived = info_.frames >= kUnknownStreamLength / 64 || info_.frames == SF_COUNT_MAX;
    // frames * frame_bytes >= kPlaceholderBytes, without the product (a
    // header's frame count may be near the 64-bit limit).
    const bool placeholder =
        frame_bytes > 0 && info_.frames >= (kPlaceholderBytes + frame_bytes - 1) / frame_bytes;
    if (!raw_ && info_.frames > 0 && !derived && !placeholder) declared_frames_ = info_.frames;
    if (!raw_ && derived) {
      // Some headers hold a length libsndfile does not use.
      const DeclaredLength d = header_declared_length(head);
      if (d.frames > 0) declared_frames_ = d.frames;
      if (d.bytes > 0 && frame_bytes > 0 && d.bytes < kPlaceholderBytes) {
        declared_frames_ = d.bytes / frame_bytes;
      }
    }
    data_offset_ = stream_.tell();
  } catch (...) {
    sf_close(file_);
    throw;
  }
}

SndfileDecoder::~SndfileDecoder() {
  if (file_ != nullptr) sf_close(file_);
}

std::size_t SndfileDecoder::read_scaled(std::vector<int16_t> *out, std::size_t frames) {
  const std::size_t n = frames * static_cast<std::size_t>(channels_);
  scratch_.resize(n);
  const sf_count_t got = sf_readf_double(file_, scratch_.data(), static_cast<sf_count_t>(frames));
  if (got <= 0) return 0;
  const std::size_t count = static_cast<std::size_t>(got) * static_cast<std::size_t>(channels_);
  for (std::size_t i = 0; i < count; ++i) {
    const double x = scratch_[i];
    if (std::isnan(x)) {
      ++nan_;
    } else if (beyond_full_scale(x)) {
      ++clipped_;
    }
    (*out)[i] = pcm16_from_unit(x);
  }
  return static_cast<std::size_t>(got);
}

std::size_t SndfileDecoder::read(std::vector<int16_t> *out, std::size_t frames) {
  out->resize(frames * static_cast<std::size_t>(channels_));
  std::size_t got = 0;
  if (damage_.empty()) {
    if (scaled_float_) {
      got = read_scaled(out, frames);
    } else {
      const sf_count_t n = sf_readf_short(file_, out->data(), static_cast<sf_count_t>(frames));
      got = n > 0 ? static_cast<std::size_t>(n) : 0;
    }
  }
  if (stream_.read_errno() != 0) {
    throw InputError(std::string("cannot read (") + std::strerror(stream_.read_errno()) + ")");
  }
  if (got == 0 && damage_.empty() && sf_error(file_) != SF_ERR_NO_ERROR) {
    damage_ = sf_strerror(file_);
  }
  if (got == 0 && frames_read_ == 0 && !interrupt_requested()) {
    throw InputError(damage_.empty() ? "no audio samples" : "no decodable audio (" + damage_ + ")");
  }
  frames_read_ += static_cast<int64_t>(got);
  out->resize(got * static_cast<std::size_t>(channels_));
  return got;
}

std::vector<std::string> SndfileDecoder::warnings() const {
  std::vector<std::string> w;
  // An interrupted run stops reading wherever it is, in the byte stream or
  // between blocks: what was not read is not missing from the input.
  if (interrupt_requested()) return w;
  if (!damage_.empty()) {
    w.push_back("damaged data after " + std::to_string(frames_read_) + " sample frames (" +
                seconds_text(frames_read_, rate_) + "; " + damage_ +
                "): processed what could be decoded");
  } else if (declared_frames_ >= 0 && frames_read_ < declared_frames_) {
    w.push_back("truncated data: the header declares " + std::to_string(declared_frames_) +
                " sample frames (" + seconds_text(declared_frames_, rate_) + "), the input holds " +
                std::to_string(frames_read_) + " (" + seconds_text(frames_read_, rate_) +
                "): processed what it holds");
  } else if (raw_) {
    const int64_t frame_bytes = 2LL * channels_;
    const int64_t extra = stream_.bytes_read() - data_offset_ - frames_read_ * frame_bytes;
    if (extra > 0) {
      w.push_back("truncated data: the last " + std::to_string(extra) + " byte" +
                  (extra == 1 ? " is" : "s are") + " not a whole " + std::to_string(frame_bytes) +
                  "-byte sample frame: processed the whole frames");
    }
  }
  if (clipped_ > 0) {
    w.push_back(std::to_string(clipped_) + " float sample" + (clipped_ == 1 ? "" : "s") +
                " beyond +-1.0 (full scale) clipped to 16 bits");
  }
  if (nan_ > 0) {
    w.push_back(std::to_string(nan_) + " float sample" + (nan_ == 1 ? " is" : "s are") +
                " NaN (not a number): read as 0");
  }
  return w;
}

}  // namespace vtool
