// Driver for the instruction counts: runs the detector over a fixed stretch of
// speech-like audio (1 s unless SIGNAL_MS says otherwise), a given number of
// passes, through the handle family, the engine call, a detector object of
// the instance library, or a decider of the decisions layer: with automatic
// settings, as the front ends run it (decider, with the speech model), the
// same without the model (level: the level path alone), or at the
// detector's fixed defaults (fixed).
// The counting script runs it at two pass counts; the
// difference divided by the difference in samples is the cost per sample,
// with start-up and signal generation cancelled out.
//
//   velmora_count_driver handle|engine|instance|decider|level|fixed RATE BLOCK_SAMPLES
//                        PASSES
//                        [SIGNAL_MS]
//
// Nothing here allocates (static buffers, no stdio), so a heap profile of a
// run shows the library's allocations alone. Prints the number of voiced
// blocks, so the work cannot be optimised away.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "detector_setup.h"
#include "signals.h"
#include "velmora/decisions.h"
#include "velmora/vad.h"
#include "velmora_vad.h"

namespace {

constexpr int kMaxRate = 48000;

int16_t g_signal[kMaxRate];
velmora_bench::HandleStorage g_handle_storage;
alignas(16) unsigned char g_instance_storage[1024];
alignas(16) unsigned char g_decider_storage[32768];

int usage() {
  static const char msg[] =
      "usage: velmora_count_driver handle|engine|instance|decider|level|fixed RATE "
      "BLOCK_SAMPLES PASSES [SIGNAL_MS]\n";
  ssize_t ignored = write(2, msg, sizeof msg - 1);
  (void)ignored;
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5 && argc != 6) return usage();
  const bool handle = strcmp(argv[1], "handle") == 0;
  const bool instance = strcmp(argv[1], "instance") == 0;
  const bool fixed = strcmp(argv[1], "fixed") == 0;
  const bool level = strcmp(argv[1], "level") == 0;
  const bool decider = fixed || level || strcmp(argv[1], "decider") == 0;
  if (!handle && !instance && !decider && strcmp(argv[1], "engine") != 0) return usage();
  const int rate = atoi(argv[2]);
  const int block = atoi(argv[3]);
  const long passes = atol(argv[4]);
  const long signal_ms = argc == 6 ? atol(argv[5]) : 1000;
  if (rate < 8000 || rate > kMaxRate || block < 1 || block > velmora_bench::kMaxBlockSamples ||
      passes < 0 || signal_ms < 1 || signal_ms > 1000) {
    return usage();
  }
  const int length = static_cast<int>(rate * signal_ms / 1000);
  if (length < block) return usage();

  velmora_bench::generate(velmora_bench::Signal::kSpeech, g_signal, length, rate);
  const int blocks = length / block;

  VadHandle *h = g_handle_storage.handle();
  VelmoraVad *vad = nullptr;
  VelmoraVadDecider *d = nullptr;
  if (decider) {
    d = velmora_vad_decider_init(g_decider_storage, sizeof g_decider_storage, rate);
    if (d == nullptr || velmora_vad_decider_set_auto(d, fixed ? 0 : 1) != 0 ||
        velmora_vad_decider_set_block_samples(d, block) != 0 ||
        (level && velmora_vad_decider_set_model(d, 0) != 0)) {
      return usage();
    }
  } else if (instance) {
    // A detector object in static memory: nothing is allocated.
    vad = velmora_vad_init(g_instance_storage, sizeof g_instance_storage, rate);
    if (vad == nullptr) return usage();
  } else {
    velmora_bench::configure_detector(h, rate, block, g_signal);
  }

  long voiced = 0;
  for (long p = 0; p < passes; ++p) {
    for (int b = 0; b < blocks; ++b) {
      int16_t *in = g_signal + static_cast<long>(b) * block;
      if (decider) {
        voiced += velmora_vad_decider_process(d, in, static_cast<size_t>(block));
      } else if (instance) {
        voiced += velmora_vad_process(vad, in, static_cast<size_t>(block));
      } else {
        voiced += handle ? velmora_bench::handle_block(h, in, block) : Zorva_VOR(in, in, block);
      }
    }
  }

  char out[32];
  int len = 0;
  char digits[24];
  int nd = 0;
  do {
    digits[nd++] = static_cast<char>('0' + voiced % 10);
    voiced /= 10;
  } while (voiced > 0);
  while (nd > 0) out[len++] = digits[--nd];
  out[len++] = '\n';
  ssize_t ignored = write(1, out, static_cast<size_t>(len));
  (void)ignored;
  return 0;
}
