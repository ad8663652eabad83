/*
 * Finds the detector settings, or the offsets to the automatic ones, that score best against the
 * reference spans of a set of inputs. The search runs the detector once per input and attenuation
 * and tabulates how far each scoring frame lies behind the last active detector frame at each
 * threshold. The counts for a threshold and hangover are then a short sum over table cells, with
 * no further run. Worker threads fill the table under a lock, and the ranking reads it after they
 * have joined. Separate functions score a setting or offsets by running a decider over the audio,
 * and offsets need an automatic choice measured beforehand.
 */
#include "tuning.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "auto_rule.h"
#include "input_error.h"
#include "velmora/vad.h"

namespace vtool {
namespace {

// Classes counted per distance: speech, non-speech, far non-speech.
constexpr int kClasses = 3;
// Piece length for passes that take no block decisions. It need not match the input's block
// length, because AttenuationEvaluator works out the block borders itself from block_samples.
constexpr std::size_t kChunkSamples = 8192;

// Both ends are included: -2 to 3 gives 6 thresholds.
int threshold_count(const TuneRange &r) { return r.threshold_max - r.threshold_min + 1; }
// Distances 0 to hangover_max, plus one last cell for everything beyond: a hangover_max of 3 gives
// 5.
int distance_count(const TuneRange &r) { return r.hangover_max + 2; }

int process(VelmoraVad *vad, const TuneInput &in, const int16_t *left, const int16_t *right,
            std::size_t n) {
  return in.stereo ? velmora_vad_process_stereo(vad, left, right, n)
                   : velmora_vad_process(vad, left, n);
}

// The search's loop over an input: from its start, through the one block
// runner.
template <class Fn>
int64_t for_each_piece(const TuneInput &in, std::size_t piece, int64_t max_samples, Fn &&fn) {
  const std::unique_ptr<SampleSource> src = in.open();
  return for_each_block(*src, in.stereo, piece, max_samples, std::forward<Fn>(fn));
}

// The frame records of one detector run turned into a table part: every grid
// frame is attributed to the detector frame whose decision its block
// returns (the last frame ending within or before the block), and counted by
// that frame's distance to the last active frame for each threshold.
class AttenuationEvaluator {
 public:
  // Borrows in.reference where it can, so the input must outlive the evaluator. The part should
  // come from the empty_part of a table with the same range, since flush_pending indexes it by
  // that range.
  AttenuationEvaluator(const TuneInput &in, const TuneRange &range, const ScoringRules &rules,
                       SettingsTable::Part part)
      : ref_(&in.reference, rules.score_from),
        rate_(in.rate),
        block_(in.block_samples),
        range_(range),
        no_warmup_(rules.no_warmup),
        part_(std::move(part)),
        last_active_(static_cast<std::size_t>(threshold_count(range)), kNever) {}

  void frame(const VelmoraVadFrame &f) {
    // Blocks that end before this detector frame does still return the previous decision. Their
    // grid frames must be attributed and flushed while pending_index_ and last_active_ describe
    // that previous frame; updating first would credit them to the new one. A block ending exactly
    // at end_sample belongs to the new frame.
    attribute_until_block_end_before(f.end_sample);
    flush_pending();
    const bool warmup = f.warmup != 0;
    const int64_t i = ++pending_index_;
    for (int t = 0; t < threshold_count(range_); ++t) {
      // A warm-up frame is active at all thresholds, or at none when no_warmup_ is set. Otherwise
      // the comparison is strict: a score of 5.0 is active at threshold 4 but not at 5.
      const bool active = warmup ? !no_warmup_ : f.score_db > range_.threshold_min + t;
      if (active) last_active_[t] = i;
    }
  }

  SettingsTable::Part &finish(int64_t total_samples) {
    // The grid frames still open belong to the last detector frame. The file length bounds them
    // here, because the end of the final block may lie past the end of the file.
    const int64_t frames = scoring_frame_count(total_samples, rate_);
    while (next_grid_ < frames) attribute(next_grid_++);
    flush_pending();
    return part_;
  }

 private:
  // Half the minimum leaves room for the subtraction in flush_pending: pending_index_ - INT64_MIN
  // would overflow, while this gives a huge distance that is then capped.
  static constexpr int64_t kNever = INT64_MIN / 2;

