// Reading the input for the speech model: the stream decimated by the
// factor of the rate's frame size (1 at 8000 to 12000 Hz, 2 at 16000, 3 at
// 22050 and 24000, 4 at 32000, 5 at 44100, 6 at 48000 Hz), each decimated
// sample the mean of a run of factor inputs (two channels: of both
// channels' samples), so that a detector frame (N samples, then N - 1 each)
// spans about kFrame decimated samples at every rate, of about 8 kHz. A box
// filter is a poor anti-alias filter; the model is trained on every rate
// and learns what it leaves.
//
// The reader follows the blocks the detector is given: begin_block records
// where the block's samples are, take_to(end) decimates them up to a stream
// position (a frame's end, or the block's end), and frame() holds the
// latest kFrame decimated samples (zeros before the stream's start).
#ifndef VELMORA_DECISIONS_MODEL_FRAME_READER_H
#define VELMORA_DECISIONS_MODEL_FRAME_READER_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "model_limits.h"

namespace velmora {
namespace speech {

class FrameReader {
 public:
  // A new stream with detector frames of frame_samples.
  void start(int frame_samples);

  // The block of n samples starting at stream position `position` (right
  // null: one channel).
  void begin_block(int64_t position, const int16_t *left, const int16_t *right, size_t n);

  // Decimates the block's samples before stream position `end` (at most its
  // end).
  void take_to(int64_t end);

  // The latest kFrame decimated samples, oldest first.
  const int16_t *frame() const { return history_ + written_ - kFrame; }

 private:
  void take(const int16_t *left, const int16_t *right, int n);
  // Room for at least one more decimated sample.
  void make_room() {
    if (written_ == 2 * kFrame) {
      memcpy(history_, history_ + kFrame, sizeof history_ / 2);
      written_ = kFrame;
    }
  }

  // The latest decimated samples end at written_ (kFrame to 2 * kFrame).
  int16_t history_[2 * kFrame];
  int32_t written_ = kFrame;
  int32_t factor_ = 1;
  int32_t inverse_q15_ = 32768;  // 32768 / factor, rounded
  int32_t run_ = 0;              // inputs summed into run_sum_
  int32_t run_sum_ = 0;
  int64_t taken_ = 0;            // stream position read up to
  int64_t block_position_ = 0;
  const int16_t *left_ = nullptr;
  const int16_t *right_ = nullptr;
  size_t block_n_ = 0;
};

}  // namespace speech
}  // namespace velmora

#endif  // VELMORA_DECISIONS_MODEL_FRAME_READER_H
