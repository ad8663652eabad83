// velmora-vad: runs the detector over audio files and reports its decisions.
#include <cstdio>
#include <exception>
#include <string>

#include "audio_input.h"
#include "detector_run.h"
#include "options.h"
#include "report.h"
#include "svg_plot.h"
#include "tool_error.h"

namespace {

constexpr const char *kProgram = "velmora-vad";
constexpr const char *kVersion = VELMORA_VERSION;  // the project version, from CMake

void error_line(const std::string &subject, const std::string &problem) {
  if (subject.empty()) {
    std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
  } else {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, subject.c_str(), problem.c_str());
  }
}

}  // namespace

int main(int argc, char **argv) {
  using namespace vtool;
  Options opts;
  try {
    opts = parse_options(argc, argv);
  } catch (const UsageError &e) {
    error_line("", e.what());
    return kExitBadInput;
  }
  if (opts.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (opts.version) {
    std::printf("%s %s\n", kProgram, kVersion);
    return 0;
  }

  int status = 0;
  Reporter reporter(stdout, opts.format, opts.frames);
  reporter.begin();
  for (std::size_t i = 0; i < opts.inputs.size(); ++i) {
    const std::string &path = opts.inputs[i];
    const std::string shown = path == "-" ? "standard input" : path;
    try {
      const Audio audio = load_audio(path, opts);
      if (audio.resampled()) {
        std::fprintf(stderr, "%s: %s: resampling %d Hz to %d Hz, the nearest supported rate\n",
                     kProgram, shown.c_str(), audio.source_rate, audio.rate);
      }
      if (path == "-" && audio.description.rfind("raw", 0) == 0) {
        std::fprintf(stderr, "%s: standard input: raw 16-bit PCM, %d Hz, %d channel%s\n",
                     kProgram, audio.source_rate, audio.channels,
                     audio.channels == 1 ? "" : "s");
      }
      const Feed feed = select_channels(audio, opts);
      const RunResult result = run_detector(feed, audio.rate, opts);
      reporter.file(audio, result);
      if (!opts.plot_path.empty()) {
        const std::string plot = plot_path_for(opts.plot_path, i, opts.inputs.size());
        try {
          // The envelope of what the detector is fed (before its input gain).
          std::vector<int16_t> mono = feed.left;
          if (feed.stereo()) {
            for (std::size_t k = 0; k < mono.size(); ++k) {
              mono[k] = static_cast<int16_t>((feed.left[k] + feed.right[k]) >> 1);
            }
          }
          write_file(plot, render_svg(mono, result, shown));
        } catch (const std::exception &e) {
          error_line(plot, e.what());
          status = kExitBadInput;
        }
      }
    } catch (const InputError &e) {
      error_line(shown, e.what());
      status = kExitBadInput;
    } catch (const UsageError &e) {
      error_line(shown, e.what());
      status = kExitBadInput;
    } catch (const std::bad_alloc &) {
      error_line(shown, "too large to hold in memory");
      status = kExitBadInput;
    }
  }
  reporter.end();
  return status;
}