  // End of the block holding grid frame k's midpoint.
  int64_t block_end(int64_t k) const {
    const int64_t m = (2 * k + 1) * static_cast<int64_t>(rate_);
    // m is the midpoint scaled by 200, so the quotient is the index of the block holding it. At
    // 16000 Hz with blocks of 320, frame 2 gives 80000 / 64000 = 1, and the block ends at (1 + 1)
    // * 320 = 640. A midpoint on a border goes to the later block.
    return (m / (2 * kScoringFramesPerSecond * static_cast<int64_t>(block_)) + 1) * block_;
  }

  void attribute_until_block_end_before(int64_t end_sample) {
    while (block_end(next_grid_) < end_sample) attribute(next_grid_++);
  }

  void attribute(int64_t k) {
    const FrameClass cls = ref_.class_of(k);
    // Passing false adds the frame to the class totals alone. Whether it was voice depends on
    // threshold and hangover, so that part waits in pending_ for flush_pending.
    count_frame(part_.totals, cls, false);
    switch (cls) {
      case FrameClass::kExcluded:
        return;
      case FrameClass::kSpeech:
        ++pending_[0];
        return;
      case FrameClass::kFarSilence:
        // Slots are speech, non-speech and far. A far frame enters both of the latter, as in
        // count_frame.
        ++pending_[2];
        [[fallthrough]];
      case FrameClass::kNearSilence:
        ++pending_[1];
        return;
    }
  }

  void flush_pending() {
    // Far frames are in slot 1 too, so testing the first two slots is enough.
    if (pending_[0] == 0 && pending_[1] == 0) return;
    if (pending_index_ < 0) {
      // Before the first decided frame the detector reports voice.
      if (!no_warmup_) {
        // This voice does not depend on threshold or hangover, so it goes into the totals, from
        // which SettingsTable::counts starts, and not into the table.
        part_.totals.speech_voice += pending_[0];
        part_.totals.nonspeech_voice += pending_[1];
        part_.totals.far_voice += pending_[2];
      }
    } else {
      const int64_t beyond = range_.hangover_max + 1;
      const int distances = distance_count(range_);
      int64_t *h = part_.by_distance.data();
      for (int t = 0; t < threshold_count(range_); ++t) {
        // The distance is the hangover needed for the frame to be voice: 0 if the detector frame
        // is active itself, 2 if the last active one was two earlier. Larger distances share the
        // cell hangover_max + 1, which no hangover in the range reaches.
        const int64_t d = std::min(pending_index_ - last_active_[t], beyond);
        // Rows are thresholds, columns distances, with three classes in each cell. With 5
        // distances, t = 2 and d = 1 start at (2 * 5 + 1) * 3 = 33.
        int64_t *cell = h + (static_cast<std::size_t>(t) * distances + d) * kClasses;
        cell[0] += pending_[0];
        cell[1] += pending_[1];
        cell[2] += pending_[2];
      }
    }
    pending_[0] = pending_[1] = pending_[2] = 0;
  }

