/*
 * Drives the process-wide detector through its legacy calls and rebuilds, for each finished frame,
 * the same record that the instance API hands to its callback, so the two can be compared bit for
 * bit. A block is cut at frame ends, each piece goes through one detector call, and the record is
 * computed from exported variables read before and after that call. Because those variables are
 * shared, constructing a second reference resets the state under the first.
 */
#include "legacy_reference.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>

#include "detector_state.h"
#include "model.h"
#include "velmora_vad.h"

namespace vadtest {

namespace {

// 16383 samples are 32766 bytes, which fits int16_t; one more would give 32768 and overflow.
constexpr int kMaxHandleSamples = 16383;  // the handle's 16-bit length in bytes

void record_frame(void *ctx, const VelmoraVadFrame *frame) {
  static_cast<InstanceRun *>(ctx)->frames.push_back(*frame);
}

}  // namespace

// Computed levels are compared by bits, so 0.0 and -0.0 differ; the threshold uses ==, which
// accepts a -0.0 left by truncation.
bool same_frame(const VelmoraVadFrame &a, const VelmoraVadFrame &b) {
  return a.end_sample == b.end_sample && memcmp(&a.level_db, &b.level_db, sizeof(double)) == 0 &&
         memcmp(&a.background_db, &b.background_db, sizeof(double)) == 0 &&
         memcmp(&a.score_db, &b.score_db, sizeof(double)) == 0 &&
         a.threshold_db == b.threshold_db && a.hangover == b.hangover && a.decision == b.decision &&
         a.warmup == b.warmup;
}

LegacyReference::LegacyReference(const Settings &s) : handle_gain_(s.handle_gain) {
  reset_to_load_state();
  handle_ =
      static_cast<VadHandle *>(calloc(1, sizeof(VadHandle) + kMaxHandleSamples * sizeof(int16_t)));
  // Explicit settings come after the rate, so a chosen hangover replaces the rate's default.
  VoiceActivityDetectionInit();
  VoiceActivityDetectionSamplingRateConfig(handle_, s.rate);
  if (s.set_attenuation) Zorva_VOR_SetMode(s.attenuation_db);
  if (s.set_threshold) set_threshold(s.threshold_db);
  if (s.set_hangover) set_hangover(s.hangover_frames);
}

LegacyReference::~LegacyReference() { free(handle_); }

void LegacyReference::set_rate(int rate) {
  VoiceActivityDetectionSamplingRateConfig(handle_, rate);
}

void LegacyReference::set_threshold(double db) {
  if (db == 0.0) {
    VOICE_THR = 0.0;  // the setter ignores 0
  } else {
    Zorva_VOR_SetThr(db);
  }
}

void LegacyReference::set_hangover(int frames) {
  if (frames == 0) {
    m_HangOverCnt_thrs = 0;  // the setter ignores 0
  } else {
    Zorva_VOR_SetHangOverTime(frames);
  }
}

int LegacyReference::process(const int16_t *left, const int16_t *right, int n) {
  // Pieces that end exactly where frames end: the library's framing and
  // filter state carry over, so the decisions are those of the whole block,
  // and after a piece that ends a frame the state holds that frame's
  // statistics. The handle takes at most 16383 samples per call.
  int decision = m_VAD_DECISION;
  for (int off = 0; off < n;) {
    int len = n - off < kMaxHandleSamples ? n - off : kMaxHandleSamples;
    const int64_t to_end = velmora::samples_to_frame_end(m_counter, m_vad_frame_size);
    // With 1000 samples left and 300 to the frame's end, the piece is 300; otherwise the frame
    // stays open for the next piece.
    if (to_end > 0 && to_end < len) len = static_cast<int>(to_end);
    decision = piece(left + off, right ? right + off : nullptr, len, position_ + off);
    off += len;
  }
  position_ += n;
  return decision;
}

// Forced decisions and the 0 dB bypass finish no frame, so they record nothing.
int LegacyReference::piece(const int16_t *left, const int16_t *right, int n, int64_t start) {
  const bool runs = m_HangOverCnt_thrs != velmora::kForceVoice &&
                    m_HangOverCnt_thrs != velmora::kForceSilence && m_gain_dB != 0;
  const bool ends =
      runs && velmora::samples_to_frame_end(m_counter, m_vad_frame_size) == static_cast<int64_t>(n);
  // Energy, frame count and the frame-end test must be read before the call, which advances them.
  const auto energy_before = static_cast<uint64_t>(m_VAD_ENERGY);
  const int32_t frames_before = m_frm_cnt;
  int decision;
  // Copies, because the input is const and the gain rewrites samples.
  std::vector<int16_t> l(left, left + n), r;
  if (right) r.assign(right, right + n);
  if (handle_gain_ && !right) {
    handle_->pInOut = l.data();
    handle_->frameLength = static_cast<int16_t>(2 * n);
    decision = VoiceActivityDetectionExe(handle_);
  } else {
    // For example, 20000 gives 35999, which wraps to -29537.
    if (handle_gain_) {
      // The handle's gain, transcribed: low 16 bits of (v * 29491) >> 14.
      for (int16_t &v : l) v = static_cast<int16_t>((v * 29491) >> 14);
      for (int16_t &v : r) v = static_cast<int16_t>((v * 29491) >> 14);
    }
    decision = Zorva_VOR(l.data(), right ? r.data() : l.data(), n);
  }
  if (ends) {
    uint64_t energy = energy_before;
    for (int i = 0; i < n; ++i) energy += static_cast<uint64_t>(m_left_tmp[i] * m_left_tmp[i]);
    // The frame's statistics as documented, from the energy and the state
    // the decision left.
    double x = static_cast<double>(static_cast<int64_t>(energy)) * (1.0 / 32768.0);
    x = x * (1.0 / 32768.0);
    if (x < 0.0) x = -x;
    // The 0.0001 keeps log10 finite on silence: zero energy with a frame size of 1280 gives about
    // -71 dB.
    const double rms =
        sqrt((x + 0.0001) / static_cast<double>(static_cast<float>(m_vad_frame_size + 1)));
    VelmoraVadFrame f;
    f.end_sample = start + n;
    f.level_db = log10(rms) * 20.0;
    f.background_db = log10(m_MeanE) * 20.0;
    // Keep this order of operations: regrouping could change the last bits and fail same_frame.
    double score = (f.level_db - f.background_db) * m_WEIGHT_E;
    score = (rms - m_MeanE) * m_WEIGHT_LE + score;
    score = (0.0 - m_MeanSD) * m_WEIGHT_SD + score;
    f.score_db = (0.0 - m_MeanSZC) * m_WEIGHT_ZC + score;
    f.threshold_db = std::trunc(VOICE_THR);
    f.hangover = m_HangOverCnt;
    f.decision = m_VAD_DECISION;
    // Uses the count before this frame: with a limit of 25, counts 0 to 25 are warm-up.
    f.warmup = frames_before <= m_md_frm_cnt_thrs ? 1 : 0;
    frames_.push_back(f);
  }
  return decision;
}

// Returns the instance setter's result, or -1 for an unknown change; integer settings drop any
// fraction of value.
int change_both(LegacyReference &legacy, VelmoraVad *vad, Change what, double value) {
  switch (what) {
    case Change::kRate:
      legacy.set_rate(static_cast<int>(value));
      return velmora_vad_set_rate(vad, static_cast<int>(value));
    case Change::kThreshold:
      legacy.set_threshold(value);
      return velmora_vad_set_threshold(vad, value);
    case Change::kHangover:
      legacy.set_hangover(static_cast<int>(value));
      return velmora_vad_set_hangover(vad, static_cast<int>(value));
  }
  return -1;
}

InstanceRun::InstanceRun(const Settings &s) : vad(velmora_vad_new(s.rate)) {
  velmora_vad_set_input_gain(
      vad, s.handle_gain ? VELMORA_VAD_INPUT_GAIN_HANDLE : VELMORA_VAD_INPUT_GAIN_NONE);
  if (s.set_attenuation) velmora_vad_set_attenuation(vad, s.attenuation_db);
  if (s.set_threshold) velmora_vad_set_threshold(vad, s.threshold_db);
  if (s.set_hangover) velmora_vad_set_hangover(vad, s.hangover_frames);
  // The callback keeps this pointer, so the object must stay at its address while vad is in use.
  velmora_vad_set_frame_callback(vad, record_frame, this);
}

InstanceRun::~InstanceRun() { velmora_vad_free(vad); }

}  // namespace vadtest
