// The speech model's features and inference for its training pipeline
// (scripts/model/), computed by the library itself, so that the pipeline
// never computes them in a second way:
//
//   velmora-model-features frames RATE     16-bit little-endian mono PCM on
//       standard input, decided by a decider at RATE as the front ends run
//       it (automatic settings, so the speech model, in 20 ms blocks); for
//       each frame one record of little-endian int32 on standard output:
//       the frame's end sample, the level detector's decision, the
//       decider's, the features (speech_features.h), the logit (Q8) and the
//       probability (Q15).
//   velmora-model-features infer           records of kFeatures int32 on
//       standard input; for each, the logit and the probability.
//   velmora-model-features sizes           the record's sizes, one line.
//
// Errors: one line on standard error and exit status 1.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "model/model_probe.h"
#include "model/speech_features.h"
#include "model/speech_inference.h"
#include "velmora/decisions.h"

namespace {

using velmora::speech::kFeatures;

bool g_write_failed = false;

void put(const int32_t *v, size_t n) {
  if (fwrite(v, sizeof *v, n, stdout) != n) g_write_failed = true;
}

struct Run {
  VelmoraVadDecider *d;
};

void on_frame(void *ctx, const VelmoraVadFrame *f) {
  const auto *run = static_cast<const Run *>(ctx);
  const VelmoraVadDeciderFrame *r = velmora_vad_decider_frame(f);
  const int32_t *features = velmora::speech::latest_features(run->d);
  int32_t out[kFeatures + 5];
  out[0] = static_cast<int32_t>(f->end_sample);
  out[1] = f->decision;
  out[2] = r->decision;
  for (int i = 0; i < kFeatures; ++i) out[3 + i] = features[i];
  out[3 + kFeatures] = velmora::speech::speech_logit_q8(features);
  out[4 + kFeatures] = r->probability;
  put(out, kFeatures + 5);
}

int fail(const char *what) {
  fprintf(stderr, "velmora-model-features: %s\n", what);
  return 1;
}

int frames(int rate) {
  VelmoraVadDecider *d = velmora_vad_decider_new(rate);
  if (d == nullptr) return fail("unsupported rate");
  Run run{d};
  velmora_vad_decider_set_auto(d, 1);
  velmora_vad_decider_set_frame_callback(d, on_frame, &run);
  std::vector<int16_t> block(static_cast<size_t>(rate / 50));
  for (;;) {
    const size_t n = fread(block.data(), sizeof block[0], block.size(), stdin);
    if (n > 0) velmora_vad_decider_process(d, block.data(), n);
    if (n < block.size()) break;
  }
  const bool read_failed = ferror(stdin) != 0;
  velmora_vad_decider_finish(d);
  velmora_vad_decider_free(d);
  if (read_failed) return fail("cannot read standard input");
  return 0;
}

int infer() {
  int32_t in[kFeatures];
  while (fread(in, sizeof in[0], kFeatures, stdin) == static_cast<size_t>(kFeatures)) {
    const int32_t logit = velmora::speech::speech_logit_q8(in);
    const int32_t out[2] = {logit, velmora::speech::probability_q15(logit)};
    put(out, 2);
  }
  if (ferror(stdin) != 0) return fail("cannot read standard input");
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  int status = 2;
  if (argc == 3 && strcmp(argv[1], "frames") == 0) {
    status = frames(atoi(argv[2]));
  } else if (argc == 2 && strcmp(argv[1], "infer") == 0) {
    status = infer();
  } else if (argc == 2 && strcmp(argv[1], "sizes") == 0) {
    printf("features %d\n", kFeatures);
  } else {
    fputs("usage: velmora-model-features frames RATE | infer | sizes\n", stderr);
    return 2;
  }
  if (fflush(stdout) != 0 || g_write_failed) return fail("cannot write standard output");
  return status;
}