  ReferenceFrames ref_;
  int rate_;
  int block_;
  TuneRange range_;
  bool no_warmup_;
  SettingsTable::Part part_;
  std::vector<int64_t> last_active_;  // per threshold: index of the last active frame
  int64_t next_grid_ = 0;             // first grid frame not attributed
  int64_t pending_index_ = -1;        // the frame grid frames are attributed to
  int64_t pending_[kClasses] = {0, 0, 0};
};

void on_frame(void *ctx, const VelmoraVadFrame *f) {
  static_cast<AttenuationEvaluator *>(ctx)->frame(*f);
}

// One input at several attenuations, from one reading of it.
void run_group(const TuneInput &in, const std::vector<int> &attenuations, const TuneRange &range,
               const ScoringRules &rules, SettingsTable &table, std::mutex &table_mutex) {
  std::vector<VadPtr> vads;
  // The evaluators are held by pointer because the detectors keep their addresses as callback
  // context; stored by value they would move when the vector grows.
  std::vector<std::unique_ptr<AttenuationEvaluator>> evals;
  for (int a : attenuations) {
    vads.push_back(new_detector(in, a));
    // empty_part reads nothing but the table's range, which add leaves alone, so no lock is needed
    // here.
    evals.push_back(std::make_unique<AttenuationEvaluator>(in, range, rules, table.empty_part()));
    velmora_vad_set_frame_callback(vads.back().get(), on_frame, evals.back().get());
  }
  std::vector<VelmoraVad *> raw;
  for (const VadPtr &v : vads) raw.push_back(v.get());
  const int64_t total = feed_detectors(in, raw);
  for (std::size_t i = 0; i < evals.size(); ++i) {
    SettingsTable::Part &part = evals[i]->finish(total);
    // Each evaluator has filled its own part without locking; the lock covers just the addition to
    // the shared table, where parts of several inputs at one attenuation meet.
    const std::lock_guard<std::mutex> lock(table_mutex);
    table.add(attenuations[i], part);
  }
}

double objective_value(const Metrics &m, const ObjectiveSpec &obj, bool *meets) {
  // Rates lie between 0 and 1, so -1 ranks an undefined one below all real ones. A NaN left in
  // place would break the ordering that the Ranking heap relies on.
  const auto num = [](double v) { return std::isnan(v) ? -1.0 : v; };
  // A constraint on an undefined rate counts as not met, so a setting scored without non-speech
  // frames cannot pass a false alarm limit.
  switch (obj.kind) {
    case Objective::kRecallAtFalseAlarm:
      *meets = !std::isnan(m.false_alarm) && m.false_alarm <= obj.limit;
      return num(m.recall);
    case Objective::kPrecisionAtRecall:
      *meets = !std::isnan(m.recall) && m.recall >= obj.limit;
      return num(m.precision);
    case Objective::kF1:
      break;
  }
  *meets = true;
  return num(m.f1);
}

}  // namespace

TuneRange full_tune_range() {
  const VadPtr vad(velmora_vad_new(velmora_vad_supported_rate(0)));
  // Every threshold the tool takes; every attenuation the automatic settings
  // may choose.
  const VelmoraVadOption *threshold = velmora_vad_option("threshold_db");
  // The hangover limit is that of a newly made detector at the first supported rate, or 0 if none
  // could be made.
  return {1, VELMORA_VAD_AUTO_ATTENUATION_MAX_DB, static_cast<int>(threshold->tool_min),
          static_cast<int>(threshold->tool_max), vad ? velmora_vad_hangover(vad.get()) : 0};
}

// Throws InputError for a rate or attenuation the detector refuses. The messages do not name the
// input; search_settings puts its name in front.
VadPtr new_detector(const TuneInput &in, int attenuation) {
  VadPtr vad(velmora_vad_new(in.rate));
  if (!vad) throw InputError("the detector does not support " + std::to_string(in.rate) + " Hz");
  if (velmora_vad_set_attenuation(vad.get(), attenuation) != 0) {
    throw InputError("attenuation " + std::to_string(attenuation) + " dB is out of range");
  }
  return vad;
}

// Gives each piece to all detectors in turn, so one reading serves a whole group. run_group takes
// the returned count as the length of the input.
int64_t feed_detectors(const TuneInput &in, const std::vector<VelmoraVad *> &vads,
                       int64_t max_samples) {
  return for_each_piece(in, kChunkSamples, max_samples,
                        [&](const int16_t *left, const int16_t *right, std::size_t n) {
                          for (VelmoraVad *v : vads) process(v, in, left, right, n);
                        });
}

SettingsTable::SettingsTable(const TuneRange &range) : range_(range) {
  // One zeroed part for each attenuation, both ends included.
  parts_.assign(static_cast<std::size_t>(range.attenuation_max - range.attenuation_min + 1),
                empty_part());
}

SettingsTable::Part SettingsTable::empty_part() const {
  Part p;
  p.by_distance.assign(
      static_cast<std::size_t>(threshold_count(range_)) * distance_count(range_) * kClasses, 0);
  return p;
}

void SettingsTable::add(int attenuation, const Part &part) {
  // at() throws for an attenuation outside the range. The part must have this table's dimensions,
  // as the loop below runs over the table's cells. Callers on several threads must hold a common
  // lock.
  Part &p = parts_.at(static_cast<std::size_t>(attenuation - range_.attenuation_min));
  p.totals += part.totals;
  for (std::size_t i = 0; i < p.by_distance.size(); ++i) p.by_distance[i] += part.by_distance[i];
}

// Sums the cells up to the hangover, since a frame is voice when its distance is at most that. If
// the speech cells at distances 0, 1 and 2 hold 5, 3 and 2, a hangover of 1 adds 8 hits. Threshold
// and hangover must lie within the range: a larger hangover would take in the cell for everything
// beyond and then the next threshold's row.
FrameCounts SettingsTable::counts(const Setting &s) const {
  const Part &p = parts_.at(static_cast<std::size_t>(s.attenuation - range_.attenuation_min));
  FrameCounts c = p.totals;
  const std::size_t t = static_cast<std::size_t>(s.threshold - range_.threshold_min);
  const int64_t *cell = p.by_distance.data() + t * distance_count(range_) * kClasses;
  for (int d = 0; d <= s.hangover; ++d, cell += kClasses) {
    c.speech_voice += cell[0];
    c.nonspeech_voice += cell[1];
    c.far_voice += cell[2];
  }
  return c;
}

SettingsTable search_settings(const std::vector<TuneInput> &inputs, const TuneRange &range,
                              const ScoringRules &rules, int threads) {
  SettingsTable table(range);
  std::mutex table_mutex;
  threads = std::max(1, threads);
  // Each task reads one input once for a group of attenuations; enough
  // groups per input to keep every thread busy on a single long file.
  const int attenuations = range.attenuation_max - range.attenuation_min + 1;
  const int inputs_n = static_cast<int>(std::max<std::size_t>(1, inputs.size()));
  // Aims at about four tasks per thread, rounded up per input and never more groups than
  // attenuations. Eight threads and 3 inputs give (32 + 2) / 3 = 11 groups. The inner max keeps
  // the upper bound at 1 or more, as std::clamp requires.
  const int groups =
      std::clamp((4 * threads + inputs_n - 1) / inputs_n, 1, std::max(1, attenuations));
  struct Task {
    std::size_t input;
    std::vector<int> attenuations;
  };
  std::vector<Task> tasks;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    for (int g = 0; g < groups; ++g) {
      Task t{i, {}};
      // Attenuations are dealt out in strides: from 1 with 4 groups, the first group takes 1, 5, 9
      // and so on.
      for (int a = range.attenuation_min + g; a <= range.attenuation_max; a += groups) {
        t.attenuations.push_back(a);
      }
      if (!t.attenuations.empty()) tasks.push_back(std::move(t));
    }
  }
  std::atomic<std::size_t> next{0};
  std::mutex error_mutex;
  std::exception_ptr error;
  std::string error_input;
  const auto worker = [&] {
    // fetch_add hands each index to a single thread, so no task runs twice.
    for (std::size_t k; (k = next.fetch_add(1)) < tasks.size();) {
      const Task &t = tasks[k];
      try {
        run_group(inputs[t.input], t.attenuations, range, rules, table, table_mutex);
      } catch (...) {
        // An exception leaving a thread's function would end the program, so the first one is kept
        // for the caller, with the name of its input.
        const std::lock_guard<std::mutex> lock(error_mutex);
        if (!error) {
          error = std::current_exception();
          error_input = inputs[t.input].name;
        }
        // Moves the counter past the last task so that the other threads take no more; tasks
        // already started run to their end.
        next = tasks.size();
      }
    }
  };
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread works as well.
  for (int i = 1; i < threads; ++i) pool.emplace_back(worker);
  worker();
  // After the joins, error and table can be read without their locks.
  for (std::thread &th : pool) th.join();
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception &e) {
      // Standard exceptions become an InputError that names the input; others pass through
      // unchanged.
      throw InputError(error_input + ": " + e.what());
    }
  }
  return table;
}

