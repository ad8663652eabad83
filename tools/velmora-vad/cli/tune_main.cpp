/*
 * Runs the settings search from labels to report and heat map. Each input's labels are loaded and
 * checked before its audio is prepared, run_tune() searches over all inputs together, and the
 * table it fills feeds the heat map. The report goes to standard output first, so a heat map that
 * fails still leaves the report printed.
 */
#include "cli/tune_main.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/reference_files.h"
#include "cli/tool_error.h"
#include "input/search_input.h"
#include "output/atomic_file.h"
#include "plot/tune_heatmap.h"
#include "run/file_runner.h"
#include "run/tune_run.h"
#include "text_escape.h"

namespace vtool {

int tune_main(const Options &opts) {
  try {
    TuneRequest cmd;
    cmd.objective = parse_objective(opts.objective);
    cmd.rules = {opts.score_from, opts.segments.no_warmup};
    cmd.threads = opts.jobs;
    cmd.runners_up = static_cast<std::size_t>(opts.runners_up);
    cmd.absolute = opts.absolute;
    std::vector<TuneInput> inputs;
    for (std::size_t i = 0; i < opts.inputs.size(); ++i) {
      const std::string &path = opts.inputs[i];
      try {
        const ReferenceSource ref{opts.references, opts.reference_dir};
        std::vector<TimeSpan> labels = load_reference(ref, path, i);
        // labels is moved from only in the second merge below, as it is still needed after this
        // test.
        if (merge_spans(labels).empty()) {
          throw InputError(printable(reference_path(ref, path, i)) +
                           ": the labels hold no speech: there is nothing to tune for");
        }
        // Merged once here: every thread of the search reads them in place.
        inputs.push_back(tune_input(path, opts, merge_spans(std::move(labels))));
      } catch (const InputError &e) {
        // The path is added here, which is why the outer handler passes error_line() an empty
        // name. A UsageError goes past this handler unchanged.
        throw InputError(path + ": " + e.what());
      }
    }
    std::optional<SettingsTable> table;
    const TuneResult r = run_tune(inputs, cmd, &table);
    const std::string text = opts.output.format == OutputFormat::kCsv    ? tune_csv(r)
                             : opts.output.format == OutputFormat::kJson ? tune_json(r)
                                                                         : tune_text(r);
    // Cleared so that an old error is not reported as the cause; if the failure sets none, EIO
    // stands in. The flush brings out errors of buffered text while the exit status can still
    // change.
    errno = 0;
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      std::fputs(error_line("standard output", std::string("cannot write (") +
                                                   std::strerror(errno ? errno : EIO) + ")")
                     .c_str(),
                 stderr);
      return kExitBadInput;
    }
    // ranked[0] is read below, so an empty ranking has to be ruled out here.
    if (!opts.output.plot_path.empty() && !r.ranked.empty() && table) {
      const std::string title = "velmora-vad tune: " + objective_text(cmd.objective) + ", " +
                                std::to_string(inputs.size()) + " file" +
                                (inputs.size() == 1 ? "" : "s");
      try {
        AtomicFile out(opts.output.plot_path);
        const std::string svg = render_f1_heatmap(*table, r.ranked[0].setting, title);
        // write() may take only part: of 10000 bytes with 4096 written, the next call starts at
        // 4096 and asks for 5904. A result of 0 counts as a failure, or the loop could spin.
        for (std::size_t at = 0; at < svg.size();) {
          const ssize_t n = ::write(out.fd(), svg.data() + at, svg.size() - at);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) throw InputError(std::string("cannot write (") + std::strerror(errno) + ")");
          at += static_cast<std::size_t>(n);
        }
        // Reached only once the whole drawing is written; an error above skips it.
        out.commit();
      } catch (const InputError &e) {
        std::fputs(error_line(opts.output.plot_path, e.what()).c_str(), stderr);
        return kExitBadInput;
      }
    }
    return 0;
  } catch (const UsageError &e) {
    std::fputs(error_line("", e.what()).c_str(), stderr);
  } catch (const InputError &e) {
    std::fputs(error_line("", e.what()).c_str(), stderr);
  }
  // Both handlers end up here; exceptions of other types leave the function.
  return kExitBadInput;
}

}  // namespace vtool
