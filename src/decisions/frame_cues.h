// Cues beyond level, per detector frame, for telling speech from non-speech
// that is as loud as speech (clicks, a fan, traffic, a door):
//
//   periodicity  the largest normalised autocorrelation of the input, taken
//                down to about 2 kHz by summing runs of samples, over the
//                lags of pitches from 60 to 400 Hz, on the frame's last
//                32 ms: near 1 for voiced speech (and tones), near 0 for
//                noise and clicks;
//   crest        the loudest sixteenth of the frame's energy over the
//                frame's mean sixteenth: about 1 for steady sound, up to 16
//                for a click;
//   modulation   the mean change of the detector's frame level from frame
//                to frame over the last 8 frames, each change held at
//                12 dB: speech rises and falls by syllables, steady noise
//                does not.
//
// A frame is speech evidence when the periodicity averaged over its last 3
// frames exceeds 0.5, its crest is under 8 and the modulation exceeds 2 dB.
// SpeechGate lets the detector's voice through only from a frame of
// evidence on, until the detector's voice ends or 1.5 s pass without
// evidence.
//
// Everything is sized at construction: no allocation, no libc beyond libm.
// The cues read the samples the detector is given and its frame records;
// they never change the detector.
#ifndef VELMORA_DECISIONS_FRAME_CUES_H
#define VELMORA_DECISIONS_FRAME_CUES_H

#include <stddef.h>
#include <stdint.h>

namespace velmora {

// The cues of one frame.
struct CueValues {
  float periodicity = 0;  // 0 to 1 (mean of the last 3 frames in smoothed)
  float smoothed_periodicity = 0;
  float crest = 1;       // 1 to 16
  float modulation = 0;  // dB
  bool evidence = false;
};

// Frame cues at one rate: feed the samples in order with process(); each
// completed frame (every frame_samples, from the first sample) ends with
// frame() giving its cues.
class FrameCues {
 public:
  // The history sizes the largest rate needs (48000 Hz: 24 samples a sum).
  static constexpr int kWindow = 64;   // decimated samples correlated
  static constexpr int kMaxLag = 40;   // longest lag, decimated samples
  static constexpr int kSubBlocks = 16;
  static constexpr int kSmoothFrames = 3;
  static constexpr int kModulationFrames = 8;

  // rate_hz and frame_samples as the detector has them; frame_samples a
  // multiple of 16.
  FrameCues(int rate_hz, int frame_samples);
  void reset();

  // Takes samples up to the next frame end at most; returns how many were
  // taken. When frame_done() then holds, finish_frame(level_db) computes the
  // frame's cues.
  size_t take(const int16_t *pcm, size_t n);
  bool frame_done() const { return pos_ == frame_; }
  // The cues of the frame just taken, with the detector's level for it.
  const CueValues &finish_frame(double level_db);
  const CueValues &last() const { return last_; }

 private:
  float periodicity() const;

  int frame_ = 0;      // samples a frame
  int sum_len_ = 1;    // samples summed into one decimated sample
  int min_lag_ = 1;    // decimated samples, 400 Hz
  int max_lag_ = 1;    // decimated samples, 60 Hz
  int pos_ = 0;        // samples of the frame taken
  int sub_len_ = 1;    // samples a sub-block
  int sum_count_ = 0;  // samples in the running sum
  float sum_ = 0;
  double sub_energy_[kSubBlocks] = {};
  // Decimated samples, the newest at hist_[hist_len_ - 1].
  float hist_[2 * (kWindow + kMaxLag)] = {};
  int hist_len_ = 0;
  float recent_periodicity_[kSmoothFrames] = {};
  float recent_change_[kModulationFrames] = {};
  int frames_ = 0;
  double prev_level_db_ = 0;
  CueValues last_;
};

// The detector's frame decisions, let through only with speech evidence.
class SpeechGate {
 public:
  // frames_per_second: the detector's frame rate.
  explicit SpeechGate(double frames_per_second);
  void reset();
  // The decision for a frame the detector called voice (1) or not (0).
  int decide(int detector_voice, bool evidence);

 private:
  int hold_frames_ = 0;
  int since_evidence_ = 0;
  bool open_ = false;
};

}  // namespace velmora

#endif  // VELMORA_DECISIONS_FRAME_CUES_H
