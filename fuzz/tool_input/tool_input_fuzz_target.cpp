// libFuzzer entry point for the tool's input path: the bytes of one input
// through libsndfile's virtual I/O, decoding, resampling, the detector, the
// reports and the plot. The first byte picks options; the rest is the
// input. Bad inputs end in an InputError, as they do in the tool; anything
// else (a crash, a sanitizer report, another exception) is a finding.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/tool_error.h"
#include "input/detector_input.h"
#include "input/input_bytes.h"
#include "output/decision_report.h"
#include "output/ordered_output.h"
#include "plot/run_plot.h"
#include "run/detector_run.h"

namespace {

// Options from the first byte: raw or detected input, the path, the output
// format, the trace, the block length.
vtool::Options options_from(uint8_t b) {
  vtool::Options o;
  o.inputs = {"-"};
  o.input.raw = (b & 0x01) != 0;
  if (o.input.raw) {
    static const int kRates[] = {8000, 16000, 44100, 96000};
    o.input.raw_rate = kRates[(b >> 1) & 3];
    o.input.raw_channels = 1 + ((b >> 3) & 1);
  }
  o.detector.detector_path =
      (b & 0x10) ? vtool::DetectorPath::kEngine : vtool::DetectorPath::kHandle;
  o.output.format = (b & 0x20) ? vtool::OutputFormat::kJson : vtool::OutputFormat::kCsv;
  o.output.frames = (b & 0x40) != 0;
  if (b & 0x80) o.detector.block_bytes = 2 + 2 * (b & 0x0e);
  o.jobs = 1;
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const vtool::Options opts = options_from(data[0]);
  static FILE *null_out = fopen("/dev/null", "w");
  vtool::OrderedOutput output(null_out, null_out, {"standard input"});
  vtool::OutputSlot &slot = output.slot(0);
  vtool::FileReport report(slot, opts.output, 0, 1);
  try {
    vtool::DetectorInput input(std::make_unique<vtool::InputBytes>(data + 1, size - 1),
                               "standard input", opts.input, opts.detector.detector_path);
    vtool::PlotRecorder plot("standard input");
    run_detector(input, opts, {&report, &plot});
    input.warnings();
    plot.write("/dev/null");
  } catch (const vtool::InputError &e) {
    report.failed("standard input", e.what());
  }
  output.finish(0);
  return 0;
}
