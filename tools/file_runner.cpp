/*
 * Takes a list of inputs through the detector, on one or more threads, and reduces the outcomes to
 * one exit status. Workers draw input indexes from a shared counter. Each input is opened, given
 * its settings (measured first under --auto), and run with observers for scoring, reporting,
 * plotting and audio output. Its messages go through its own output slot, which is finished
 * whether the input ran, failed or was skipped. An input that cannot be read fails alone and the
 * others still run.
 */
#include "file_runner.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "analysis_observers.h"
#include "audio_input.h"
#include "audio_source.h"
#include "auto_settings.h"
#include "detector_run.h"
#include "interrupt.h"
#include "labels.h"
#include "output_guard.h"
#include "reference_files.h"
#include "report.h"
#include "stream_detector.h"
#include "svg_plot.h"
#include "text_escape.h"
#include "tool_error.h"
#include "velmora/vad.h"

namespace vtool {
namespace {

// --auto on a stream measures this much of it first, unless --calibrate says.
constexpr double kStreamLeadInSeconds = 10.0;
// Labels may end this far after the audio without a warning (rounding, a
// last frame).
constexpr double kLabelEndSlackSeconds = 0.05;

// run_detector calls this before each block with the slot as its context, so a run ends early on
// an interrupt or once its output has failed.
bool stop_requested(void *slot) {
  return interrupt_requested() || static_cast<OutputSlot *>(slot)->failed();
}

// All three options must hold a value, as they do after with_auto has set them. The cast drops any
// fraction of the threshold; --auto chooses whole numbers, so none is lost there.
std::string setting_text(const Options &o) {
  return "--attenuation " + std::to_string(*o.attenuation_db) + " --threshold " +
         std::to_string(static_cast<int>(*o.threshold_db)) + " --hangover " +
         std::to_string(*o.hangover_frames);
}

// The options with the settings --auto chose, reported on stderr.
Options with_auto(const Options &opts, const AutoSettings &a, const std::string &shown,
                  OutputSlot &slot, int rate) {
  if (a.frames == 0) {
    // Nothing measured: no level to choose from.
    const int frame = velmora_vad_rate_frame_samples(rate);
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "--auto: the input is shorter than one detector frame (%d samples, %.1f ms at "
                  "%d Hz): nothing to measure, the settings stay at their defaults",
                  frame, 1000.0 * frame / rate, rate);
    slot.err(error_line(shown, buf));
    return opts;
  }
  Options o = opts;
  // All three settings are replaced together, including any that the options already held, because
  // they were chosen to work as a set.
  o.attenuation_db = a.setting.attenuation;
  o.threshold_db = a.setting.threshold;
  o.hangover_frames = a.setting.hangover;
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "--auto: noise floor %.1f dB, speech level %.1f dB (frame levels at attenuation "
                "%d dB over %.1f s): ",
                a.noise_db, a.speech_db, kAutoReferenceAttenuation, a.seconds);
  slot.err(error_line(shown, buf + setting_text(o)));
  if (!a.separated) {
    slot.err(error_line(shown,
                        "--auto: the speech level is not clearly above the noise floor; "
                        "the settings are a guess (label some audio and use tune)"));
  }
  return o;
}

