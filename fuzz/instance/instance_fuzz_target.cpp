// libFuzzer entry point of the instance library: one input is one stream
// with its settings, run through a detector object and, as the reference,
// through the legacy library configured the same way. Any difference in a
// block's decision or a frame's record aborts, so libFuzzer records the
// input as a crash.
//
// Input: rate, input gain, channels and the optional settings (attenuation,
// threshold, hangover) in its first bytes; then blocks, each a length, a
// signal shape and level, and now and then a setting changed before it.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "fuzz_input.h"
#include "legacy_reference.h"
#include "model.h"
#include "velmora/vad.h"

namespace {

using Bytes = vadfuzz::Input;

constexpr long kSampleBudget = 200000;

[[noreturn]] void difference(const char *what, long at) {
  fprintf(stderr, "velmora_vad_instance_fuzz: %s differs from the legacy library at %ld\n", what,
          at);
  abort();
}

// A block of n samples: noise, a square wave or a constant, at a level
// from silence to full scale.
void fill(Bytes &in, int16_t *out, size_t n) {
  const int kind = in.u8() % 3;
  const int shift = in.u8() % 16;
  const int16_t level = static_cast<int16_t>(32767 >> shift);
  uint32_t r = in.u16() * 2654435761u + 1u;
  const size_t period = 2 + in.u8();
  for (size_t i = 0; i < n; ++i) {
    r = r * 1664525u + 1013904223u;
    if (kind == 0) out[i] = static_cast<int16_t>(static_cast<int16_t>(r >> 16) >> shift);
    if (kind == 1) out[i] = (i / period) % 2 ? level : static_cast<int16_t>(-level);
    if (kind == 2) out[i] = level;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Bytes in(data, size);
  vadtest::Settings s;
  s.rate = velmora::kRateRows[in.u8() % velmora::kRateCount].rate_hz;
  const uint8_t flags = in.u8();
  s.handle_gain = (flags & 1) != 0;
  const bool stereo = (flags & 2) != 0;
  s.set_attenuation = (flags & 4) != 0;
  s.attenuation_db = static_cast<int8_t>(in.u8());  // -96..96 covers amplification too
  if (s.attenuation_db < VELMORA_VAD_ATTENUATION_MIN_DB)
    s.attenuation_db = VELMORA_VAD_ATTENUATION_MIN_DB;
  s.set_threshold = (flags & 8) != 0;
  s.threshold_db = static_cast<int8_t>(in.u8()) / 4.0;
  s.set_hangover = (flags & 16) != 0;
  s.hangover_frames = in.u8() % 100;

  vadtest::LegacyReference legacy(s);
  vadtest::InstanceRun inst(s);
  std::vector<int16_t> left, right;
  long done = 0;
  while (!in.empty() && done < kSampleBudget) {
    const uint8_t op = in.u8();
    if (op % 8 == 7) {  // a setting changed between blocks, on both
      using vadtest::Change;
      const auto what = static_cast<Change>(in.u8() % 3);
      const uint8_t v = in.u8();
      const double value = what == Change::kRate
                               ? velmora::kRateRows[v % velmora::kRateCount].rate_hz
                           : what == Change::kThreshold ? static_cast<int8_t>(v) / 4.0
                                                        : v % 100;
      vadtest::change_both(legacy, inst.vad, what, value);
    }
    const size_t n = 1 + in.u16() % 9000;
    left.resize(n);
    right.resize(n);
    fill(in, left.data(), n);
    fill(in, right.data(), n);
    const int want =
        legacy.process(left.data(), stereo ? right.data() : nullptr, static_cast<int>(n));
    const int got = stereo ? velmora_vad_process_stereo(inst.vad, left.data(), right.data(), n)
                           : velmora_vad_process(inst.vad, left.data(), n);
    if (want != got) difference("a block's decision", done);
    done += static_cast<long>(n);
  }
  const std::vector<VelmoraVadFrame> &want = legacy.frames();
  if (want.size() != inst.frames.size()) difference("the number of frames", done);
  for (size_t i = 0; i < want.size(); ++i) {
    if (!vadtest::same_frame(want[i], inst.frames[i]))
      difference("a frame record", static_cast<long>(i));
  }
  return 0;
}
