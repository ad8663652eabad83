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
  const char *p = data + static_cast<ptrdiff_t>(begin) * frame_stride + ch * channel_stride;
  for (size_t i = 0; i < n; ++i, p += frame_stride) {
    switch (kind) {
      case SampleKind::kInt16:
        out[i] = load<int16_t>(p);
        break;
      case SampleKind::kLe16Bytes:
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

int feed_detector(VelmoraVad *vad, const PcmInput &in, size_t begin, size_t end) {
  if (begin >= end) return velmora_vad_process(vad, nullptr, 0);
  if (in.direct()) {
    const auto *pcm = reinterpret_cast<const int16_t *>(in.data) + begin;
    return velmora_vad_process(vad, pcm, end - begin);
  }
  int16_t left[kChunkFrames];
  int16_t right[kChunkFrames];
  int decision = 0;
  for (size_t at = begin; at < end;) {
    const size_t n = end - at < kChunkFrames ? end - at : kChunkFrames;
    in.read(0, at, n, left);
    if (in.channels == 2) {
      in.read(1, at, n, right);
      decision = velmora_vad_process_stereo(vad, left, right, n);
    } else {
      decision = velmora_vad_process(vad, left, n);
    }
    at += n;
  }
  return decision;
}

}  // namespace vpy