namespace {

// The best `count` settings offered to it by the objective, best first.
class Ranking {
 public:
  Ranking(const ObjectiveSpec &obj, std::size_t count) : obj_(obj), count_(count) {}

  void offer(const Setting &s, const FrameCounts &c) {
    // With a count of zero the heap stays empty, and front() below would have no element to read.
    if (count_ == 0) return;
    const Metrics m = metrics_of(c);
    bool meets = true;
    const Entry e{objective_value(m, obj_, &meets), std::isnan(m.f1) ? -1.0 : m.f1, s, c};
    if (!meets) return;
    // Until the heap is full, all settings that meet the objective are kept. After that a new one
    // has to beat the worst kept, which is at the front, and takes its place.
    if (best_.size() < count_) {
      best_.push_back(e);
      std::push_heap(best_.begin(), best_.end(), better);
    } else if (better(e, best_.front())) {
      std::pop_heap(best_.begin(), best_.end(), better);
      best_.back() = e;
      std::push_heap(best_.begin(), best_.end(), better);
    }
  }

  std::vector<RankedSetting> result() {
    // Sorting by better puts the best first but ends the heap, so no setting may be offered after
    // this.
    std::sort_heap(best_.begin(), best_.end(), better);
    std::vector<RankedSetting> out;
    for (const Entry &e : best_) out.push_back({e.s, e.counts, e.value});
    return out;
  }

