/*
 * Feeds the samples a PcmInput describes to the decider as 16-bit PCM. Input that direct() accepts
 * goes over in a single call from where it lies; the rest is converted by read() into stack
 * arrays, chunk by chunk.
 */
#include "pcm_input.h"

#include <math.h>
#include <string.h>

#include "sample_rules.h"

namespace vpy {
namespace {

// Frames converted per detector call when the input is not used directly:
// 2 KiB of stack per channel.
constexpr size_t kChunkFrames = 1024;

template <typename T>
T load(const char *p) {
  // Copied bytewise because strides can put a sample at an unaligned address, where dereferencing
  // a cast pointer is undefined.
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

int16_t pcm16_from_float(double x) { return vtool::pcm16_from_unit(x); }

bool PcmInput::direct() const {
  return channels == 1 && frame_stride == 2 &&
         reinterpret_cast<uintptr_t>(data) % alignof(int16_t) == 0 &&
         (kind == SampleKind::kInt16 ||
          (kind == SampleKind::kLe16Bytes && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__));
}

void PcmInput::read(int ch, size_t begin, size_t n, int16_t *out) const {
  // The cast keeps the offset signed for reversed arrays: begin 1024 with stride -2 gives -2048
  // bytes.
  const char *p = data + static_cast<ptrdiff_t>(begin) * frame_stride + ch * channel_stride;
  for (size_t i = 0; i < n; ++i, p += frame_stride) {
    switch (kind) {
      case SampleKind::kInt16:
        out[i] = load<int16_t>(p);
        break;
      case SampleKind::kLe16Bytes:
        // Both bytes are widened unsigned, so a low byte of 0x80 or more can't spread its sign
        // into the high one: FF 7F gives 32767, 00 80 gives -32768.
        out[i] = static_cast<int16_t>(
            static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8));
        break;
      case SampleKind::kFloat32:
        out[i] = pcm16_from_float(static_cast<double>(load<float>(p)));
        break;
      case SampleKind::kFloat64:
        out[i] = pcm16_from_float(load<double>(p));
        break;
    }
  }
}

int feed_decider(VelmoraVadDecider *d, const PcmInput &in, size_t begin, size_t end, Feed how) {
  const bool measure = how == Feed::kMeasure;
  const auto mono = [d, measure](const int16_t *pcm, size_t n) {
    return measure ? velmora_vad_decider_measure(d, pcm, n)
                   : velmora_vad_decider_process(d, pcm, n);
  };
  // An empty range still makes one call with no samples, so the result comes from the decider.
  if (begin >= end) return mono(nullptr, 0);
  if (in.direct()) return mono(reinterpret_cast<const int16_t *>(in.data) + begin, end - begin);
  int16_t left[kChunkFrames];
  int16_t right[kChunkFrames];
  int result = 0;
  // A negative code ends the loop at once; otherwise 2500 frames go over as 1024, 1024 and 452.
  for (size_t at = begin; at < end && result >= 0;) {
    const size_t n = end - at < kChunkFrames ? end - at : kChunkFrames;
    in.read(0, at, n, left);
    if (in.channels == 2) {
      in.read(1, at, n, right);
      result = measure ? velmora_vad_decider_measure_stereo(d, left, right, n)
                       : velmora_vad_decider_process_stereo(d, left, right, n);
    } else {
      result = mono(left, n);
    }
    at += n;
  }
  return result;
}

}  // namespace vpy
