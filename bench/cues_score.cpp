// The frame cues (src/decisions/frame_cues.h) scored against reference
// labels beside the level gate alone, on the settings --auto chooses for
// each file (calibrated on the whole file), scored like velmora-vad's runs
// (10 ms frames by their midpoints; each detector frame's decision over its
// samples).
//
//   velmora_cues_score [--threshold-offset DB]... FILE.wav...
//
// Each FILE.wav is scored against FILE.txt (or with --labels-dir DIR against
// DIR/FILE.txt). Prints, pooled over the files, recall, false alarms and
// false alarms far from speech for the level gate alone and with the cues,
// per noise kind (the file name up to its first '_') and in all; each
// --threshold-offset adds a row of the level gate alone with its threshold
// raised by DB, for comparing at equal recall.
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "auto_settings.h"
#include "frame_cues.h"
#include "labels.h"
#include "scoring.h"
#include "tuning.h"
#include "velmora/vad.h"

namespace {

[[noreturn]] void fail(const std::string &what) {
  std::fprintf(stderr, "velmora_cues_score: %s\n", what.c_str());
  std::exit(2);
}

class MemorySource : public vtool::SampleSource {
 public:
  explicit MemorySource(const std::vector<int16_t> &s) : s_(s) {}
  std::size_t read(int16_t *left, int16_t *, std::size_t max) override {
    std::size_t n = 0;
    while (n < max && at_ < s_.size()) left[n++] = s_[at_++];
    return n;
  }

 private:
  const std::vector<int16_t> &s_;
  std::size_t at_ = 0;
};

struct Run {
  VelmoraVad *vad;
  velmora::FrameCues *cues;  // null: the level gate alone
  velmora::SpeechGate *gate;
  std::vector<int8_t> decisions;  // per detector frame
};

void on_frame(void *ctx, const VelmoraVadFrame *f) {
  Run &r = *static_cast<Run *>(ctx);
  int d = f->decision;
  if (r.cues != nullptr) {
    const velmora::CueValues &c = r.cues->finish_frame(f->end_sample, f->level_db, f->decision != 0 ? velmora::CueDetail::kEvidence : velmora::CueDetail::kSkip);
    d = r.gate->decide(d, c.evidence);
  }
  r.decisions.push_back(static_cast<int8_t>(d));
}

// Per-frame decisions of one run over the signal.
std::vector<int8_t> run(const std::vector<int16_t> &s, int rate, const vtool::Setting &set,
                        bool with_cues) {
  VelmoraVad *vad = velmora_vad_new(rate);
  velmora_vad_set_attenuation(vad, set.attenuation);
  velmora_vad_set_threshold(vad, set.threshold);
  velmora_vad_set_hangover(vad, set.hangover);
  const int frame = velmora_vad_frame_samples(vad);
  velmora::FrameCues cues(rate, frame);
  velmora::SpeechGate gate(static_cast<double>(rate) / frame);
  Run r{vad, with_cues ? &cues : nullptr, &gate, {}};
  velmora_vad_set_frame_callback(vad, on_frame, &r);
  const std::size_t block = static_cast<std::size_t>(rate / 50);
  for (std::size_t at = 0; at < s.size(); at += block) {
    const std::size_t n = std::min(block, s.size() - at);
    if (with_cues) cues.begin_block(s.data() + at, n);
    velmora_vad_process(vad, s.data() + at, n);
    if (with_cues) cues.end_block();
  }
  velmora_vad_free(vad);
  return r.decisions;
}

vtool::FrameCounts score(const std::vector<int8_t> &d, int frame, int rate, int64_t total,
                         const std::vector<vtool::TimeSpan> &ref) {
  vtool::SegmentScorer scorer(ref, rate, 0.0);
  int64_t start = -1;
  for (std::size_t k = 0; k <= d.size(); ++k) {
    const int64_t pos = static_cast<int64_t>(k) * frame;
    const bool v = k < d.size() && d[k] != 0;
    if (v && start < 0) start = pos;
    if (!v && start >= 0) {
      scorer.add(start, pos);
      start = -1;
    }
  }
  return scorer.finish(total).frames;
}

void print_row(const std::string &kind, const std::string &what, const vtool::FrameCounts &c) {
  const vtool::Metrics m = vtool::metrics_of(c);
  std::printf("%-10s %-16s %6.3f %6.3f %6.3f %7.3f\n", kind.c_str(), what.c_str(), m.recall,
              m.precision, m.false_alarm, m.far_false_alarm);
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<double> offsets;
  std::vector<std::string> files;
  std::string labels_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--threshold-offset" && i + 1 < argc) {
      offsets.push_back(std::atof(argv[++i]));
    } else if (a == "--labels-dir" && i + 1 < argc) {
      labels_dir = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      fail("usage: velmora_cues_score [--labels-dir DIR] [--threshold-offset DB]... FILE.wav...");
    } else {
      files.push_back(a);
    }
  }
  // kind -> row name -> counts
  std::map<std::string, std::map<std::string, vtool::FrameCounts>> pooled;
  for (const std::string &path : files) {
    SF_INFO info{};
    SNDFILE *sf = sf_open(path.c_str(), SFM_READ, &info);
    if (sf == nullptr) fail(path + ": " + sf_strerror(nullptr));
    if (info.channels != 1) fail(path + ": not mono");
    std::vector<int16_t> s(static_cast<std::size_t>(info.frames));
    if (sf_read_short(sf, s.data(), info.frames) != info.frames) fail(path + ": short read");
    sf_close(sf);
    const std::size_t slash = path.find_last_of('/');
    const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string stem = base.substr(0, base.size() - 4);
    const std::string dir = labels_dir.empty() ? path.substr(0, slash + 1) : labels_dir + "/";
    std::vector<vtool::TimeSpan> ref;
    try {
      ref = vtool::read_labels(dir + stem + ".txt", path);
    } catch (const std::exception &e) {
      fail(e.what());
    }
    vtool::TuneInput input;
    input.name = path;
    input.rate = info.samplerate;
    input.block_samples = info.samplerate / 50;
    input.open = [&s]() { return std::make_unique<MemorySource>(s); };
    const vtool::AutoSettings a = vtool::auto_settings_for(input);
    const int frame = velmora_vad_rate_frame_samples(info.samplerate);
    const std::string kind = stem.substr(0, stem.find('_'));
    auto add = [&](const std::string &what, const vtool::Setting &set, bool cues) {
      const vtool::FrameCounts c = score(run(s, info.samplerate, set, cues), frame,
                                         info.samplerate, info.frames, ref);
      pooled[kind][what] += c;
      pooled["all"][what] += c;
    };
    add("level", a.setting, false);
    add("level+cues", a.setting, true);
    for (double o : offsets) {
      vtool::Setting set = a.setting;
      set.threshold += static_cast<int>(o);
      char name[32];
      std::snprintf(name, sizeof name, "level thr+%g", o);
      add(name, set, false);
    }
  }
  std::printf("%-10s %-16s %6s %6s %6s %7s\n", "noise", "run", "recall", "prec", "FA", "FA-far");
  for (const auto &[kind, rows] : pooled) {
    if (kind == "all") continue;
    for (const auto &[what, c] : rows) print_row(kind, what, c);
  }
  for (const auto &[what, c] : pooled["all"]) print_row("all", what, c);
  return 0;
}
