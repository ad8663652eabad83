// velmora-vad: runs the detector over audio files and reports its decisions.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/interrupt.h"
#include "cli/options.h"
#include "cli/reference_files.h"
#include "cli/standard_streams.h"
#include "cli/output_guard.h"
#include "cli/tool_error.h"
#include "cli/tune_main.h"
#include "output/decision_report.h"
#include "output/ordered_output.h"
#include "run/file_runner.h"

namespace {

constexpr const char *kVersion = VELMORA_VERSION;  // the project version, from CMake
// Exit status after SIGINT, as a shell reports a process it ended.
constexpr int kExitInterrupted = 130;

// Writes text to stdout; false (with a message) when it cannot be written.
bool write_stdout(const std::string &text) {
  // Cleared so that a failure which sets no errno is reported as EIO, not as the leftover of an
  // earlier call.
  errno = 0;
  // fputs may only fill the buffer; the flush brings out a full disk or a closed pipe while it can
  // still be reported.
  const bool ok = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (!ok) {
    std::fputs(vtool::error_line("standard output", std::string("cannot write (") +
                                                        std::strerror(errno ? errno : EIO) + ")")
                   .c_str(),
               stderr);
  }
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  using namespace vtool;
  guard_standard_streams();
  Options opts;
  try {
    opts = parse_options(argc, argv);
  } catch (const UsageError &e) {
    std::fputs(error_line("", e.what()).c_str(), stderr);
    return kExitBadInput;
  }
  // Help and version need no inputs, so the checks on references and outputs are left out for
  // them.
  if (!opts.help && !opts.version) {
    try {
      // Comes first, so that check_outputs works on the matched list of references.
      if (!opts.references.empty()) opts.references = match_references(opts.references, opts.inputs);
      check_outputs(opts);
    } catch (const UsageError &e) {
      std::fputs(error_line("", e.what()).c_str(), stderr);
      return kExitBadInput;
    } catch (const InputError &e) {
      std::fputs(error_line("", e.what()).c_str(), stderr);
      return kExitBadInput;
    }
  }
  install_signal_handlers();
  // Help wins when both are given, and text that cannot be written makes the exit status a
  // failure.
  if (opts.help) return write_stdout(usage_text()) ? 0 : kExitBadInput;
  if (opts.version) {
    return write_stdout(std::string(kProgram) + " " + kVersion + "\n") ? 0 : kExitBadInput;
  }

  if (opts.tune) return tune_main(opts);

  // Settled before the header is written, since the header depends on opts.output: the probability
  // needs both the frame trace and a model in force.
  opts.output.probability = opts.output.frames && model_in_force(opts.detector);
  std::vector<std::string> names;
  for (const std::string &in : opts.inputs) names.push_back(in == "-" ? "standard input" : in);
  OrderedOutput output(stdout, stderr, std::move(names));
  output.out_direct(report_header(opts.output));
  output.flush_direct();
  std::optional<ScoreBoard> scores;
  // Stays empty without references; the null pointer then tells the run and the footer that
  // nothing is scored.
  if (!opts.references.empty() || !opts.reference_dir.empty()) scores.emplace(opts.inputs.size());
  int status = run_files(opts, output, scores ? &*scores : nullptr);
  output.out_direct(report_footer(opts.output, opts.inputs.size(), scores ? &*scores : nullptr));
  output.flush_direct();
  // A failed output outranks both an interruption and the status of run_files: after SIGINT with a
  // full disk the exit status is kExitBadInput, not 130.
  if (output.failed()) {
    const auto [subject, problem] = output.failure();
    std::fputs(error_line(subject, problem).c_str(), stderr);
    return kExitBadInput;
  }
  if (interrupt_requested()) {
    std::fputs(
        error_line("", "interrupted: reported what was decided up to the last sample read").c_str(),
        stderr);
    return kExitInterrupted;
  }
  return status;
}
