// The detector's model: every fixed fact of it, defined once. The legacy
// library, the instance library, the tests, the fuzz harness and the
// benchmarks all take them from here.
#ifndef VELMORA_VAD_MODEL_H
#define VELMORA_VAD_MODEL_H

#include <stdint.h>

#include "velmora_vad.h"

namespace velmora {

// One rate profile: the sampling rate, the frame size N and the threshold
// the handle family sets with the rate. Row i's filter coefficients are
// kVadCoefTable[i].
struct RateRow {
  int32_t rate_hz;
  int32_t frame_samples;
  double threshold_db;
};

inline constexpr int kRateCount = 9;

// Ascending order of rate. The 11025 and 12000 Hz profiles share the
// 256-sample frame of 8000 Hz and so its threshold, under which digital
// silence scores as silent.
inline constexpr RateRow kRateRows[kRateCount] = {
    {8000, 256, -4.0},   {11025, 256, -4.0},  {12000, 256, -4.0},
    {16000, 512, -5.0},  {22050, 768, -6.0},  {24000, 768, -7.0},
    {32000, 1024, -8.0}, {44100, 1280, -9.0}, {48000, 1536, -10.0},
};

// The coefficients of both high-pass sections, one record per rate profile,
// a contiguous table that the legacy m_VAD_coef1 points into. Second-order
// sections with a double zero at 0 Hz (b1 = -2.0, b2 = 1.0 in Q13) and poles
// giving a corner near 100 Hz at each rate; gain (1/65536 units) brings the
// section's gain at half the rate to 0.25.
//                                           gain    b1      b2    a1     a2
inline constexpr VadCoefRecord kVadCoefTable[kRateCount] = {
    /*  8000 Hz */ {15499, -16384, 8192, 15475, -7331},
    /* 11025 Hz */ {15735, -16384, 8192, 15723, -7556},
    /* 12000 Hz */ {15788, -16384, 8192, 15778, -7607},
    /* 16000 Hz */ {15935, -16384, 8192, 15929, -7749},
    /* 22050 Hz */ {16064, -16384, 8192, 16061, -7875},
    /* 24000 Hz */ {16083, -16384, 8192, 16081, -7894},
    /* 32000 Hz */ {16158, -16384, 8192, 16157, -7968},
    /* 44100 Hz */ {16220, -16384, 8192, 16219, -8029},
    /* 48000 Hz */ {16233, -16384, 8192, 16232, -8042},
};

// Row whose coefficients an unsupported rate selects.
inline constexpr int kFallbackRow = 7;  // 44100 Hz

// The row index of rate_hz, or -1.
constexpr int rate_index(int rate_hz) {
  for (int i = 0; i < kRateCount; ++i) {
    if (kRateRows[i].rate_hz == rate_hz) return i;
  }
  return -1;
}

// Hangover length set with every rate profile, in frames.
inline constexpr int32_t kDefaultHangoverFrames = 45;

// Forced-decision codes of the hangover length.
inline constexpr int32_t kForceVoice = 999;
inline constexpr int32_t kForceSilence = -999;

// Attenuation and rate of the handle family's initialisation.
inline constexpr int kDefaultAttenuationDb = 36;
inline constexpr int kDefaultRateHz = 16000;

// The handle family's input gain, 1.8 in Q14 (29491 / 16384). The product of
// a 16-bit sample and this gain fits in 32 bits; the 16-bit result wraps for
// magnitudes above 18204.
inline constexpr int32_t kInputGainQ14 = 29491;

// Capacity of the legacy work buffer m_left_tmp, in samples: the longest
// block the legacy block call handles in one pass.
inline constexpr int kWorkBufferSamples = 4096;

// Ceiling of the level fed into the background tracker, set at every block.
inline constexpr double kUpdateCeiling = 0.002;

// The frame count saturates here.
inline constexpr int32_t kMaxFrameCount = 10000;

// Largest attenuation gain (Q15) at which a conditioned sample pre-scales by
// 2.5 without saturating: |(g * v) >> 15| <= 13107 for every 16-bit v.
inline constexpr int32_t kFusedMaxGain = 13107;

// Frame end. The 16-bit position counter counts the samples of the frame in
// progress and restarts at 1 after a frame end; a frame ends with the sample
// at which the counter is at or past the last position N - 1 (so a switch to
// a smaller frame size ends the frame in progress with the next sample).
// N - 1 wraps like the 32-bit value it is; a last position above the 16-bit
// range is never reached, and the counter wraps around modulo 2^16 instead.
constexpr int32_t frame_last_position(int32_t frame_size) {
  return static_cast<int32_t>(static_cast<uint32_t>(frame_size) - 1u);
}
constexpr bool frame_ends_at(int16_t counter, int32_t last) { return counter >= last; }

// Samples up to and including the one that ends the frame in progress, or 0
// when no sample ever ends it.
constexpr int64_t samples_to_frame_end(int16_t counter, int32_t frame_size) {
  const int32_t last = frame_last_position(frame_size);
  if (frame_ends_at(counter, last)) return 1;
  if (last > INT16_MAX) return 0;
  return static_cast<int64_t>(last) - counter + 1;
}

}  // namespace velmora

#endif  // VELMORA_VAD_MODEL_H