 private:
  struct Entry {
    double value, f1;
    Setting s;
    FrameCounts counts;
  };
  // Ties in the objective go to the higher F1, then to the lower hangover, attenuation and
  // threshold. Two different settings therefore never compare equal, and the result does not
  // depend on the order in which they were offered.
  static bool better(const Entry &x, const Entry &y) {
    if (x.value != y.value) return x.value > y.value;
    if (x.f1 != y.f1) return x.f1 > y.f1;
    if (x.s.hangover != y.s.hangover) return x.s.hangover < y.s.hangover;
    if (x.s.attenuation != y.s.attenuation) return x.s.attenuation < y.s.attenuation;
    return x.s.threshold < y.s.threshold;
  }

  ObjectiveSpec obj_;
  std::size_t count_;
  std::vector<Entry> best_;  // a heap with the worst of them on top
};

// A decider as the tool's runs make it, for an input.
DeciderPtr tool_decider(const TuneInput &in) {
  DeciderPtr d(velmora_vad_decider_new(in.rate));
  if (!d) throw InputError("the detector does not support " + std::to_string(in.rate) + " Hz");
  velmora_vad_decider_set_input_gain(d.get(), VELMORA_VAD_INPUT_GAIN_HANDLE);
  velmora_vad_decider_set_block_samples(d.get(), in.block_samples);
  return d;
}

// Measures the whole input on d (its offline measurement).
void measure_all(VelmoraVadDecider *d, const TuneInput &in) {
  // This pass asks for no decisions, so it may use large pieces instead of the input's block
  // length.
  for_each_piece(in, kChunkSamples, 0,
                 [d](const int16_t *left, const int16_t *right, std::size_t n) {
                   if (right) {
                     velmora_vad_decider_measure_stereo(d, left, right, n);
                   } else {
                     velmora_vad_decider_measure(d, left, n);
                   }
                 });
}

// Runs the input through d block by block and scores the decisions.
FileScore run_scored(VelmoraVadDecider *d, const TuneInput &in, const ScoringRules &rules) {
  SegmentScorer scorer(&in.reference, in.rate, rules.score_from);
  // seg_start is -1 while no voice segment is open.
  int64_t pos = 0, seg_start = -1;
  for_each_piece(in, static_cast<std::size_t>(in.block_samples), 0,
                 [&](const int16_t *left, const int16_t *right, std::size_t n) {
                   const int voice = right ? velmora_vad_decider_process_stereo(d, left, right, n)
                                           : velmora_vad_decider_process(d, left, n);
                   // pos is still the first sample of the current block here, as it moves on after
                   // the decision. With blocks of 320 and decisions 0, 1, 1, 0 the segment is
                   // [320, 960).
                   if (voice && seg_start < 0) seg_start = pos;
                   if (!voice && seg_start >= 0) {
                     scorer.add(seg_start, pos);
                     seg_start = -1;
                   }
                   pos += static_cast<int64_t>(n);
                 });
  // Voice that lasts to the end of the input has no closing block, so its segment is closed here.
  if (seg_start >= 0) scorer.add(seg_start, pos);
  return scorer.finish(pos);
}

// Runs the input through d block by block and scores its segments (the
// segment rules applied), as the tool scores what it writes.
FileScore run_scored_segments(VelmoraVadDecider *d, const TuneInput &in,
                              const ScoringRules &rules) {
  SegmentScorer scorer(in.reference, in.rate, rules.score_from);
  // The lambda captures nothing, so that it converts to a plain function pointer, and reaches the
  // scorer through ctx. Calls with a negative end are passed over, as add needs both ends.
  const auto on_segment = [](void *ctx, int64_t start, int64_t end) {
    if (end >= 0) static_cast<SegmentScorer *>(ctx)->add(start, end);
  };
  velmora_vad_decider_set_segment_callback(d, on_segment, &scorer);
  for_each_piece(in, static_cast<std::size_t>(in.block_samples), 0,
                 [&](const int16_t *left, const int16_t *right, std::size_t n) {
                   if (right) {
                     velmora_vad_decider_process_stereo(d, left, right, n);
                   } else {
                     velmora_vad_decider_process(d, left, n);
                   }
                 });
  // The decider is finished before the scorer, being its argument, so a segment reported at that
  // point is still added before the remaining frames are counted as silent.
  return scorer.finish(velmora_vad_decider_finish(d));
}

}  // namespace

