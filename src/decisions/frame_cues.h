// Cues beyond level, per detector frame, for telling speech from non-speech
// that is as loud as speech (clicks, a fan, traffic, a door):
//
//   periodicity  the largest normalised autocorrelation of the input, taken
//                down to about 2 kHz by summing runs of samples, over the
//                lags of pitches from 60 to 400 Hz, on the last 64 summed
//                samples (32 ms) before the frame's end: near 1 for voiced
//                speech (and tones), low for noise; 0 when the largest value
//                lies at the two shortest lags (above about 330 Hz), where a
//                click's or a rumble's own correlation has it;
//   crest        the loudest of the last 16 sub-blocks (a sixteenth of a
//                frame each) over their mean energy: about 1 for steady
//                sound, up to 16 for a click;
//   modulation   the mean change of the frame level (the energy of the
//                last 16 sub-blocks, in dB) from frame to frame over the
//                last 8 frames, each change held at 12 dB: speech rises and
//                falls by syllables, steady noise does not.
//
// A frame is speech evidence when the periodicity averaged over its last 3
// frames exceeds 0.4, its crest is under 8 and the modulation exceeds
// 1.5 dB. SpeechGate lets the detector's voice through from a frame of
// evidence on, until 1 s passes without evidence (pauses between words
// within that leave it open) or the detector has called 0.7 s voice without
// evidence (a loud noise going on after speech).
//
// The cues follow the detector's own frames: each frame record's end_sample
// says where the frame ended, so FrameCues reads a block as the detector
// does and stops at each frame's end to complete that frame (the cues read
// the input itself: they do not depend on the detector's settings):
//
//     cues.begin_block(pcm, n);
//     velmora_vad_process(vad, pcm, n);  // frame callback:
//                                        //   cues.finish_frame(rec->end_sample)
//     cues.end_block();
//
// Everything is sized at construction: no allocation, only libm. The cues
// read the samples and the frame records; they never change the detector.
#ifndef VELMORA_DECISIONS_FRAME_CUES_H
#define VELMORA_DECISIONS_FRAME_CUES_H

#include <stddef.h>
#include <stdint.h>

namespace velmora {

// The cues of one frame.
struct CueValues {
  float periodicity = 0;           // 0 to 1
  float smoothed_periodicity = 0;  // mean of the last 3 frames' periodicity
  float crest = 1;                 // 1 to 16
  float modulation = 0;            // dB
  bool evidence = false;
};

// How much of a frame's cues to compute. The periodicity is the costly
// part, and the evidence needs it only where crest and modulation pass.
enum class CueDetail {
  kSkip,      // no periodicity and no evidence (a frame the gate cannot let
              // through: the detector called it silent)
  kEvidence,  // the periodicity only where it decides the evidence, of as
              // few of the smoothing's frames as decide it (else 0)
  kFull       // every cue
};

// How the cues are computed: kFast takes whole sub-blocks at once where
// they hold whole runs (with SSE2 where the target has it) and each frame's
// modulation from an integer estimate of the logarithm, exact only near its
// bound; kReference takes every sample one at a time and every level from
// log10. Both give the same periodicity, crest and evidence on every input,
// and modulations within 0.01 dB of each other on the same side of the
// bound (the tests compare them).
enum class CueArithmetic { kFast, kReference };

// Frame cues of one stream at one rate.
class FrameCues {
 public:
  static constexpr int kWindow = 64;  // summed samples correlated
  static constexpr int kMaxLag = 40;  // longest lag in summed samples (11025 Hz: 37)
  static constexpr int kSubBlocks = 16;
  static constexpr int kRuns = 4;  // runs in a sub-block taken whole
  static constexpr int kSmoothFrames = 3;
  static constexpr int kModulationFrames = 8;

  // rate_hz and frame_samples as the detector has them (rate_hz one of the
  // library's rates; another takes the nearest lower one's decimation).
  FrameCues(int rate_hz, int frame_samples,
            CueArithmetic arithmetic = CueArithmetic::kFast) {
    start(rate_hz, frame_samples, arithmetic);
  }
  FrameCues() { start(8000, 256); }
  // The rate and frame size, and the stream's start.
  void start(int rate_hz, int frame_samples, CueArithmetic arithmetic = CueArithmetic::kFast);
  // Back to the stream's start (position 0).
  void reset();

  // The next n samples of the stream, read up to each frame's end by
  // finish_frame and in full by end_block. pcm stays valid until end_block.
  // With two channels (right not null) the cues take the mean of each pair,
  // (l + r) >> 1, as the detector's two-channel path does.
  void begin_block(const int16_t *pcm, size_t n, const int16_t *right = nullptr);
  // Completes the frame that ends at stream position end_sample (within the
  // block, not before the samples read so far) and returns its cues, in the
  // detail asked for.
  const CueValues &finish_frame(int64_t end_sample, CueDetail detail = CueDetail::kFull);
  // Reads the rest of the block.
  void end_block();
  const CueValues &last() const { return last_; }
  int64_t position() const { return position_; }

