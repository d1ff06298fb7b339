// The balance dashboard's report core over a large version: 50,000 creature
// rows (20 rounds, 250 species, three levels, shiny or not, both modes and
// every bracket) and run logs of 250 species, 30 trainers, 90 trinkets and
// 20 events. One iteration applies a scope (rebuilding every scoped table)
// and redraws the nine tabs, as a scope change or a fetch does.

#include <benchmark/benchmark.h>

#include "dashboard/dashboard_model.h"
#include "engine/core/numbers.h"
#include "engine/core/random.h"

namespace {

using namespace kelvari;
using namespace kelvari::dashboard;

const char* const MODES[] = {"ranked", "casual"};

// Builds the raw answer in the shape that accept_raw() takes, one entry per dashboard source. The
// fixed seed makes the input the same in every run. Only the creature rows are random and scale
// with creature_rows; the other tables are written out by plain loops.
Dict large_raw(size_t creature_rows) {
  Pcg32 rng(7);
  // Returns 0 to n - 1, so n must not be zero.
  auto pick = [&](uint32_t n) { return static_cast<int64_t>(rng.next_u32() % n); };
  Dict monsters = Dict::array(), totals = Dict::array();
  for (size_t i = 0; i < creature_rows; ++i) {
    // Plays run from 5 to 204. The lower bound keeps the argument of the wins draw above zero, and
    // wins end at plays - 1 at most, so no win rate passes 100%.
    const int64_t plays = 5 + pick(200);
    monsters.push_back(Dict{{"mode", MODES[pick(2)]},
                            {"mmr_bucket", pick(7)},
                            {"round", 1 + pick(20)},
                            {"species_id", format("species_%03lld", static_cast<long long>(pick(250)))},
                            {"level", 1 + pick(3)},
                            {"is_shiny", pick(10) == 0},
                            {"plays", plays},
                            {"wins", pick(static_cast<uint32_t>(plays))}});
  }
  // One total for each of 20 rounds and 7 brackets, 140 rows, all ranked, although the creature
  // rows cover both modes.
  for (int round = 1; round <= 20; ++round)
    for (int bracket = 0; bracket < 7; ++bracket)
      totals.push_back(Dict{{"mode", "ranked"}, {"mmr_bucket", bracket}, {"round", round}, {"teams", 500}});
  Dict trainers = Dict::array(), trinket_rows = Dict::array(), run_rows = Dict::array(), event_rows = Dict::array(),
       options = Dict::array(), cohorts = Dict::array(), species = Dict::array(), run_totals = Dict::array();
  for (int bracket = 0; bracket < 7; ++bracket) {
    run_totals.push_back(Dict{{"mode", "ranked"}, {"mmr_bucket", bracket}, {"total", 3000}});
    for (int t = 0; t < 30; ++t)
      trainers.push_back(Dict{{"mode", "ranked"}, {"mmr_bucket", bracket}, {"trainer_id", format("trainer_%02d", t)},
                              {"runs", 100}, {"total_wins", 400 + t}, {"offered", 300}, {"picked", 100}, {"wins10", 10}});
    for (int t = 0; t < 90; ++t)
      trinket_rows.push_back(Dict{{"mode", "ranked"}, {"mmr_bucket", bracket}, {"trinket_id", format("trinket_%02d", t)},
                                  {"appearances", 200}, {"total_wins", 900}});
    for (int s = 0; s < 250; ++s)
      run_rows.push_back(Dict{{"mode", "ranked"}, {"mmr_bucket", bracket}, {"species_id", format("species_%03d", s)},
                              {"appearances", 200}, {"total_wins", 800}, {"wins10", 20}});
    for (int e = 0; e < 20; ++e) {
      event_rows.push_back(Dict{{"mode", "ranked"}, {"mmr_bucket", bracket}, {"event_id", format("event_%02d", e)},
                                {"appearances", 100}, {"total_wins", 400}, {"wins10", 8}});
      // Three choices of 30 picks make 90 of the event's 100 appearances.
      for (int o = 0; o < 3; ++o)
        options.push_back(Dict{{"mode", "ranked"}, {"mmr_bucket", bracket}, {"event_id", format("event_%02d", e)},
                               {"choice_index", o}, {"picks", 30}, {"total_wins", 120}, {"wins10", 3}});
    }
    for (int round = 1; round <= 20; ++round) {
      cohorts.push_back(Dict{{"mode", "ranked"}, {"mmr_bucket", bracket}, {"round", round}, {"teams", 400},
                             {"median_power", 100.0 + round}, {"avg_power", 105.0 + round}});
      // Every fifth species gives 50 rows per round and bracket, 7000 in all. Their median power
      // runs from 90 to 115, beside cohort medians of 101 to 120.
      for (int s = 0; s < 250; s += 5)
        species.push_back(Dict{{"mode", "ranked"}, {"mmr_bucket", bracket}, {"round", round},
                               {"species_id", format("species_%03d", s)}, {"boards", 40}, {"wins", 20},
                               {"median_power", 90.0 + s % 30}, {"avg_power", 95.0 + s % 30}});
    }
  }
  // The run totals per bracket serve both the trinket and the creature-run tables, so the same
  // list is placed in both.
  return Dict{{"monsters", Dict{{"monsters", monsters}, {"totals", totals}}},
              {"trainers", trainers},
              {"trinkets", Dict{{"totals", run_totals}, {"trinkets", trinket_rows}}},
              {"events", Dict{{"events", event_rows}, {"options", options}}},
              {"monster_runs", Dict{{"totals", run_totals}, {"monsters", run_rows}}},
              {"power", Dict{{"cohorts", cohorts}, {"species", species}}}};
}

// The ids must be spelled as in large_raw(), three digits with leading zeros, for rows and catalog
// to meet. Odd species belong to starter and even ones to harune; species_007 gets starter and 1 +
// 7 % 6 = 2.
TableCatalog bench_catalog() {
  TableCatalog c;
  c.set_list = {{"starter", 0, false}, {"harune", 1, false}};
  for (int s = 0; s < 250; ++s)
    c.species_table[format("species_%03d", s)] = SpeciesInfo{{s % 2 ? "starter" : "harune"}, "", 1 + s % 6};
  return c;
}

void BM_DashboardScopeAndNineTabs(benchmark::State& state) {
  const Dict raw = large_raw(static_cast<size_t>(state.range(0)));
  const TableCatalog catalog = bench_catalog();
  DashboardModel model(catalog);
  // The rows are handed over once, before the loop, so building and accepting them is not timed;
  // each pass works on data the model already has.
  model.accept_raw(raw);
  int scope = 0;
  for (auto _ : state) {
    // Alternate between the balance preset and "Everything", as a developer
    // switching the scope back and forth does.
    scope = scope == 0 ? 9 : 0;
    model.on_scope_changed(scope);
    // Reading the line count after the change gives the pass a result that the compiler cannot
    // discard.
    benchmark::DoNotOptimize(model.output(Tab::MONSTERS).lines.size());
  }
  // Describes the scope applied last: the first pass sets 9 and the second 0, so an odd number of
  // iterations ends on 9 and an even one on 0.
  state.counters["monster_lines"] = static_cast<double>(model.output(Tab::MONSTERS).lines.size());
}
// The argument reaches the benchmark as state.range(0) and sets the number of creature rows.
BENCHMARK(BM_DashboardScopeAndNineTabs)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