// Tries every setting in the table's range, at the cost of a short sum each. Fewer than count come
// back when too few meet the objective.
std::vector<RankedSetting> rank_settings(const SettingsTable &table, const ObjectiveSpec &obj,
                                         std::size_t count) {
  Ranking ranking(obj, count);
  const TuneRange &r = table.range();
  for (int a = r.attenuation_min; a <= r.attenuation_max && count > 0; ++a) {
    for (int t = r.threshold_min; t <= r.threshold_max; ++t) {
      for (int h = 0; h <= r.hangover_max; ++h) {
        const Setting s{a, t, h};
        ranking.offer(s, table.counts(s));
      }
    }
  }
  return ranking.result();
}

FileScore score_setting(const TuneInput &in, const Setting &setting, const ScoringRules &rules) {
  // A decider for the warm-up removal, the detector as new_detector sets it.
  const DeciderPtr decider = tool_decider(in);
  VelmoraVadDecider *d = decider.get();
  velmora_vad_decider_set_warmup_removal(d, rules.no_warmup ? 1 : 0);
  if (velmora_vad_decider_set_attenuation(d, setting.attenuation) != 0 ||
      velmora_vad_decider_set_threshold(d, setting.threshold) != 0 ||
      velmora_vad_decider_set_hangover(d, setting.hangover) != 0) {
    throw InputError("invalid setting");
  }
  // Scores the block decisions without segment rules, which is also what the table of
  // search_settings counts.
  return run_scored(d, in, rules);
}

AutoChoice auto_choice_for(const TuneInput &in) {
  const DeciderPtr decider = tool_decider(in);
  VelmoraVadDecider *d = decider.get();
  // The automatic mode is switched on before measuring, and the settings are read back after the
  // empty process call that makes the choice.
  velmora_vad_decider_set_auto(d, 1);
  measure_all(d, in);
  velmora_vad_decider_process(d, nullptr, 0);  // the choice, from everything measured
  const VelmoraVad *vad = velmora_vad_decider_detector(d);
  AutoChoice c;
  // The table works in whole dB, so the threshold is cut to an integer, toward zero.
  c.setting = {velmora_vad_attenuation(vad), static_cast<int>(velmora_vad_threshold(vad)),
               velmora_vad_hangover(vad)};
  velmora_vad_decider_auto_levels(d, &c.levels);
  c.rate = in.rate;
  return c;
}

// Rounds to whole milliseconds, halves away from zero: 3 frames of 7.5 ms give 23. The table
// search and the runs of rank_by_runs both convert through here, so a hangover offset is rounded
// alike in both.
double hangover_offset_ms(int frames, double frame_ms) { return std::round(frames * frame_ms); }

// Applies the automatic rule again to the levels already measured, so trying an offset needs no
// audio.
Setting offset_setting(const AutoChoice &choice, const Setting &offset) {
  if (choice.levels.frames == 0) return choice.setting;  // nothing measured: nothing chosen
  velmora::AutoRuleInput in{};
  in.noise_db = choice.levels.noise_db;
  in.speech_db = choice.levels.speech_db;
  in.frames = choice.levels.frames;
  in.rate_hz = choice.rate;
  in.frame_samples = velmora_vad_rate_frame_samples(choice.rate);
  in.attenuation_offset_db = offset.attenuation;
  in.threshold_offset_db = offset.threshold;
  // The offset comes in frames while the rule takes milliseconds, so it is converted with the
  // frame length at this input's rate.
  in.hangover_offset_ms =
      hangover_offset_ms(offset.hangover, 1000.0 * in.frame_samples / choice.rate);
  in.first = true;
  const velmora::AutoRuleOutput out = velmora::choose_auto_settings(in);
  return {out.attenuation_db, static_cast<int>(out.threshold_db), out.hangover_frames};
}

