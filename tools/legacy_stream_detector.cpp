// The detector on the process-wide legacy library: configuration through the
// handle family, then one call per block. To trace every frame, each block is
// handed over in pieces that end exactly where a frame ends; the library's
// framing and filter state carry over from call to call, so the pieces give
// the same decisions as the whole block would, and after each piece that
// ends a frame the library's state holds that frame's statistics.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "stream_detector.h"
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

// True when a block call runs the signal path (and so may decide frames).
bool signal_path_runs() {
  return m_HangOverCnt_thrs != kHangoverForceVoice &&
         m_HangOverCnt_thrs != kHangoverForceSilence && m_gain_dB != 0 &&
         m_VAD_coef1 != nullptr;
}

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

class LegacyDetector : public StreamDetector {
 public:
  LegacyDetector(int rate, const Options &opts, FrameCallback on_frame)
      : api_(opts.api), on_frame_(std::move(on_frame)) {
    const int block = block_samples_for(opts, rate);
    handle_mem_.assign(sizeof(VadHandle) + static_cast<std::size_t>(block) * sizeof(int16_t) + 16, 0);
    h_ = reinterpret_cast<VadHandle *>(handle_mem_.data());
    int16_t dummy = 0;
    reset_signal_path();
    VoiceActivityDetectionInit();
    VoiceActivityDetectionConfigAll(h_, rate, 2 * block, &dummy, 1, 0, 0, 0);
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
    st_.api = opts.api;
    st_.rate = rate;
    st_.frame_samples = m_vad_frame_size;
    st_.block_samples = block;
    st_.threshold_set = VOICE_THR;
    st_.threshold_db = static_cast<int>(std::trunc(VOICE_THR));
    st_.hangover_frames = m_HangOverCnt_thrs;
    st_.attenuation_db = m_gain_dB;
    runs_ = signal_path_runs();
  }

  const Settings &settings() const override { return st_; }

  int push(const int16_t *left, const int16_t *right, std::size_t count) override {
    const int len = static_cast<int>(count);
    if (api_ == Api::kEngine) {
      gl_.resize(count);
      for (std::size_t i = 0; i < count; ++i) gl_[i] = apply_input_gain(left[i]);
      if (right) {
        gr_.resize(count);
        for (std::size_t i = 0; i < count; ++i) gr_[i] = apply_input_gain(right[i]);
      }
    }
    int decision = 0;
    for (int off = 0; off < len;) {
      int n = len - off;
      bool ends_frame = false;
      if (runs_) {
        const int last = m_vad_frame_size - 1;
        const int to_end = m_counter >= last ? 1 : last - m_counter + 1;
        if (to_end <= n) {
          n = to_end;
          ends_frame = true;
        }
      }
      const auto energy_before = static_cast<uint64_t>(m_VAD_ENERGY);
      if (api_ == Api::kHandle) {
        h_->pInOut = const_cast<int16_t *>(left + off);  // only read
        h_->frameLength = static_cast<int16_t>(2 * n);    // bytes; halved by every call
        decision = VoiceActivityDetectionExe(h_);
      } else {
        const int16_t *l = gl_.data() + off;
        const int16_t *r = right ? gr_.data() + off : l;
        decision = Zorva_VOR(l, r, n);
      }
      if (ends_frame) {
        uint64_t energy = energy_before;
        for (int i = 0; i < n; ++i) {
          const int32_t v = m_left_tmp[i];
          energy += static_cast<uint64_t>(v * v);
        }
        if (on_frame_) {
          on_frame_(frame_record(static_cast<double>(static_cast<int64_t>(energy)),
                                 position_ + off + n));
        }
      }
      off += n;
    }
    position_ += len;
    return decision;
  }

 private:
  Api api_;
  FrameCallback on_frame_;
  Settings st_;
  std::vector<unsigned char> handle_mem_;
  VadHandle *h_ = nullptr;
  bool runs_ = false;
  int64_t position_ = 0;
  std::vector<int16_t> gl_, gr_;
};

}  // namespace

std::unique_ptr<StreamDetector> make_stream_detector(int rate, const Options &opts,
                                                     FrameCallback on_frame) {
  return std::make_unique<LegacyDetector>(rate, opts, std::move(on_frame));
}

bool detectors_are_independent() { return false; }

}  // namespace vtool