 private:
  // Samples of the block from stream position position_ to `to`.
  void take_block(int64_t to);
  void take(const int16_t *x, int64_t n);
  void take_general(const int16_t *x, int64_t n);
  template <int S>
  [[gnu::always_inline]] static int32_t sub_block(const int16_t *p, int32_t *sums);
  template <int S>
  int64_t whole_sub_blocks(const int16_t *x, int64_t n);
  // The staged sub-block, whole: its energy and the runs not yet pushed.
  void staged_sub_block();
  // The whole runs of the staged samples not yet pushed.
  void flush_staged_runs();
  // Room for n more summed samples in hist_ (n at most kRuns).
  void make_room(int n);
  void push_sum(int32_t sum);
  void push_sub(int32_t energy);
  template <int D>
  int64_t whole_runs(const int16_t *x, int64_t n, int len);
  // The periodicity of the window ending before summed sample `end`
  // (counted from the stream's start), 0 when it is no longer kept.
  float periodicity(int64_t end) const;
  // The periodicity of the frame in slot j of the smoothing, if not yet
  // computed.
  void compute_periodicity(int j);
  // The mean of the smoothing's periodicities, those not yet computed
  // counted as pending.
  float smoothed_periodicity(float pending) const;
  float smoothed_periodicity() const;
  // The modulation of the last frames from the exact logarithms, and
  // frame f's level (one of the last kEnergies), computed once.
  float exact_modulation();
  double exact_level_db(int f);
  static void scale_window(const int32_t *h, int n, int shift, int16_t *y);

  int sum_len_ = 1;    // samples summed into one
  int min_lag_ = 1;    // summed samples, 400 Hz
  int max_lag_ = 1;    // summed samples, 60 Hz
  int sub_len_ = 1;    // samples a sub-block
  int fast_len_ = 0;   // sub_len_ where sub-blocks are taken whole, else 0
  bool exact_levels_ = false;  // every frame's modulation from log10
  int16_t stage_[96] = {};  // the current sub-block's samples, then
  int staged_runs_ = 0;     // its runs already pushed
  int sub_count_ = 0;  // samples in the current sub-block
  int32_t sub_energy_ = 0;
  int32_t subs_[kSubBlocks] = {};  // the last sub-blocks' energies, a ring
  int subs_next_ = 0;
  int sum_count_ = 0;  // samples in the running sum
  int32_t sum_ = 0;
  // Summed samples, the newest at hist_[hist_len_ - 1]: enough for the
  // windows and lags of the last kSmoothFrames frames (a frame is at most
  // kFrameSums summed samples at every rate: 70 at 22050 Hz).
  static constexpr int kFrameSums = 80;
  static constexpr int kKeep = (kSmoothFrames - 1) * kFrameSums + kWindow + kMaxLag;
  static constexpr int kHistory = 2 * kKeep + kRuns;
  int32_t hist_[kHistory] = {};
  int hist_len_ = 0;
  int64_t hist_total_ = 0;  // summed samples since the stream's start
  float recent_periodicity_[kSmoothFrames] = {};
  int64_t recent_end_[kSmoothFrames] = {};  // hist_total_ at each frame's end
  bool recent_done_[kSmoothFrames] = {};
  float recent_change_[kModulationFrames] = {};
  // The energies of the last frames (floored), for the exact modulation.
  static constexpr int kEnergies = kModulationFrames + 1;
  int64_t recent_energy_[kEnergies] = {};
  double recent_level_db_[kEnergies] = {};
  bool recent_level_known_[kEnergies] = {};
  int frames_ = 0;
  double prev_level_db_ = 0;
  int64_t position_ = 0;  // samples read since the stream's start
  const int16_t *block_ = nullptr;
  const int16_t *block_right_ = nullptr;
  int64_t block_start_ = 0;  // stream position of block_[0]
  int64_t block_end_ = 0;    // stream position after the block
  CueValues last_;
};

// The detector's frame decisions, let through only with speech evidence.
class SpeechGate {
 public:
  // frames_per_second: the detector's frame rate.
  explicit SpeechGate(double frames_per_second) { start(frames_per_second); }
  SpeechGate() { start(0); }
  // The frame rate, and closed.
  void start(double frames_per_second);
  void reset();
  // The decision for a frame the detector called voice (1) or not (0).
  int decide(int detector_voice, bool evidence);

 private:
  int hold_frames_ = 0;
  int voice_hold_frames_ = 0;
  int since_evidence_ = 0;
  int voice_since_evidence_ = 0;
  bool open_ = false;
};

}  // namespace velmora

#endif  // VELMORA_DECISIONS_FRAME_CUES_H