std::vector<RankedSetting> search_offsets(const std::vector<TuneInput> &inputs,
                                          const std::vector<AutoChoice> &choices,
                                          const OffsetRange &range, const ScoringRules &rules,
                                          const ObjectiveSpec &obj, std::size_t count,
                                          int threads) {
  std::vector<SettingsTable> tables;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // The two corners of the offset range bound the table for this input. This relies on the
    // rule's results not falling as an offset rises, since counts needs each setting to lie inside
    // the table. The table's hangovers start at 0, so low.hangover is not needed.
    const Setting low = offset_setting(
        choices[i], {range.attenuation_min, range.threshold_min, range.hangover_min});
    const Setting high = offset_setting(
        choices[i], {range.attenuation_max, range.threshold_max, range.hangover_max});
    const TuneRange r{low.attenuation, high.attenuation, low.threshold, high.threshold,
                      high.hangover};
    // One table per input, because the same offsets lead to different settings on different
    // inputs.
    tables.push_back(search_settings({inputs[i]}, r, rules, threads));
  }
  Ranking ranking(obj, count);
  for (int a = range.attenuation_min; a <= range.attenuation_max; ++a) {
    for (int t = range.threshold_min; t <= range.threshold_max; ++t) {
      for (int h = range.hangover_min; h <= range.hangover_max; ++h) {
        FrameCounts pooled;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
          // Counts are added before rates are taken, so an input weighs by its number of frames
          // and one without speech does not make the pooled recall undefined.
          pooled += tables[i].counts(offset_setting(choices[i], {a, t, h}));
        }
        ranking.offer({a, t, h}, pooled);
      }
    }
  }
  return ranking.result();
}

// Checks offsets by a full run: measure the input, let the decider choose, then score the segments
// after the segment rules. The score may therefore differ from the table's, which counts plain
// block decisions.
FileScore score_auto_offsets(const TuneInput &in, const Setting &offset, double hangover_ms,
                             const ScoringRules &rules) {
  const DeciderPtr decider = tool_decider(in);
  VelmoraVadDecider *d = decider.get();
  velmora_vad_decider_set_auto(d, 1);
  // The level path's offsets: the speech model is no part of what tune
  // searches (its tables are the level detector's).
  velmora_vad_decider_set_model(d, 0);
  // The offsets are set before the measuring pass and the run, so that the choice made from the
  // measured levels includes them.
  if (velmora_vad_decider_set_auto_offsets(d, offset.attenuation, offset.threshold, hangover_ms) !=
      0) {
    throw InputError("invalid offsets");
  }
  // The segment rules of a run given only these options: the front ends'
  // defaults of the option table.
  velmora_vad_decider_set_segment_rules(d, velmora_vad_option("min_speech_ms")->default_value,
                                        velmora_vad_option("min_silence_ms")->default_value,
                                        velmora_vad_option("pad_ms")->default_value);
  measure_all(d, in);
  return run_scored_segments(d, in, rules);
}

std::vector<RankedSetting> rank_by_runs(const std::vector<TuneInput> &inputs,
                                        const std::vector<RankedSetting> &candidates,
                                        double frame_ms, const ScoringRules &rules,
                                        const ObjectiveSpec &obj, std::size_t count, int threads) {
  // One slot per candidate. A candidate is handled by one thread, which adds up all inputs, so the
  // slots need no lock.
  std::vector<FrameCounts> pooled(candidates.size());
  std::atomic<std::size_t> next{0};
  std::mutex error_mutex;
  std::exception_ptr error;
  const auto worker = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < candidates.size();) {
      try {
        const Setting &c = candidates[k].setting;
        for (const TuneInput &in : inputs) {
          pooled[k] +=
              score_auto_offsets(in, c, hangover_offset_ms(c.hangover, frame_ms), rules).frames;
        }
      } catch (...) {
        const std::lock_guard<std::mutex> lock(error_mutex);
        if (!error) error = std::current_exception();
        // As in search_settings, the first failure stops the handing out of further candidates.
        next = candidates.size();
      }
    }
  };
  std::vector<std::thread> pool;
  for (int i = 1; i < std::max(1, threads); ++i) pool.emplace_back(worker);
  worker();
  for (std::thread &th : pool) th.join();
  // Rethrown as it was, without an input name. A failed run also means no ranking, so partly
  // summed counts are not compared.
  if (error) std::rethrow_exception(error);
  Ranking ranking(obj, count);
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    // Offered after the joins on the calling thread, since Ranking has no lock of its own.
    ranking.offer(candidates[k].setting, pooled[k]);
  }
  return ranking.result();
}

}  // namespace vtool
