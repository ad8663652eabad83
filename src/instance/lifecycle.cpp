// Detector life cycle: the size, initialisation in caller memory, the heap
// form, reset; and the model facts the API reports.
#include <math.h>
#include <stdlib.h>

#include <new>

#include "handle_setup.h"
#include "instance_state.h"
#include "model.h"

using namespace velmora;

namespace {

// The state right after configuration at rate_hz, as a freshly loaded legacy
// library holds it after VoiceActivityDetectionInit and the handle's rate
// configuration; then the instance's own settings at their defaults.
void configure(VelmoraVad &vad, int rate_hz) {
  vad.f = kLoadState;
  handle_init(vad);
  handle_rate_config(vad, rate_hz);
  vad.position = 0;
  vad.chunk_start = 0;
  vad.callback = nullptr;
  vad.callback_ctx = nullptr;
  vad.tap = nullptr;
  vad.tap_ctx = nullptr;
  vad.hangover_setting = vad.f.hangover_frames;
  vad.input_gain = VELMORA_VAD_INPUT_GAIN_HANDLE;
  vad.forced = VELMORA_VAD_FORCE_NONE;
  vad.in_callback = 0;
}

}  // namespace

extern "C" {

const char *velmora_vad_version(void) { return VELMORA_VAD_VERSION_STRING; }

int velmora_vad_supported_rate(size_t index) {
  return index < static_cast<size_t>(kRateCount) ? kRateRows[index].rate_hz : 0;
}

int velmora_vad_rate_frame_samples(int rate_hz) {
  const int row = rate_index(rate_hz);
  return row < 0 ? -1 : kRateRows[row].frame_samples;
}

double velmora_vad_rate_threshold(int rate_hz) {
  const int row = rate_index(rate_hz);
  return row < 0 ? NAN : kRateRows[row].threshold_db;
}

int velmora_vad_warmup_frames(void) { return kLoadState.warmup_last + 1; }

size_t velmora_vad_size(void) { return sizeof(VelmoraVad); }

VelmoraVad *velmora_vad_init(void *memory, size_t size, int rate_hz) {
  if (memory == nullptr || size < sizeof(VelmoraVad) ||
      reinterpret_cast<uintptr_t>(memory) % alignof(VelmoraVad) != 0 || rate_index(rate_hz) < 0) {
    return nullptr;
  }
  VelmoraVad *vad = ::new (memory) VelmoraVad;
  configure(*vad, rate_hz);
  return vad;
}

VelmoraVad *velmora_vad_new(int rate_hz) {
  if (rate_index(rate_hz) < 0) return nullptr;
  void *memory = malloc(sizeof(VelmoraVad));
  if (memory == nullptr) return nullptr;
  return velmora_vad_init(memory, sizeof(VelmoraVad), rate_hz);
}

void velmora_vad_free(VelmoraVad *vad) { free(vad); }

void velmora_vad_reset(VelmoraVad *vad) {
  if (!changeable(vad)) return;
  EngineFields &f = vad->f;
  // The statistics as initialisation leaves them; initialisation re-applies
  // the rate, which would set the hangover back to 45.
  const int32_t hangover = f.hangover_frames;
  init_statistics(*vad);
  f.hangover_frames = hangover;
  // The signal path from the start.
  f.update_ceiling = kLoadState.update_ceiling;
  f.decision = kLoadState.decision;
  f.section1[0] = f.section1[1] = 0;
  f.section2[0] = f.section2[1] = 0;
  f.counter = kLoadState.counter;
  f.energy = kLoadState.energy;
  vad->position = 0;
  vad->chunk_start = 0;
}

}  // extern "C"
