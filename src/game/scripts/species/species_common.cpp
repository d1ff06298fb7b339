/*
 * Supplies the text fragments, random draws and saved counters that ability scripts build on. A
 * script fills a Dict with the fragments, describe translates the key with them behind a trigger
 * header, and join_lines stacks the results. Names and colours looked up here in the current
 * catalog fall back to plain text or the bare id when there is no catalog or record. Counters are
 * bounded both when read and when written.
 */
#include "game/scripts/species/species_common.h"

#include <algorithm>
#include <cmath>

#include "engine/core/numbers.h"
#include "engine/core/ranged_read.h"
#include "engine/core/translation.h"
#include "game/model/battle_access.h"
#include "game/model/monster_catalog.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/run/run_keys.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/abilities/family_text.h"

namespace kelvari::species {

std::string stat_mod(const StatKey& stat, double amount) { return Stat::get_formatted_stat_mod_text(stat, amount); }

std::string stat_mod(const StatKey& stat, const PerLevel& table, int level) {
  return family_text::stat_mod(stat, table, level);
}

std::string stat_name(const StatKey& stat) { return Stat::get_colored_stat_name(stat); }

std::string type_name(std::string_view type_id) { return family_text::type_name(type_id); }

std::string keyword_name(std::string_view keyword_id) { return family_text::keyword_name(keyword_id); }

std::string keyword_colored(std::string_view keyword_id, std::string_view text) {
  const MonsterCatalog* catalog = MonsterCatalog::current();
  // Both the catalog and the record may be absent; the text is then returned uncoloured, so a
  // description can still be built.
  const KeywordRef keyword = catalog ? catalog->get_keyword_by_id(keyword_id) : nullptr;
  return keyword ? Glossary::colored(keyword->hex_color(), text) : std::string(text);
}

std::string rarity(int tier) { return Glossary::get_rarity_text(tier); }

std::string term(int term_id) { return Glossary::get_term(term_id); }

std::string species_name(std::string_view species_id) {
  const MonsterCatalog* catalog = MonsterCatalog::current();
  const SpeciesRef record = catalog ? catalog->get_species_by_id(species_id) : nullptr;
  return Glossary::colored(Glossary::COLOR_KELVARI, record ? record->name() : std::string(species_id));
}

std::string direction(TargetDir dir) { return get_direction_text(dir); }

std::string seconds(double amount) { return tr("ability.seconds", Dict{{"seconds", format_real_short(amount)}}); }

std::string pct(double fraction) {
  // Cut, not rounded; the small nudge keeps 0.29 * 100 = 28.999... at 29.
  return std::to_string(static_cast<long long>(std::floor(fraction * 100.0 + 1e-9))) + "%";
}

std::string describe(std::string_view header, std::string_view key, const Dict& args) {
  return std::string(header) + tr(key, args);
}

std::string describe_count(std::string_view header, std::string_view key, int64_t count, const Dict& args) {
  return std::string(header) + tr_count(key, count, args);
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    // The break goes in only once something has been written, so "a", "", "b" gives two lines with
    // no blank one between or at the ends.
    if (!out.empty()) out += "\n";
    out += line;
  }
  return out;
}

// The result keeps the order of sim.units(), so a draw by index depends on that order. The
// pointers are plain ones taken from the battle's references and do not keep a unit alive.
std::vector<BattleUnit*> living_allies_of_type(BattleAccess& sim, const BattleUnit& me, std::string_view type_id) {
  std::vector<BattleUnit*> out;
  for (const BattleUnitRef& u : sim.units())
    if (u.get() != &me && u->team_id == me.team_id && !u->is_dead() && u->has_type(type_id)) out.push_back(u.get());
  return out;
}

size_t battle_draw(BattleAccess& sim, size_t count) {
  // Returning early avoids a modulo by zero and leaves the battle's generator where it was.
  // Callers must still check for an empty list, since 0 is not a valid index into one.
  if (count == 0) return 0;
  return static_cast<size_t>(sim.random().next_u32() % static_cast<uint32_t>(count));
}

size_t shop_draw(RunAccess& run, size_t count) {
  if (count == 0) return 0;
  // Each call asks the run for a new generator and takes one value from it, while battle_draw
  // advances the one generator its battle shares.
  Pcg32 rng = run.next_run_rng();
  return static_cast<size_t>(rng.next_u32() % static_cast<uint32_t>(count));
}

int64_t counter(const Dict& blackboard, std::string_view key, int64_t fallback) {
  return dict_ranged_whole(blackboard, key, fallback, -run_keys::MAX_COUNTER, run_keys::MAX_COUNTER);
}

int64_t add_to_counter(Dict& blackboard, std::string_view key, int64_t delta) {
  // Anything that is not an object is replaced by an empty one, so its former content is lost and
  // the count starts from 0.
  if (!blackboard.is_object()) blackboard = Dict::object();
  // The delta is bounded before the sum, so a huge one never enters the addition at full size.
  // Twice the bound still spans the whole range: from -MAX_COUNTER, a delta of 2 * MAX_COUNTER
  // reaches +MAX_COUNTER.
  const int64_t clamped_delta = std::clamp(delta, -2 * run_keys::MAX_COUNTER, 2 * run_keys::MAX_COUNTER);
  const int64_t value =
      std::clamp(counter(blackboard, key, 0) + clamped_delta, -run_keys::MAX_COUNTER, run_keys::MAX_COUNTER);
  blackboard[std::string(key)] = value;
  return value;
}

}  // namespace kelvari::species