// One input, start to end; returns its exit status.
int process_file(const Options &base_opts, std::size_t i, OutputSlot &slot, ScoreBoard *scores) {
  const std::string &path = base_opts.inputs[i];
  const std::string shown = path == "-" ? "standard input" : path;
  // Built outside the try block so that the handlers below can still record the failure in it.
  FileReport report(slot, base_opts, i, base_opts.inputs.size());
  try {
    AudioInput input(path, base_opts);
    const InputInfo &info = input.info();
    // --auto: a file is measured in a first pass of its own; a stream (or
    // anything else that cannot be read twice) over its lead-in, which is
    // then fed to the detector first.
    FeedBlock lead_in;
    Options opts = base_opts;
    if (opts.auto_settings) {
      const int block = block_samples_for(opts, info.rate);
      if (!rereadable(path)) {
        // Without --calibrate, an input at 16000 Hz gives up 160000 samples here. They cannot be
        // read from it again, so lead_in has to stay intact until it is moved into run_detector.
        const double seconds = opts.calibrate_s > 0 ? opts.calibrate_s : kStreamLeadInSeconds;
        lead_in = read_lead_in(input, static_cast<int64_t>(seconds * info.rate));
        opts = with_auto(opts,
                         auto_settings_for(buffered_tune_input(lead_in, shown, info.rate, block)),
                         shown, slot, info.rate);
      } else {
        const TuneInput in = tune_input(path, opts, {});
        // This pass reads through a source of its own, so input still stands at its start for the
        // real run. With calibrate_s at 0 the limit is 0 samples, which means no limit: the whole
        // file is measured.
        opts =
            with_auto(opts, auto_settings_for(in, static_cast<int64_t>(opts.calibrate_s * in.rate)),
                      shown, slot, in.rate);
      }
    }
    std::optional<ScoreObserver> scorer;
    std::string labels_path;
    if (scores != nullptr) {
      const ReferenceSource ref{opts.references, opts.reference_dir};
      labels_path = reference_path(ref, path, i);
      scorer.emplace(load_reference(ref, path, i), opts.score_from);
      // The report gets the address of the score, not its value, because the score is only worked
      // out during the run.
      report.score_from(&scorer->score());
      // Merging drops empty spans, so labels such as 2.0 to 2.0 alone also count as no speech.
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
    // Holds plain pointers to locals of this block, which must all stay in place until
    // run_detector returns.
    std::vector<RunObserver *> observers;
    // Observers are called in list order, so the scorer goes before the report, which reads the
    // score through the pointer it was given.
    if (scorer) observers.push_back(&*scorer);
    observers.push_back(&report);
    if (!opts.plot_path.empty()) {
      plot = std::make_unique<PlotRecorder>(shown);
      plot->window(opts.plot_from, opts.plot_to);
      if (scorer) plot->reference(scorer->reference());
      observers.push_back(plot.get());
    }
    std::optional<SegmentAudioObserver> audio;
    if (!opts.voiced_out.empty() || !opts.unvoiced_out.empty() || !opts.split_dir.empty()) {
      const std::size_t n = opts.inputs.size();
      SegmentAudioPaths paths;
      if (!opts.voiced_out.empty()) paths.voiced = plot_path_for(opts.voiced_out, i, n);
      if (!opts.unvoiced_out.empty()) paths.unvoiced = plot_path_for(opts.unvoiced_out, i, n);
      paths.split_dir = opts.split_dir;
      // The names are worked out from the whole input list, and this input takes the one at its
      // index.
      paths.split_name = split_names(opts.inputs)[i];
      paths.split_replace = opts.force;
      audio.emplace(paths, feed_channels(info, opts), [&slot] { return !slot.failed(); });
      observers.push_back(&*audio);
    }
    const RunSummary sum =
        run_detector(input, opts, observers, stop_requested, &slot, std::move(lead_in));
    // A scorer exists only when scores is not null, so the pointer needs no check of its own. The
    // score itself may be absent.
    if (scorer && scorer->score()) scores->set(i, shown, *scorer->score());
    // An interrupted run has a shortened total, which would make good labels seem to reach past
    // the end. For 60 s of audio, a last label end of 60.04 s passes and one of 60.06 s is
    // reported.
    if (scorer && !interrupt_requested()) {
      // Labels past the end: often milliseconds given as seconds.
      double last = 0;
      // The largest end is searched for, since the last span in the list need not be the one that
      // ends last.
      for (const TimeSpan &s : scorer->reference()) last = std::max(last, s.end);
      const double duration = static_cast<double>(sum.total_samples) / info.rate;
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
      for (const std::string &w : input.warnings()) slot.err(error_line(shown, w));
    }
    if (plot && !slot.failed()) {
      const std::string plot_file = plot_path_for(opts.plot_path, i, opts.inputs.size());
      try {
        plot->write(plot_file);
      } catch (const std::exception &e) {
        // Caught here and not by the outer handlers, so a plot that cannot be written sets the
        // exit status without marking the analysis itself as failed in the report.
        slot.err(error_line(plot_file, e.what()));
        return kExitBadInput;
      }
    }
    return 0;
  } catch (const InputError &e) {
    // The problem goes both to stderr and into the report, so the results show the failed input as
    // well.
    slot.err(error_line(shown, e.what()));
    report.failed(shown, e.what());
  } catch (const std::bad_alloc &) {
    slot.err(error_line(shown, "out of memory"));
    report.failed(shown, "out of memory");
  }
  return kExitBadInput;
}

}  // namespace

// Gives "PROGRAM: SUBJECT: PROBLEM" with a newline; an empty subject is left out together with its
// colon.
std::string error_line(const std::string &subject, const std::string &problem) {
  if (subject.empty()) return std::string(kProgram) + ": " + problem + "\n";
  return std::string(kProgram) + ": " + subject + ": " + problem + "\n";
}

int run_files(const Options &opts, OrderedOutput &output, ScoreBoard *scores) {
  const std::size_t count = opts.inputs.size();
  std::vector<int> status(count, 0);
  std::atomic<std::size_t> next{0};
  auto worker = [&]() {
    for (;;) {
      // fetch_add hands each index to exactly one worker, so the elements of status are written
      // without a lock and read only after the threads have joined.
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return;
      // After an interrupt or an output failure the remaining inputs are skipped with status 0,
      // but each slot is still finished below.
      if (!interrupt_requested() && !output.failed())
        status[i] = process_file(opts, i, output.slot(i), scores);
      output.finish(i);
    }
  };
  std::size_t jobs = static_cast<std::size_t>(std::max(opts.jobs, 1));
  // Detectors that share process-wide state would disturb each other on several threads, so they
  // run one input at a time.
  if (!detectors_are_independent()) jobs = 1;
  // With no inputs jobs becomes 0; the worker then runs on this thread, finds nothing to do, and
  // the result is 0.
  jobs = std::min(jobs, count);
  if (jobs <= 1) {
    worker();
  } else {
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < jobs; ++t) threads.emplace_back(worker);
    for (std::thread &t : threads) t.join();
  }
  // The highest status wins, so one failed input is enough to make the whole run report failure.
  int result = 0;
  for (int s : status) result = std::max(result, s);
  return result;
}

}  // namespace vtool
