// The detector as a client drives it: configuration through the handle
// family, then one call per block. To trace every frame, each block is
// handed over in pieces that end exactly where a frame ends; the library's
// framing and filter state carry over from call to call, so the pieces give
// the same decisions as the whole block would, and after each piece that
// ends a frame the library's state holds that frame's statistics.
#include "detector_run.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tool_error.h"
#include "velmora_vad.h"

namespace vtool {
namespace {

// The handle's fixed input gain, 1.8 in Q14; also applied on the engine path
// so that both paths see the same samples.
constexpr int32_t kInputGainQ14 = 29491;

int16_t apply_input_gain(int16_t s) {
  return static_cast<int16_t>((kInputGainQ14 * static_cast<int32_t>(s)) >> 14);
}

// Puts the signal path back to its load-time state; Zorva_VOR_Init leaves it
// alone, and without this a second file would start with the first one's
// filter state and partial frame.
void reset_signal_path() {
  m_VAD_data1[0] = m_VAD_data1[1] = 0;
  m_VAD_data2[0] = m_VAD_data2[1] = 0;
  m_counter = 0;
  m_VAD_ENERGY = 0;
  m_VAD_DECISION = 1;
  std::memset(m_left_tmp, 0, sizeof m_left_tmp);
}

// True when a block call runs the signal path (and so may decide frames):
// not forced by the hangover codes, not bypassed, a rate profile selected.
bool signal_path_runs() {
  return m_HangOverCnt_thrs != kHangoverForceVoice &&
         m_HangOverCnt_thrs != kHangoverForceSilence && m_gain_dB != 0 &&
         m_VAD_coef1 != nullptr;
}

// Frame statistics from the energy of the frame just decided and the state
// the decision left, computed the way the frame decision computes them.
FrameRecord frame_record(double energy, int64_t end_sample) {
  FrameRecord r;
  r.end_sample = end_sample;
  double x = energy * (1.0 / 32768.0);
  x = x * (1.0 / 32768.0);
  if (x < 0.0) x = -x;
  const double divisor = static_cast<double>(static_cast<float>(m_vad_frame_size + 1));
  const double rms = std::sqrt((x + 0.0001) / divisor);
  r.level_db = std::log10(rms) * 20.0;
  r.background_db = std::log10(m_MeanE) * 20.0;
  double s = (r.level_db - r.background_db) * m_WEIGHT_E;
  s = (rms - m_MeanE) * m_WEIGHT_LE + s;
  s = (0.0 - m_MeanSD) * m_WEIGHT_SD + s;
  s = (0.0 - m_MeanSZC) * m_WEIGHT_ZC + s;
  r.score_db = s;
  r.threshold_db = static_cast<int>(std::trunc(VOICE_THR));
  r.hangover = m_HangOverCnt;
  r.decision = m_VAD_DECISION;
  return r;
}

}  // namespace

int block_samples_for(const Options &opts, int rate) {
  if (opts.block_bytes) return *opts.block_bytes / 2;
  const double ms = opts.block_ms.value_or(20.0);
  const double samples = std::floor(ms * rate / 1000.0 + 1e-9);
  if (samples < 1.0) {
    throw UsageError("--block-ms " + std::to_string(ms) + " is less than one sample at " +
                     std::to_string(rate) + " Hz");
  }
  if (samples > kMaxBlockSamples) {
    throw UsageError("--block-ms " + std::to_string(ms) + " is more than " +
                     std::to_string(kMaxBlockSamples) + " samples at " + std::to_string(rate) +
                     " Hz");
  }
  return static_cast<int>(samples);
}

std::vector<Segment> segments_from_blocks(const std::vector<BlockRecord> &blocks) {
  std::vector<Segment> segs;
  for (const BlockRecord &b : blocks) {
    if (!b.decision) continue;
    if (!segs.empty() && segs.back().end == b.start) {
      segs.back().end = b.start + b.length;
    } else {
      segs.push_back({b.start, b.start + b.length});
    }
  }
  return segs;
}

RunResult run_detector(const Feed &feed, int rate, const Options &opts) {
  RunResult res;
  const int block = block_samples_for(opts, rate);
  const auto total = static_cast<int64_t>(feed.left.size());
  res.total_samples = total;

  // The handle record, with room for one block in its work area.
  const std::size_t handle_bytes =
      sizeof(VadHandle) + static_cast<std::size_t>(block) * sizeof(int16_t);
  std::unique_ptr<void, decltype(&std::free)> handle_mem(std::calloc(1, handle_bytes), &std::free);
  auto *h = static_cast<VadHandle *>(handle_mem.get());
  // The handle only reads the caller's samples.
  auto *input = const_cast<int16_t *>(feed.left.data());

  // Configuration as a client does it: initialise, configure the rate (which
  // also sets the rate's threshold and a hangover of 45), then the client's
  // own settings, the hangover last. Values the setters ignore (a threshold
  // of 0, a hangover of 0) are written to the detector's variables directly.
  reset_signal_path();
  VoiceActivityDetectionInit();
  VoiceActivityDetectionConfigAll(h, rate, 2 * block, input, 1, 0, 0, 0);
  if (opts.attenuation_db) Zorva_VOR_SetMode(*opts.attenuation_db);
  if (opts.threshold_db) {
    if (*opts.threshold_db == 0.0) {
      VOICE_THR = 0.0;
    } else {
      Zorva_VOR_SetThr(*opts.threshold_db);
    }
  }
  if (opts.hangover_frames) {
    if (*opts.hangover_frames == 0) {
      m_HangOverCnt_thrs = 0;
    } else {
      Zorva_VOR_SetHangOverTime(*opts.hangover_frames);
    }
  }

  Settings &st = res.settings;
  st.api = opts.api;
  st.rate = rate;
  st.frame_samples = m_vad_frame_size;
  st.block_samples = block;
  st.threshold_set = VOICE_THR;
  st.threshold_db = static_cast<int>(std::trunc(VOICE_THR));
  st.hangover_frames = m_HangOverCnt_thrs;
  st.attenuation_db = m_gain_dB;

  // The engine gets the samples with the handle's input gain applied.
  std::vector<int16_t> eng_left, eng_right;
  if (opts.api == Api::kEngine) {
    eng_left.resize(feed.left.size());
    for (std::size_t i = 0; i < eng_left.size(); ++i) eng_left[i] = apply_input_gain(feed.left[i]);
    if (feed.stereo()) {
      eng_right.resize(feed.right.size());
      for (std::size_t i = 0; i < eng_right.size(); ++i) {
        eng_right[i] = apply_input_gain(feed.right[i]);
      }
    }
  }
  auto call = [&](int64_t pos, int n) -> int {
    if (opts.api == Api::kHandle) {
      h->pInOut = input + pos;
      h->frameLength = static_cast<int16_t>(2 * n);  // bytes; halved by every call
      return VoiceActivityDetectionExe(h);
    }
    const int16_t *l = eng_left.data() + pos;
    const int16_t *r = feed.stereo() ? eng_right.data() + pos : l;
    return Zorva_VOR(l, r, n);
  };

  const bool runs = signal_path_runs();
  res.blocks.reserve(static_cast<std::size_t>(total / block + 1));
  for (int64_t start = 0; start < total; start += block) {
    const int len = static_cast<int>(total - start < block ? total - start : block);
    int decision = 0;
    for (int off = 0; off < len;) {
      int n = len - off;
      bool ends_frame = false;
      if (runs) {
        // Samples up to and including the one that ends the current frame.
        const int last = m_vad_frame_size - 1;
        const int to_end = m_counter >= last ? 1 : last - m_counter + 1;
        if (to_end <= n) {
          n = to_end;
          ends_frame = true;
        }
      }
      const auto energy_before = static_cast<uint64_t>(m_VAD_ENERGY);
      decision = call(start + off, n);
      if (ends_frame) {
        // The piece's filtered samples are in m_left_tmp; the frame's energy
        // is what had accumulated before the piece plus their squares.
        uint64_t energy = energy_before;
        for (int i = 0; i < n; ++i) {
          const int32_t v = m_left_tmp[i];
          energy += static_cast<uint64_t>(v * v);
        }
        res.frames.push_back(frame_record(static_cast<double>(static_cast<int64_t>(energy)),
                                          start + off + n));
      }
      off += n;
    }
    res.blocks.push_back({start, len, decision});
  }
  res.segments = segments_from_blocks(res.blocks);
  for (const Segment &s : res.segments) res.voice_samples += s.end - s.start;
  return res;
}

}  // namespace vtool
