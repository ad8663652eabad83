// Decoding one input with libsndfile, chunk by chunk, to 16-bit samples:
// integer encodings as libsndfile converts them, float and double data
// scaled from +-1.0 and clipped; and what the end of the data shows
// (truncation, damage, clipping), for one-line warnings.
#ifndef VELMORA_TOOL_SNDFILE_DECODER_H
#define VELMORA_TOOL_SNDFILE_DECODER_H

#include <sndfile.h>
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "input/input_bytes.h"

namespace vtool {

// Raw PCM, as --raw describes it: 16-bit little-endian signed samples.
struct RawFormat {
  int rate = 0;
  int channels = 0;
};

class SndfileDecoder {
 public:
  // Opens the input behind stream (libsndfile's format detection, or raw
  // PCM when raw is given). Throws InputError with the problem.
  SndfileDecoder(InputBytes &stream, const std::optional<RawFormat> &raw);
  ~SndfileDecoder();
  SndfileDecoder(const SndfileDecoder &) = delete;
  SndfileDecoder &operator=(const SndfileDecoder &) = delete;

  int rate() const { return rate_; }
  int channels() const { return channels_; }
  const std::string &description() const { return description_; }
  bool raw() const { return raw_; }

  // Reads up to frames interleaved sample frames into out (resized);
  // returns the number read, 0 at the end of the data. Throws InputError
  // when the input cannot be read.
  std::size_t read(std::vector<int16_t> *out, std::size_t frames);

  int64_t frames_read() const { return frames_read_; }

  // After the end: one-line warnings about the data (truncation, damage,
  // clipped float samples), without the file name.
  std::vector<std::string> warnings() const;

 private:
  std::size_t read_scaled(std::vector<int16_t> *out, std::size_t frames);

  InputBytes &stream_;
  SNDFILE *file_ = nullptr;
  SF_INFO info_{};
  int rate_ = 0;
  int channels_ = 0;
  std::string description_;
  bool raw_ = false;
  bool scaled_float_ = false;     // read as doubles, scaled from +-1.0
  int64_t declared_frames_ = -1;  // from the header, -1 when it gives none
  int64_t data_offset_ = 0;
  int64_t frames_read_ = 0;
  int64_t clipped_ = 0;  // beyond full scale
  int64_t nan_ = 0;      // NaN, read as 0
  std::string damage_;  // libsndfile's error text when decoding stopped on one
  std::vector<double> scratch_;
};

}  // namespace vtool

#endif  // VELMORA_TOOL_SNDFILE_DECODER_H
