// Processing: blocks of any length, taken in chunks through a small buffer
// on the stack (the input gain's copy and the engine's work buffer in one),
// and the per-frame records.
#include "block.h"
#include "frame_decision.h"
#include "input_gain.h"
#include "instance_state.h"
#include "model.h"

using namespace velmora;

namespace {

// Chunk sizes: 1 KiB of stack either way.
constexpr int kMonoChunk = 512;
// Stereo needs a buffer per channel, so each holds half of the mono count.
constexpr int kStereoChunk = 256;

// Runs once the decision is made, so the hangover and decision it copies are the new ones.
// frame_count_before is the count from before that decision, which the warm-up test needs.
[[gnu::cold, gnu::noinline]] void report_frame(VelmoraVad &vad, double energy, int index,
                                               int32_t frame_count_before) {
  VelmoraVadFrame r;
  // One past the frame's last sample in the stream: with chunk_start 512 and index 159 this gives
  // 672.
  r.end_sample = vad.chunk_start + index + 1;
  const FrameStatistics st = frame_statistics(vad, frame_rms(energy, vad.f.frame_size));
  r.level_db = st.level_db;
  r.background_db = st.background_db;
  r.score_db = st.score_db;
  r.threshold_db = static_cast<double>(frame_threshold_db(vad));
  r.hangover = vad.f.hangover_count;
  r.decision = vad.f.decision;
  r.warmup = in_warmup(vad, frame_count_before) ? 1 : 0;
  // While this is set, changeable() refuses the detector, so a process call or setter made by the
  // callback returns -1 and cannot alter the state in mid-block.
  vad.in_callback = 1;
  vad.callback(vad.callback_ctx, &r);
  vad.in_callback = 0;
}

// The block call: left == right for mono. Returns the latest decision.
int process_block(VelmoraVad &vad, const int16_t *left, const int16_t *right, size_t n) {
  const int early = block_early_exit(vad);
  // An early result of 0 or more is the answer without running the engine, but its samples still
  // advance the position. An empty block returns the latest decision.
  if (early >= 0 || n == 0) {
    vad.position += static_cast<int64_t>(n);
    return early >= 0 ? early : vad.f.decision;
  }
  const bool gain = vad.input_gain == VELMORA_VAD_INPUT_GAIN_HANDLE;
  if (left == right) {
    int16_t buf[kMonoChunk];
    for (size_t done = 0; done < n;) {
      // A block of 1200 samples is taken as 512, 512 and 176.
      const int len = static_cast<int>(n - done < kMonoChunk ? n - done : kMonoChunk);
      // Set before the chunk runs, because decide_frame adds its index to it.
      vad.chunk_start = vad.position + static_cast<int64_t>(done);
      const int16_t *in = left + done;
      if (gain && !VELMORA_FUSE_INPUT_GAIN) {
        apply_input_gain(in, buf, len);
        in = buf;
      }
      // The gain is applied once: either by the copy above, or by this call when the flag is true.
      process_chunk(vad, in, in, len, buf, kMonoChunk, gain && VELMORA_FUSE_INPUT_GAIN);
      done += static_cast<size_t>(len);
    }
  } else {
    int16_t buf_left[kStereoChunk];
    int16_t buf_right[kStereoChunk];
    for (size_t done = 0; done < n;) {
      const int len = static_cast<int>(n - done < kStereoChunk ? n - done : kStereoChunk);
      vad.chunk_start = vad.position + static_cast<int64_t>(done);
      const int16_t *l = left + done;
      const int16_t *r = right + done;
      // Without the gain the engine reads the caller's arrays, and buf_left is only its work
      // buffer.
      if (gain) {
        apply_input_gain(l, buf_left, len);
        apply_input_gain(r, buf_right, len);
        l = buf_left;
        r = buf_right;
      }
      process_chunk(vad, l, r, len, buf_left, kStereoChunk);
      done += static_cast<size_t>(len);
    }
  }
  vad.position += static_cast<int64_t>(n);
  return vad.f.decision;
}

}  // namespace

int VelmoraVad::decide_frame(double energy, int index) {
  const int32_t frame_count_before = f.frame_count;
  // Qualified, because the plain name would find this member function instead.
  const int decision = velmora::decide_frame(*this, energy);
  if (tap != nullptr) {
    tap(tap_ctx, FrameTap{f.energy, decision, f.hangover_count, in_warmup(*this, frame_count_before),
                          chunk_start + index + 1});
  }
  if (callback != nullptr) report_frame(*this, energy, index, frame_count_before);
  return decision;
}

extern "C" {

int velmora_vad_process(VelmoraVad *vad, const int16_t *pcm, size_t n) {
  // A null pointer is accepted with a length of zero.
  if (!changeable(vad) || (pcm == nullptr && n != 0)) return -1;
  return process_block(*vad, pcm, pcm, n);
}

int velmora_vad_process_stereo(VelmoraVad *vad, const int16_t *left, const int16_t *right,
                               size_t n) {
  if (!changeable(vad) || ((left == nullptr || right == nullptr) && n != 0)) return -1;
  return process_block(*vad, left, right, n);
}

}  // extern "C"
