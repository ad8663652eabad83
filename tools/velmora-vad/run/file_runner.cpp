/*
 * Takes the inputs of one command through the detector, on one or several threads, and turns their
 * outcomes into one exit status. Workers draw input indexes from a shared counter, and each input
 * writes through its own output slot, which is finished whether or not the input was processed.
 * For an input, the automatic settings are prepared first, then the observers for scoring, report,
 * plot and audio are attached, and the detector runs once over the samples. The plot is written
 * after that run, since it needs the totals. Input errors end that input alone; the others go on.
 */
#include "run/file_runner.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "cli/interrupt.h"
#include "cli/output_guard.h"
#include "cli/reference_files.h"
#include "cli/tool_error.h"
#include "input/detector_input.h"
#include "input/search_input.h"
#include "labels.h"
#include "output/decision_report.h"
#include "plot/run_plot.h"
#include "run/analysis_observers.h"
#include "run/detector_run.h"
#include "run/stream_detector.h"
#include "text_escape.h"
#include "velmora/vad.h"

namespace vtool {
namespace {

// Labels may end this far after the audio without a warning (rounding, a
// last frame).
constexpr double kLabelEndSlackSeconds = 0.05;

// Passed to run_detector with the slot as its context, so the pointer must be an OutputSlot. A
// failed output ends the reading as an interruption does, since further results could not be
// delivered.
bool stop_requested(void *slot) {
  return interrupt_requested() || static_cast<OutputSlot *>(slot)->failed();
}

// Spelled as command-line options so that the reported settings can be given back to the tool.
std::string setting_text(const Settings &st) {
  return "--attenuation " + std::to_string(st.attenuation_db) + " --threshold " +
         std::to_string(st.threshold_db) + " --hangover " + std::to_string(st.hangover_frames);
}

// --auto's offline measurement: the input from its start through the
// detector's meter, at most max_samples per channel when max_samples > 0;
// returns the samples measured.
int64_t measure_input(const TuneInput &in, StreamDetector &det, int64_t max_samples) {
  // Opens a source of its own, so measuring takes nothing from the input that the run itself will
  // read.
  const std::unique_ptr<SampleSource> src = in.open();
  return for_each_block(*src, in.stereo, static_cast<std::size_t>(in.block_samples), max_samples,
                        [&det](const int16_t *left, const int16_t *right, std::size_t n) {
                          det.measure(left, right, n);
                        });
}

// What --auto measured over `seconds` and chose, reported on stderr.
void report_auto(StreamDetector &det, double seconds, int rate, const std::string &shown,
                 OutputSlot &slot) {
  // The levels and settings are read after start(), which itself must follow the measuring.
  // run_detector calls start() again once prepare returns.
  det.start();
  const VelmoraVadAutoLevels a = det.auto_levels();
  const std::string settings = setting_text(det.settings());
  char buf[256];
  // Without a frame the level fields carry no measurement, so this returns before they are
  // printed.
  if (a.frames == 0) {
    // Nothing measured: no level to choose from.
    const int frame = velmora_vad_rate_frame_samples(rate);
    std::snprintf(buf, sizeof buf,
                  "--auto: the input is shorter than one detector frame (%d samples, %.1f ms at "
                  "%d Hz): nothing to measure, the settings stay at their defaults (",
                  frame, 1000.0 * frame / rate, rate);
    // The settings are appended outside the fixed buffer, so its size does not limit them.
    slot.err(error_line(shown, buf + settings + ")"));
    return;
  }
  std::snprintf(buf, sizeof buf,
                "--auto: noise floor %.1f dB, speech level %.1f dB (frame levels at attenuation "
                "%d dB over %.1f s): ",
                a.noise_db, a.speech_db, VELMORA_VAD_AUTO_REFERENCE_ATTENUATION_DB, seconds);
  slot.err(error_line(shown, buf + settings));
  // This note and the next are independent and may both appear; neither stops the run.
  if (!a.separated) {
    slot.err(error_line(shown,
                        "--auto: the speech level is not clearly above the noise floor; "
                        "the settings are a guess (label some audio and use tune)"));
  }
  if (a.too_quiet) {
    slot.err(error_line(shown,
                        "--auto: the input is too quiet to measure: its noise floor lies at the "
                        "lowest level the detector measures, and the settings are those for "
                        "the quietest input"));
  }
}

// One input, start to end; returns its exit status.
int process_file(const Options &opts, std::size_t i, OutputSlot &slot, ScoreBoard *scores) {
  const std::string &path = opts.inputs[i];
  const std::string shown = path == "-" ? "standard input" : path;
  // Made outside the try block so that the handlers below can still record the failure in it.
  FileReport report(slot, opts.output, i, opts.inputs.size());
  try {
    DetectorInput input(path, opts.input, opts.detector.detector_path);
    const InputInfo &info = input.info();
    // --auto: a file is measured in a first pass of its own (or over its
    // first --calibrate seconds), a stream with --calibrate over its lead-in,
    // which is then fed to the detector first; either way the settings are
    // chosen once. A stream without --calibrate is followed as it goes.
    FeedBlock lead_in;
    // Stays empty with fixed settings, and run_detector then skips the step.
    Prepare prepare;
    if (opts.detector.auto_settings) {
      const int block = block_samples_for(opts.detector, info.rate);
      // A stream cannot be read twice, so the samples measured are kept and handed on: 2 s at
      // 16000 Hz is a lead-in of 32000 samples.
      if (!rereadable(path) && opts.detector.calibrate_s > 0) {
        lead_in = read_lead_in(input, static_cast<int64_t>(opts.detector.calibrate_s * info.rate));
        prepare = [&](StreamDetector &det, const FeedBlock &lead) {
          // A null right channel tells the meter that the lead-in is mono.
          det.measure(lead.left.data(), lead.stereo() ? lead.right.data() : nullptr, lead.size());
          report_auto(det, static_cast<double>(lead.size()) / info.rate, info.rate, shown, slot);
        };
      } else if (rereadable(path)) {
        // block is captured by value because it goes out of scope before run_detector calls this;
        // the other captures are locals that outlive the run.
        prepare = [&, block](StreamDetector &det, const FeedBlock &) {
          TuneInput in = tune_input(path, opts, {});
          in.block_samples = block;
          // A calibration length of 0 gives a limit of 0, which measures the whole file.
          const int64_t n =
              measure_input(in, det, static_cast<int64_t>(opts.detector.calibrate_s * in.rate));
          report_auto(det, static_cast<double>(n) / in.rate, in.rate, shown, slot);
        };
      } else {
        // Nothing is measured ahead here; the settings reported are those the stream begins with.
        prepare = [&](StreamDetector &det, const FeedBlock &) {
          slot.err(error_line(shown, "--auto: the settings follow the stream's levels, from " +
                                         setting_text(det.settings())));
        };
      }
    }
    std::optional<ScoreObserver> scorer;
    std::string labels_path;
    // A null score board means that no scoring was asked for, and the reference files are then not
    // opened.
    if (scores != nullptr) {
      const ReferenceSource ref{opts.references, opts.reference_dir};
      labels_path = reference_path(ref, path, i);
      scorer.emplace(load_reference(ref, path, i), opts.score_from);
      report.score_from(&scorer->score());
      // Worth a message but not an error: the run and its score go ahead.
      if (merge_spans(scorer->reference()).empty()) {
        slot.err(error_line(printable(labels_path),
                            "the labels hold no speech: every frame is scored as non-speech"));
      }
    }
    if (info.resampled()) {
      slot.err(error_line(shown, "resampling " + std::to_string(info.source_rate) + " Hz to " +
                                     std::to_string(info.rate) +
                                     " Hz, the nearest supported rate"));
    }
    if (path == "-" && input.raw()) {
      slot.err(error_line(shown, "raw 16-bit PCM, " + std::to_string(info.source_rate) + " Hz, " +
                                     std::to_string(info.channels) + " channel" +
                                     (info.channels == 1 ? "" : "s")));
    }
    std::unique_ptr<PlotRecorder> plot;
    std::vector<RunObserver *> observers;
    // run_detector calls observers in this order for each event. The scorer comes first, so its
    // score is up to date when the report, which holds a pointer to it, is told.
    if (scorer) observers.push_back(&*scorer);
    observers.push_back(&report);
    if (!opts.output.plot_path.empty()) {
      plot = std::make_unique<PlotRecorder>(shown);
      plot->window(opts.output.plot_from, opts.output.plot_to);
      // The same reference spans that are scored are drawn, so plot and score agree.
      if (scorer) plot->reference(scorer->reference());
      observers.push_back(plot.get());
    }
    std::optional<SegmentAudioObserver> audio;
    if (!opts.output.voiced_out.empty() || !opts.output.unvoiced_out.empty() ||
        !opts.output.split_dir.empty()) {
      const std::size_t n = opts.inputs.size();
      SegmentAudioPaths paths;
      if (!opts.output.voiced_out.empty())
        paths.voiced = plot_path_for(opts.output.voiced_out, i, n);
      if (!opts.output.unvoiced_out.empty())
        paths.unvoiced = plot_path_for(opts.output.unvoiced_out, i, n);
      paths.split_dir = opts.output.split_dir;
      // Names are worked out from the whole list of inputs, and this input takes its own entry.
      paths.split_name = split_names(opts.inputs)[i];
      paths.split_replace = opts.output.force;
      // The callback lets the audio observer see that the slot has failed while the run is under
      // way.
      audio.emplace(paths, feed_channels(info, opts), [&slot] { return !slot.failed(); });
      observers.push_back(&*audio);
    }
    // lead_in is moved away here and must not be used afterwards; run_detector passes it to
    // prepare before feeding it.
    const RunSummary sum =
        run_detector(input, opts, observers, stop_requested, &slot, std::move(lead_in), prepare);
    if (scorer && scorer->score()) scores->set(i, shown, *scorer->score());
    // After an interruption the audio read is shorter than the file, and correct labels would seem
    // to run past its end.
    if (scorer && !interrupt_requested()) {
      // Labels past the end: often milliseconds given as seconds.
      double last = 0;
      for (const TimeSpan &s : scorer->reference()) last = std::max(last, s.end);
      const double duration = static_cast<double>(sum.total_samples) / info.rate;
      // For 1.5 s of audio the limit is 1.55 s: a label ending at 1.52 passes, one ending at 1500
      // is reported.
      if (last > duration + kLabelEndSlackSeconds) {
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      "the labels reach %.3f s, past the end of the audio (%.3f s): wrong "
                      "file, or times not in seconds?",
                      last, duration);
        slot.err(error_line(printable(labels_path), buf));
      }
    }
    if (!slot.failed()) {
      // Asked for after the run, when the input has been read.
      for (const std::string &w : input.warnings()) slot.err(error_line(shown, w));
    }
    if (plot && !slot.failed()) {
      const std::string plot_file = plot_path_for(opts.output.plot_path, i, opts.inputs.size());
      // Has its own handler because write() throws std::runtime_error, which the outer handlers do
      // not list. The message then names the plot file instead of the input.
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
  // Both handlers end here, so a failed input yields a status while the remaining inputs are still
  // processed.
  return kExitBadInput;
}

}  // namespace

// An empty subject leaves out its field, so that no stray colon appears.
std::string error_line(const std::string &subject, const std::string &problem) {
  if (subject.empty()) return std::string(kProgram) + ": " + problem + "\n";
  return std::string(kProgram) + ": " + subject + ": " + problem + "\n";
}

int run_files(const Options &opts, OrderedOutput &output, ScoreBoard *scores) {
  const std::size_t count = opts.inputs.size();
  // One element per input, written by the worker that took it and read after the threads are
  // joined, so no lock is needed.
  std::vector<int> status(count, 0);
  std::atomic<std::size_t> next{0};
  auto worker = [&]() {
    for (;;) {
      // fetch_add hands each index to exactly one worker; a value at or past count tells the
      // worker to stop.
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      if (!interrupt_requested() && !output.failed())
        status[i] = process_file(opts, i, output.slot(i), scores);
      // Called for skipped inputs too, so that the ordered output does not wait for an index that
      // never finishes. Their status stays 0.
      output.finish(i);
    }
  };
  std::size_t jobs = static_cast<std::size_t>(std::max(opts.jobs, 1));
  // Detectors that share state cannot run side by side, whatever number of jobs was asked for.
  if (!detectors_are_independent()) jobs = 1;
  // More threads than inputs would find nothing to do. With no inputs this gives 0, and the worker
  // returns at once on the calling thread.
  jobs = std::min(jobs, count);
  if (jobs <= 1) {
    worker();
  } else {
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < jobs; ++t) threads.emplace_back(worker);
    for (std::thread &t : threads) t.join();
  }
  int result = 0;
  // The highest status wins, so one failed input shows in the result even when later ones succeed.
  for (int s : status) result = std::max(result, s);
  return result;
}

}  // namespace vtool
