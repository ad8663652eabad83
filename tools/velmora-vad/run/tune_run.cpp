/*
 * Ranks detector settings over a set of inputs, then scores each input with the winner and with
 * the detector's defaults. An absolute run searches complete settings; otherwise offsets to each
 * input's automatic choice are searched and the leaders ranked again by real runs. Both ways fill
 * the ranked list, whose first entry is used for the scores per file.
 */
#include "run/tune_run.h"

#include <chrono>
#include <optional>

#include "cli/tool_error.h"
#include "velmora/vad.h"

namespace vtool {
namespace {

// The settings a new detector starts with at rate.
Setting default_setting(int rate) {
  const VadPtr vad(velmora_vad_new(rate));
  if (!vad) throw InputError("the detector does not support " + std::to_string(rate) + " Hz");
  return {velmora_vad_attenuation(vad.get()), static_cast<int>(velmora_vad_threshold(vad.get())),
          velmora_vad_hangover(vad.get())};
}

}  // namespace

TuneResult run_tune(const std::vector<TuneInput> &inputs, const TuneRequest &cmd,
                    std::optional<SettingsTable> *table_out) {
  TuneResult r;
  r.objective = cmd.objective;
  r.range = cmd.range;
  r.rules = cmd.rules;
  r.threads = cmd.threads;
  r.relative = !cmd.absolute;
  r.offsets = cmd.offsets;
  const auto t0 = std::chrono::steady_clock::now();
  std::optional<SettingsTable> table;
  std::vector<AutoChoice> choices;
  if (cmd.absolute) {
    table.emplace(search_settings(inputs, cmd.range, cmd.rules, cmd.threads));
    r.ranked = rank_settings(*table, cmd.objective, cmd.runners_up + 1);
  } else {
    // Scored as --auto runs: without the warm-up's voice.
    r.rules.no_warmup = true;
    // One choice per input, in input order: choices[i] is paired with inputs[i] below, so a
    // failure ends the run instead of leaving a gap.
    for (const TuneInput &in : inputs) {
      try {
        choices.push_back(auto_choice_for(in));
      } catch (const std::exception &e) {
        throw InputError(in.name + ": " + e.what());
      }
    }
    if (!inputs.empty()) {
      // For example, 160 samples at 16000 Hz make 10 ms.
      r.frame_ms = 1000.0 * velmora_vad_rate_frame_samples(inputs[0].rate) / inputs[0].rate;
    }
    // The search's best few, then ranked by real runs as --auto runs them.
    const std::size_t shown = cmd.runners_up + 1;
    // Twice the number shown: with 4 runners-up, 10 candidates compete for 5 places, so a real run
    // can lift one the search ranked lower.
    const std::vector<RankedSetting> candidates = search_offsets(
        inputs, choices, cmd.offsets, r.rules, cmd.objective, 2 * shown, cmd.threads);
    try {
      r.ranked =
          rank_by_runs(inputs, candidates, r.frame_ms, r.rules, cmd.objective, shown, cmd.threads);
    } catch (const std::exception &e) {
      throw InputError(e.what());
    }
  }
  r.search_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const TuneInput &in = inputs[i];
    TuneFile f;
    f.name = in.name;
    f.rate = in.rate;
    try {
      if (!r.ranked.empty()) {
        const Setting &best = r.ranked[0].setting;
        f.best = cmd.absolute ? score_setting(in, best, r.rules)
                              : score_auto_offsets(in, best, r.hangover_offset_ms(best), r.rules);
        if (!cmd.absolute) f.choice = offset_setting(choices[i], best);
      }
      // Uses the rules as given, without the no_warmup set above for relative runs.
      f.defaults = score_setting(in, default_setting(in.rate), cmd.rules);
    } catch (const std::exception &e) {
      throw InputError(in.name + ": " + e.what());
    }
    r.audio_seconds += static_cast<double>(f.defaults.total_samples) / in.rate;
    r.files.push_back(f);
  }
  // Only an absolute run has a table; otherwise the caller's object is left untouched.
  if (table_out != nullptr && table) table_out->emplace(std::move(*table));
  return r;
}

}  // namespace vtool
