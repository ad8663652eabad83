/*
 * Turns the parsed options into a search command, loads each input with its labels, runs the
 * search and writes the result to standard output as text, CSV or JSON. If a plot path was given,
 * it then draws the search table as a heatmap with the best setting. Unusable labels stop the
 * command before the search starts, while a plot that fails comes after the report has been
 * printed.
 */
#include "tune_main.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "atomic_file.h"
#include "audio_source.h"
#include "file_runner.h"
#include "heatmap_svg.h"
#include "reference_files.h"
#include "text_escape.h"
#include "tool_error.h"
#include "tune_command.h"

namespace vtool {

int run_tune_command(const Options &opts) {
  try {
    TuneCommand cmd;
    cmd.objective = parse_objective(opts.objective);
    cmd.rules = {opts.score_from, opts.no_warmup};
    cmd.threads = opts.jobs;
    cmd.runners_up = static_cast<std::size_t>(opts.runners_up);
    cmd.absolute = opts.absolute;
    std::vector<TuneInput> inputs;
    for (std::size_t i = 0; i < opts.inputs.size(); ++i) {
      const std::string &path = opts.inputs[i];
      try {
        const ReferenceSource ref{opts.references, opts.reference_dir};
        std::vector<TimeSpan> labels = load_reference(ref, path, i);
        // Labels can load and still merge to nothing. With no speech to find there is nothing to
        // rank settings by, so the input is refused here.
        if (merge_spans(labels).empty()) {
          throw InputError(printable(reference_path(ref, path, i)) +
                           ": the labels hold no speech: there is nothing to tune for");
        }
        inputs.push_back(tune_input(path, opts, std::move(labels)));
      } catch (const InputError &e) {
        throw InputError(path + ": " + e.what());
      }
    }
    std::optional<SettingsTable> table;
    const TuneResult r = run_tune(inputs, cmd, &table);
    const std::string text = opts.format == OutputFormat::kCsv    ? tune_csv(r)
                             : opts.format == OutputFormat::kJson ? tune_json(r)
                                                                  : tune_text(r);
    // Output is buffered, so a write error may appear only at the flush. Clearing errno first lets
    // EIO stand in when neither call sets it.
    errno = 0;
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      std::fputs(error_line("standard output", std::string("cannot write (") +
                                                   std::strerror(errno ? errno : EIO) + ")")
                     .c_str(),
                 stderr);
      return kExitBadInput;
    }
    // A search over offsets gives no table, and an empty ranking has no setting to mark, so both
    // skip the plot.
    if (!opts.plot_path.empty() && !r.ranked.empty() && table) {
      const std::string title = "velmora-vad tune: " + objective_text(cmd.objective) + ", " +
                                std::to_string(inputs.size()) + " file" +
                                (inputs.size() == 1 ? "" : "s");
      try {
        AtomicFile out(opts.plot_path);
        const std::string svg = render_f1_heatmap(*table, r.ranked[0].setting, title);
        // A write may take fewer bytes than asked, so the loop continues from at and retries an
        // interrupted call.
        for (std::size_t at = 0; at < svg.size();) {
          const ssize_t n = ::write(out.fd(), svg.data() + at, svg.size() - at);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) throw InputError(std::string("cannot write (") + std::strerror(errno) + ")");
          at += static_cast<std::size_t>(n);
        }
        out.commit();
      } catch (const InputError &e) {
        std::fputs(error_line(opts.plot_path, e.what()).c_str(), stderr);
        return kExitBadInput;
      }
    }
    return 0;
  } catch (const UsageError &e) {
    std::fputs(error_line("", e.what()).c_str(), stderr);
  } catch (const InputError &e) {
    std::fputs(error_line("", e.what()).c_str(), stderr);
  }
  return kExitBadInput;
}

}  // namespace vtool
