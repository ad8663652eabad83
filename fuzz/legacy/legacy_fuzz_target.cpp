// libFuzzer entry point of the legacy library: one input is one sequence of
// detector calls; any violated invariant aborts, so libFuzzer records the
// input as a crash.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "legacy_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string failure = vadfuzz::run_input(data, size);
  if (!failure.empty()) {
    fprintf(stderr, "velmora_vad_fuzz: invariant violated: %s\n", failure.c_str());
    abort();
  }
  return 0;
}
