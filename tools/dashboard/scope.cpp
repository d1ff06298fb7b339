/*
 * Merges the server's raw aggregate rows into the tables of one scope. The entry point hands each
 * raw part to a helper, which drops the rows outside the preset and sums the rest by key into one
 * fresh set of tables. Counts add with saturation. Averages are first gathered as sums weighted by
 * their row's count, and are divided once after the last row, so a helper must not run twice on
 * the same tables.
 */
#include "dashboard/scope.h"

#include <limits>

#include "engine/core/numbers.h"
#include "engine/core/ranged_read.h"

namespace kelvari::dashboard {

// Counts the boundaries at or below `mmr`: 1850 reaches 1000, 1400 and 1800 and gives 3, while 999
// reaches none and gives 0.
int64_t bracket_of_mmr(int64_t mmr) {
  int64_t bracket = 0;
  for (int64_t boundary : RANKED_BRACKET_BOUNDARIES)
    if (mmr >= boundary) ++bracket;
  return bracket;
}

const std::vector<ScopePreset>& scope_presets() {
  // The order is part of the interface: BALANCE_SCOPE_INDEX and CASUAL_SCOPE_INDEX name entries 0
  // and 8 by position, so a new preset belongs at the end.
  static const std::vector<ScopePreset> presets = {
      {"Ranked 1800+ (balance)", "ranked", {3, 4, 5, 6}},
      {"Ranked 1800-2199", "ranked", {3}},
      {"Ranked 2200-2599", "ranked", {4}},
      {"Ranked 2600-2999", "ranked", {5}},
      {"Ranked 3000+", "ranked", {6}},
      {"Ranked 1400-1799", "ranked", {2}},
      {"Ranked 1000-1399", "ranked", {1}},
      {"Ranked, all MMR", "ranked", {}},
      {"Casual, all MMR", "casual", {}},
      {"Everything", "", {}},
  };
  return presets;
}

const ScopePreset& scope_preset(int index) {
  const auto& presets = scope_presets();
  if (index < 0 || static_cast<size_t>(index) >= presets.size()) return presets[BALANCE_SCOPE_INDEX];
  return presets[static_cast<size_t>(index)];
}

int64_t read_count(const Dict& row, std::string_view key) { return ranged_whole(dict_get(row, key), 0); }

double read_real(const Dict& row, std::string_view key) {
  constexpr double big = std::numeric_limits<double>::max();
  return ranged_real(dict_get(row, key), 0.0, -big, big);
}

bool row_in_scope(const Dict& row, const ScopePreset& scope) {
  // The first character tells whether a mode is set, so `mode` must point at a string and not be
  // null.
  if (*scope.mode && dict_str(row, "mode") != scope.mode) return false;
  if (scope.brackets.empty()) return true;
  // No preset lists bracket -1, so a row without a bracket counts just in the presets whose
  // bracket list is empty.
  const int64_t bracket = ranged_whole(dict_get(row, "mmr_bucket"), -1);
  for (int64_t b : scope.brackets)
    if (b == bracket) return true;
  return false;
}

size_t ScopedTables::monster_entry_count() const {
  size_t n = 0;
  for (const auto& [round, entries] : monsters) n += entries.size();
  return n;
}

int64_t ScopedTables::board_total() const {
  int64_t n = 0;
  for (const auto& [round, teams] : board_totals) n = saturating_add(n, teams);
  return n;
}

namespace {

// array_at returns a reference, so its fallback has to outlive the call.
const Dict EMPTY_ARRAY = Dict::array();

const Dict& array_at(const Dict& d, std::string_view key) {
  const Dict* found = dict_get(d, key);
  return found && found->is_array() ? *found : EMPTY_ARRAY;
}

bool has_array(const Dict& d, std::string_view key) {
  const Dict* found = dict_get(d, key);
  return found && found->is_array();
}

void add(int64_t& into, const Dict& row, std::string_view key) { into = saturating_add(into, read_count(row, key)); }

// Accepts either a bare array of rows or an object with "monsters" and "totals"; board totals can
// come from the object alone. Rows that differ only in mode or bracket fold into one entry per
// round, species, level and shininess.
void scope_monsters(const Dict& aggregate, const ScopePreset& scope, ScopedTables& out) {
  const Dict& rows = aggregate.is_array() ? aggregate : array_at(aggregate, "monsters");
  std::unordered_map<std::string, size_t> index;  // merge key -> place in its round's list
  for (const Dict& row : rows) {
    if (!row_in_scope(row, scope)) continue;
    std::string species = dict_str(row, "species_id");
    if (species.empty()) continue;
    const int64_t round = read_count(row, "round");
    const int64_t level = read_count(row, "level");
    const Dict* shiny_value = dict_get(row, "is_shiny");
    // The flag may arrive as a boolean or as a number; a missing one means not shiny.
    const bool shiny = shiny_value && (shiny_value->is_boolean() ? shiny_value->get<bool>()
                                                                 : ranged_whole(shiny_value, 0) != 0);
    // The separators keep neighbouring parts from running together. Round 3, species "owl", level
    // 2, not shiny joins "3", "owl" and "2n". The key must be built before `species` is moved into
    // the entry below.
    std::string key = std::to_string(round) + '\x1f' + species + '\x1f' + std::to_string(level) + (shiny ? "s" : "n");
    std::vector<MonsterEntry>& list = out.monsters[round];
    // The list's size before the push is the place the new entry will take. The round is part of
    // the key, so a stored place is used with the list of its own round.
    auto [hit, fresh] = index.try_emplace(std::move(key), list.size());
    if (fresh) list.push_back(MonsterEntry{std::move(species), level, shiny, 0, 0});
    MonsterEntry& entry = list[hit->second];
    add(entry.plays, row, "plays");
    add(entry.wins, row, "wins");
  }
  if (aggregate.is_object() && has_array(aggregate, "totals"))
    for (const Dict& row : array_at(aggregate, "totals"))
      if (row_in_scope(row, scope)) add(out.board_totals[read_count(row, "round")], row, "teams");
}

// Merges averages by weight: 10 teams at 100 and 30 teams at 200 give (1000 + 6000) / 40 = 175.
// The merged median is therefore a weighted mean of the rows' medians, not the median of the
// boards themselves.
void scope_power(const Dict& aggregate, const ScopePreset& scope, ScopedTables& out) {
  if (!aggregate.is_object()) return;
  for (const Dict& row : array_at(aggregate, "cohorts")) {
    if (!row_in_scope(row, scope)) continue;
    const int64_t teams = read_count(row, "teams");
    // Skipping empty rows before the cohort is created keeps its team count above zero for the
    // division below.
    if (teams <= 0) continue;
    PowerCohort& cohort = out.power_cohorts[read_count(row, "round")];
    cohort.teams = saturating_add(cohort.teams, teams);
    cohort.median += read_real(row, "median_power") * static_cast<double>(teams);
    cohort.mean += read_real(row, "avg_power") * static_cast<double>(teams);
  }
  // Until this loop `median` and `mean` hold weighted sums.
  for (auto& [round, cohort] : out.power_cohorts) {
    cohort.median /= static_cast<double>(cohort.teams);
    cohort.mean /= static_cast<double>(cohort.teams);
  }
  for (const Dict& row : array_at(aggregate, "species")) {
    if (!row_in_scope(row, scope)) continue;
    const std::string species = dict_str(row, "species_id");
    const int64_t boards = read_count(row, "boards");
    if (species.empty() || boards <= 0) continue;
    PowerSpecies& entry = out.power_species[read_count(row, "round")].at(species);
    entry.boards = saturating_add(entry.boards, boards);
    add(entry.wins, row, "wins");
    entry.median += read_real(row, "median_power") * static_cast<double>(boards);
    entry.mean += read_real(row, "avg_power") * static_cast<double>(boards);
  }
  // entries() is read-only, so the write goes through at(); the id is already present, so nothing
  // is inserted while the loop runs.
  for (auto& [round, table] : out.power_species)
    for (const auto& [id, entry] : table.entries()) {
      PowerSpecies& e = table.at(id);
      e.median /= static_cast<double>(entry.boards);
      e.mean /= static_cast<double>(entry.boards);
    }
}

void scope_trainers(const Dict& aggregate, const ScopePreset& scope, ScopedTables& out) {
  if (!aggregate.is_array()) return;
  for (const Dict& row : aggregate) {
    if (!row_in_scope(row, scope)) continue;
    const std::string id = dict_str(row, "trainer_id");
    if (id.empty()) continue;
    TrainerFigures& t = out.trainers.at(id);
    add(t.runs, row, "runs");
    add(t.total_wins, row, "total_wins");
    add(t.offered, row, "offered");
    add(t.picked, row, "picked");
    add(t.wins10, row, "wins10");
  }
}

// Needs both lists, because appearances mean nothing without the run total they are divided by.
// With `with_wins10` false the entries keep wins10 at 0.
void scope_run_level(const Dict& aggregate, const ScopePreset& scope, std::string_view list_key,
                     std::string_view id_key, bool with_wins10, RunTable& out) {
  if (!aggregate.is_object() || !has_array(aggregate, "totals") || !has_array(aggregate, list_key)) return;
  for (const Dict& row : array_at(aggregate, "totals"))
    if (row_in_scope(row, scope)) add(out.total_runs, row, "total");
  for (const Dict& row : array_at(aggregate, list_key)) {
    if (!row_in_scope(row, scope)) continue;
    const std::string id = dict_str(row, id_key);
    if (id.empty()) continue;
    RunFigures& f = out.entries.at(id);
    add(f.appearances, row, "appearances");
    add(f.total_wins, row, "total_wins");
    if (with_wins10) add(f.wins10, row, "wins10");
  }
}

void scope_events(const Dict& aggregate, const ScopePreset& scope, ScopedTables& out) {
  if (!aggregate.is_object() || !has_array(aggregate, "events") || !has_array(aggregate, "options")) return;
  for (const Dict& row : array_at(aggregate, "events")) {
    if (!row_in_scope(row, scope)) continue;
    const std::string id = dict_str(row, "event_id");
    if (id.empty()) continue;
    EventFigures& e = out.events.at(id);
    add(e.appearances, row, "appearances");
    add(e.total_wins, row, "total_wins");
    add(e.wins10, row, "wins10");
  }
  // Options attach to their event by id. One whose event had no row in scope creates that event
  // with zero appearances.
  for (const Dict& row : array_at(aggregate, "options")) {
    if (!row_in_scope(row, scope)) continue;
    const std::string id = dict_str(row, "event_id");
    if (id.empty()) continue;
    OptionFigures& o = out.events.at(id).options[read_count(row, "choice_index")];
    add(o.picks, row, "picks");
    add(o.total_wins, row, "total_wins");
    add(o.wins10, row, "wins10");
  }
}

// A missing part reads as a null value, static so that the returned reference stays valid.
const Dict& raw_part(const Dict& raw, std::string_view key) {
  static const Dict null_value;
  const Dict* found = dict_get(raw, key);
  return found ? *found : null_value;
}

}  // namespace

ScopedTables build_scoped_tables(const Dict& raw, const ScopePreset& scope) {
  ScopedTables out;
  scope_monsters(raw_part(raw, "monsters"), scope, out);
  scope_power(raw_part(raw, "power"), scope, out);
  scope_trainers(raw_part(raw, "trainers"), scope, out);
  scope_run_level(raw_part(raw, "trinkets"), scope, "trinkets", "trinket_id", false, out.trinkets);
  scope_run_level(raw_part(raw, "monster_runs"), scope, "monsters", "species_id", true, out.monster_runs);
  scope_events(raw_part(raw, "events"), scope, out);
  return out;
}

}  // namespace kelvari::dashboard
