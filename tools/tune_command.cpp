/*
 * Times one search of the settings table over all inputs, ranks that table by the objective, then
 * scores the winner and the default settings on each input. The ranking chooses what is scored, so
 * the search has to come first. The per-file results keep the order of the inputs.
 */
#include "tune_command.h"

#include <chrono>

#include "tool_error.h"
#include "velmora/vad.h"

namespace vtool {
namespace {

// The settings a new detector starts with at rate.
Setting default_setting(int rate) {
  const VadPtr vad(velmora_vad_new(rate));
  if (!vad) throw InputError("the detector does not support " + std::to_string(rate) + " Hz");
  return {velmora_vad_attenuation(vad.get()),
          static_cast<int>(velmora_vad_threshold(vad.get())), velmora_vad_hangover(vad.get())};
}

}  // namespace

TuneResult run_tune(const std::vector<TuneInput> &inputs, const TuneCommand &cmd,
                    std::optional<SettingsTable> *table_out) {
  TuneResult r;
  r.objective = cmd.objective;
  r.range = cmd.range;
  r.rules = cmd.rules;
  r.threads = cmd.threads;
  const auto t0 = std::chrono::steady_clock::now();
  SettingsTable table = search_settings(inputs, cmd.range, cmd.rules, cmd.threads);
  r.search_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // One more than the runners-up, because the best setting takes the first place: 10 runners-up
  // ask for 11.
  r.ranked = rank_settings(table, cmd.objective, cmd.runners_up + 1);
  for (const TuneInput &in : inputs) {
    TuneFile f;
    f.name = in.name;
    f.rate = in.rate;
    try {
      if (!r.ranked.empty()) f.best = score_setting(in, r.ranked[0].setting, cmd.rules);
      f.defaults = score_setting(in, default_setting(in.rate), cmd.rules);
    } catch (const std::exception &e) {
      throw InputError(in.name + ": " + e.what());
    }
    // Counted from the run with the defaults, which takes place even when the ranking is empty.
    r.audio_seconds += static_cast<double>(f.defaults.total_samples) / in.rate;
    r.files.push_back(f);
  }
  if (table_out != nullptr) table_out->emplace(std::move(table));
  return r;
}

}  // namespace vtool
