// libFuzzer entry point for one label reader (the format is fixed at build
// time: VELMORA_LABEL_FORMAT, one target per reader): any bytes as a labels
// file. A bad file ends in an InputError, as it does in the tool; the spans
// of a good one are finite, not negative and in order within each span, and
// merge into sorted, disjoint spans. Anything else (a crash, a sanitizer
// report, another exception, a broken invariant) is a finding.
#include <stdint.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "labels.h"
#include "tool_error.h"

namespace {

[[noreturn]] void violated(const char *what) {
  std::fprintf(stderr, "label reader invariant violated: %s\n", what);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  // Every recording, and one of several (the name the tool's outputs use).
  for (const char *recording : {"", "dir/in.wav"}) {
    std::vector<vtool::TimeSpan> spans;
    try {
      spans =
          vtool::parse_labels(text, vtool::LabelFormat::VELMORA_LABEL_FORMAT, "labels", recording);
    } catch (const vtool::InputError &) {
      continue;
    }
    for (const vtool::TimeSpan &s : spans) {
      if (!std::isfinite(s.start) || !std::isfinite(s.end)) violated("a time is not finite");
      if (s.start < 0) violated("a start is negative");
      if (s.end < s.start) violated("an end is before its start");
    }
    const std::vector<vtool::TimeSpan> merged = vtool::merge_spans(spans);
    for (std::size_t i = 0; i < merged.size(); ++i) {
      if (!(merged[i].end > merged[i].start)) violated("an empty merged span");
      if (i > 0 && !(merged[i].start > merged[i - 1].end)) violated("merged spans overlap");
    }
  }
  return 0;
}
