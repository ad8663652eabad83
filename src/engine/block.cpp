// Zorva_VOR: the legacy block call, on the exported state and the work
// buffer m_left_tmp.
#include "block.h"

#include "legacy_state.h"
#include "model.h"

using namespace velmora;

extern "C" VELMORA_VAD_API int Zorva_VOR(const int16_t *left, const int16_t *right, int n) {
  LegacyState s;
  const int early = block_early_exit(s);
  if (early >= 0) return early;
  if (n <= 0 || s.coef() == nullptr) return s.decision();

  // Blocks longer than the work buffer go through it in consecutive chunks,
  // exactly as if the caller had made one call per chunk.
  for (int done = 0; done < n;) {
    const int chunk = n - done < kWorkBufferSamples ? n - done : kWorkBufferSamples;
    const bool mono = left == right;
    process_chunk(s, left + done, mono ? left + done : right + done, chunk, m_left_tmp,
                  kWorkBufferSamples);
    done += chunk;
  }
  return s.decision();
}
