#include "file_runner.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "audio_input.h"
#include "detector_run.h"
#include "interrupt.h"
#include "report.h"
#include "stream_detector.h"
#include "svg_plot.h"
#include "tool_error.h"

namespace vtool {
namespace {

bool stop_requested(void *slot) {
  return interrupt_requested() || static_cast<OutputSlot *>(slot)->failed();
}

// One input, start to end; returns its exit status.
int process_file(const Options &opts, std::size_t i, OutputSlot &slot) {
  const std::string &path = opts.inputs[i];
  const std::string shown = path == "-" ? "standard input" : path;
  FileReport report(slot, opts, i, opts.inputs.size());
  try {
    AudioInput input(path, opts);
    const InputInfo &info = input.info();
    if (info.resampled()) {
      slot.err(error_line(shown, "resampling " + std::to_string(info.source_rate) + " Hz to " +
                                     std::to_string(info.rate) + " Hz, the nearest supported rate"));
    }
    if (path == "-" && input.raw()) {
      slot.err(error_line(shown, "raw 16-bit PCM, " + std::to_string(info.source_rate) + " Hz, " +
                                     std::to_string(info.channels) + " channel" +
                                     (info.channels == 1 ? "" : "s")));
    }
    std::unique_ptr<PlotRecorder> plot;
    std::vector<RunObserver *> observers = {&report};
    if (!opts.plot_path.empty()) {
      plot = std::make_unique<PlotRecorder>(shown);
      observers.push_back(plot.get());
    }
    run_detector(input, opts, observers, stop_requested, &slot);
    if (!slot.failed()) {
      for (const std::string &w : input.warnings()) slot.err(error_line(shown, w));
    }
    if (plot) {
      const std::string plot_file = plot_path_for(opts.plot_path, i, opts.inputs.size());
      try {
        plot->write(plot_file);
      } catch (const std::exception &e) {
        slot.err(error_line(plot_file, e.what()));
        return kExitBadInput;
      }
    }
    return 0;
  } catch (const InputError &e) {
    slot.err(error_line(shown, e.what()));
    report.failed(shown, e.what());
  } catch (const std::bad_alloc &) {
    slot.err(error_line(shown, "out of memory"));
    report.failed(shown, "out of memory");
  }
  return kExitBadInput;
}

}  // namespace

std::string error_line(const std::string &subject, const std::string &problem) {
  if (subject.empty()) return std::string(kProgram) + ": " + problem + "\n";
  return std::string(kProgram) + ": " + subject + ": " + problem + "\n";
}

int run_files(const Options &opts, OrderedOutput &output) {
  const std::size_t count = opts.inputs.size();
  std::vector<int> status(count, 0);
  std::atomic<std::size_t> next{0};
  auto worker = [&]() {
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      if (!interrupt_requested() && !output.failed()) status[i] = process_file(opts, i, output.slot(i));
      output.finish(i);
    }
  };
  std::size_t jobs = static_cast<std::size_t>(std::max(opts.jobs, 1));
  if (!detectors_are_independent()) jobs = 1;
  jobs = std::min(jobs, count);
  if (jobs <= 1) {
    worker();
  } else {
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < jobs; ++t) threads.emplace_back(worker);
    for (std::thread &t : threads) t.join();
  }
  int result = 0;
  for (int s : status) result = std::max(result, s);
  return result;
}

}  // namespace vtool
