// WebRTC's VAD scored against reference labels the way velmora-vad scores
// its own runs (10 ms frames by their midpoints), for the comparison in the
// README.
//
//   velmora_webrtc_score [--mode 0-3] [--frame-ms 10|20|30] [--reference-dir DIR]
//                        [--score-from S] FILE.wav...
//
// Each FILE.wav is scored against FILE.txt (an Audacity label track, RTTM
// or CSV, see velmora-vad --reference), or DIR/FILE.txt with --reference-dir,
// leaving the first S seconds out with --score-from, as velmora-vad does;
// the files must be 16-bit mono at 8,
// 16, 32 or 48 kHz. Prints per file and pooled precision, recall, F1, false
// alarms and false alarms far from speech.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "labels.h"
#include "scoring.h"
#include "webrtc_vad.h"

namespace {

void print_row(const char *name, const vtool::FrameCounts &c) {
  const vtool::Metrics m = vtool::metrics_of(c);
  std::printf("%-28s %9.3f %6.3f %6.3f %6.3f %7.3f\n", name, m.f1, m.precision, m.recall,
              m.false_alarm, m.far_false_alarm);
}

[[noreturn]] void fail(const std::string &what) {
  std::fprintf(stderr, "velmora_webrtc_score: %s\n", what.c_str());
  std::exit(2);
}

}  // namespace

int main(int argc, char **argv) {
  int mode = 3, frame_ms = 10;
  double score_from = 0.0;
  std::string reference_dir;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--mode" || a == "--frame-ms") && i + 1 < argc) {
      (a == "--mode" ? mode : frame_ms) = std::atoi(argv[++i]);
    } else if (a == "--reference-dir" && i + 1 < argc) {
      reference_dir = argv[++i];
    } else if (a == "--score-from" && i + 1 < argc) {
      score_from = std::atof(argv[++i]);
    } else if (!a.empty() && a[0] == '-') {
      fail(
          "usage: velmora_webrtc_score [--mode 0-3] [--frame-ms 10|20|30] [--reference-dir DIR] "
          "[--score-from S] FILE.wav...");
    } else {
      files.push_back(a);
    }
  }
  std::printf("WebRTC VAD mode %d, %d ms frames\n", mode, frame_ms);
  std::printf("%-28s %9s %6s %6s %6s %7s\n", "file", "F1", "prec", "recall", "FA", "FA-far");
  vtool::FrameCounts pooled;
  for (const std::string &path : files) {
    SF_INFO info{};
    SNDFILE *sf = sf_open(path.c_str(), SFM_READ, &info);
    if (sf == nullptr) fail(path + ": " + sf_strerror(nullptr));
    if (info.channels != 1) fail(path + ": not mono");
    const std::size_t slash = path.find_last_of('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::string stem = path.substr(0, path.size() - (path.size() > 4 ? 4 : 0));
    if (!reference_dir.empty()) stem = reference_dir + "/" + name.substr(0, name.size() - 4);
    std::vector<vtool::TimeSpan> ref;
    try {
      ref = vtool::read_labels(stem + ".txt", path);
    } catch (const std::exception &e) {
      fail(e.what());
    }
    VadInst *vad = WebRtcVad_Create();
    if (vad == nullptr || WebRtcVad_Init(vad) != 0 || WebRtcVad_set_mode(vad, mode) != 0) {
      fail("WebRtcVad_Create/Init/set_mode failed");
    }
    const int n = info.samplerate * frame_ms / 1000;
    std::vector<int16_t> frame(static_cast<std::size_t>(n));
    vtool::SegmentScorer scorer(ref, info.samplerate, score_from);
    int64_t pos = 0, start = -1;
    while (sf_read_short(sf, frame.data(), n) == n) {
      const int voice = WebRtcVad_Process(vad, info.samplerate, frame.data(), frame.size());
      if (voice < 0) fail(path + ": WebRtcVad_Process rejected the frame (rate?)");
      if (voice && start < 0) start = pos;
      if (!voice && start >= 0) {
        scorer.add(start, pos);
        start = -1;
      }
      pos += n;
    }
    if (start >= 0) scorer.add(start, pos);
    // A last partial frame is not decided: scored as no voice.
    const vtool::FileScore s = scorer.finish(info.frames);
    sf_close(sf);
    pooled += s.frames;
    print_row(name.c_str(), s.frames);
  }
  print_row("pooled", pooled);
  return 0;
}
