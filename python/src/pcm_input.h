// Audio handed in from Python, described where it lies (no copy): 16-bit
// integers, 16-bit little-endian bytes or floating point in +-1.0, one or two
// channels, any strides. The detector is fed from it in chunks, converted on
// the way where needed, without the interpreter.
#ifndef VELMORA_PY_PCM_INPUT_H
#define VELMORA_PY_PCM_INPUT_H

#include <stddef.h>
#include <stdint.h>

#include "velmora/decisions.h"

namespace vpy {

enum class SampleKind { kInt16, kLe16Bytes, kFloat32, kFloat64 };

struct PcmInput {
  const char *data = nullptr;
  SampleKind kind = SampleKind::kInt16;
  size_t frames = 0;
  int channels = 1;              // 1 or 2
  ptrdiff_t frame_stride = 2;    // bytes from one frame to the next
  ptrdiff_t channel_stride = 0;  // bytes from the left to the right sample

  // Mono 16-bit samples, contiguous and aligned: handed to the detector as
  // they are.
  bool direct() const;
  // Frames [begin, begin + n) of channel ch as 16-bit samples.
  void read(int ch, size_t begin, size_t n, int16_t *out) const;
};

// A floating-point sample in +-1.0 full scale as a 16-bit sample, as the
// command-line tool converts float files: x * 32768 rounded to nearest
// (ties to even), clipped to -32768..32767; NaN gives 0.
int16_t pcm16_from_float(double x);

// What frames are fed for: deciding, or the automatic settings' offline
// measurement.
enum class Feed { kProcess, kMeasure };

// Runs frames [begin, end) of in through the decider: mono through
// velmora_vad_decider_process (or _measure), two channels through the
// _stereo forms. Returns the latest decision (0 when measuring), or the
// decider's negative code. Needs no interpreter.
int feed_decider(VelmoraVadDecider *d, const PcmInput &in, size_t begin, size_t end,
                 Feed how = Feed::kProcess);

}  // namespace vpy

#endif  // VELMORA_PY_PCM_INPUT_H
