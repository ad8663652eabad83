// The legacy library driven as a client drives it, as the reference for the
// instance library: the same settings through the legacy calls, blocks
// through VoiceActivityDetectionExe (handle gain) or Zorva_VOR (no gain,
// mono or two channels), and a record of every frame, read from the
// library's state right after the frame's decision.
#ifndef VELMORA_TESTS_SUPPORT_LEGACY_REFERENCE_H
#define VELMORA_TESTS_SUPPORT_LEGACY_REFERENCE_H

#include <stdint.h>

#include <vector>

#include "velmora/vad.h"
#include "velmora_vad.h"

namespace vadtest {

// Settings of one scenario; nullopt-like sentinels keep the defaults.
struct Settings {
  int rate = 16000;
  bool handle_gain = true;
  bool set_attenuation = false;
  int attenuation_db = 36;
  bool set_threshold = false;
  double threshold_db = 0.0;
  bool set_hangover = false;
  int hangover_frames = 45;
};

// Every field of a frame record compared bit for bit.
bool same_frame(const VelmoraVadFrame &a, const VelmoraVadFrame &b);

class LegacyReference {
 public:
  // The legacy library from its load-time state, configured with s.
  explicit LegacyReference(const Settings &s);
  ~LegacyReference();
  LegacyReference(const LegacyReference &) = delete;
  LegacyReference &operator=(const LegacyReference &) = delete;

  // One block; right is null for mono. Returns the block's decision.
  int process(const int16_t *left, const int16_t *right, int n);
  // Settings changed between blocks, as the instance setters change them.
  void set_rate(int rate);
  void set_threshold(double db);
  void set_hangover(int frames);

  const std::vector<VelmoraVadFrame> &frames() const { return frames_; }

 private:
  int piece(const int16_t *left, const int16_t *right, int n, int64_t start);

  bool handle_gain_;
  VadHandle *handle_ = nullptr;
  int64_t position_ = 0;
  std::vector<VelmoraVadFrame> frames_;
};

// A setting changed between blocks the same way on the legacy library and
// on an instance: the rate, the threshold (dB) or the hangover (frames).
// Returns the instance setter's result.
enum class Change { kRate, kThreshold, kHangover };
int change_both(LegacyReference &legacy, VelmoraVad *vad, Change what, double value);

// The instance configured with s, recording its frames.
struct InstanceRun {
  explicit InstanceRun(const Settings &s);
  ~InstanceRun();
  InstanceRun(const InstanceRun &) = delete;
  InstanceRun &operator=(const InstanceRun &) = delete;
  VelmoraVad *vad;
  std::vector<VelmoraVadFrame> frames;
};

}  // namespace vadtest

#endif  // VELMORA_TESTS_SUPPORT_LEGACY_REFERENCE_H
