// Plain messages for header values libsndfile refuses with a misleading
// text, or accepts in a changed form (an AIFF rate of NaN read as 67108864
// Hz, 0 as 1 Hz): the header's own fields, read from its first bytes.
#ifndef VELMORA_TOOL_HEADER_CHECK_H
#define VELMORA_TOOL_HEADER_CHECK_H

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

namespace vtool {

// The problem with a WAV, AIFF, AU, CAF or FLAC header's rate, channel count
// or encoding, if its fields show one; nothing for other inputs.
std::optional<std::string> header_problem(const std::vector<unsigned char> &head);

// The length of the audio data a header declares where libsndfile takes it
// from the input's length instead (W64: bytes of the data chunk; NIST
// SPHERE: sample frames; VOC: bytes of the first data block), so that a
// short read shows truncation.
struct DeclaredLength {
  int64_t bytes = -1;   // -1: not given
  int64_t frames = -1;  // -1: not given
};
DeclaredLength header_declared_length(const std::vector<unsigned char> &head);

// The message for an input libsndfile refused to open: code and text are
// libsndfile's, head the input's first bytes.
std::string open_error_text(int code, const std::string &text,
                            const std::vector<unsigned char> &head);

}  // namespace vtool

#endif  // VELMORA_TOOL_HEADER_CHECK_H
