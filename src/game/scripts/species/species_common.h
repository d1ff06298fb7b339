#pragma once
// What every species script shares, so that the scripts of all sets read the
// same way.
//
// Layout: one folder per set (set_starter, set_harune, set_common, null, dev)
// and inside it one folder per base species, named <tier>_<base species>
// (t1..t5 shop tiers, t6 mythicals, e event species). A folder holds
// <species>_ability.cpp for the plain form and <species>_shiny_ability.cpp for
// the shiny form; an evolution line lives in its base species' folder. Each
// script registers its class with KELVARI_REGISTER_ABILITY under the script
// name its record names ("<species>_ability", "<species>_shiny_ability") and
// quotes the record ids it names in code with KELVARI_QUOTE_ID (evolution
// targets need no quote: the content checker asks the evolving family).
//
// Which script a creature runs: the shiny record's when the creature is shiny
// and its species has shiny data, else the plain record's
// (MonsterInstance::current_ability_script); a record naming no script gives
// no ability at all.
//
// Per-level numbers are PerLevel tables (four entries, level 1 first, read at
// level - 1 of the creature or, in battle, of the unit); a number equal at all
// levels is a single field. Shiny values are written out in full in the shiny
// script, never computed at run time.
//
// Gains: permanent ones through MonsterInstance::add_permanent_buff, for one
// battle through BattleUnit::add_modifier, ongoing ones through
// add_ongoing_buff from on_ongoing_update. Counters, targets and flags live in
// the creature's blackboard (listed in get_merge_blackboard_rules), values of
// the player in the run's blackboard; never in fields of the ability object,
// which is rebuilt at every species change.
//
// Randomness: battle choices draw from the battle's generator, shop choices
// from a fresh run-seeded generator, each as a raw 32-bit value modulo the
// number of candidates.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "game/model/ability.h"
#include "game/model/stat.h"
#include "game/scripts/abilities/ability_families.h"

namespace kelvari {

class BattleAccess;
class BattleUnit;
class MonsterInstance;
class RunAccess;

namespace species {

// --- Description placeholders: the fillers of the shared placeholder names. ---

// {stat_mod}, {stat_mod1}, {stat_mod2}, {damage_stat_mod}: the formatted gain.
std::string stat_mod(const StatKey& stat, double amount);
std::string stat_mod(const StatKey& stat, const PerLevel& table, int level);
// {stat1}, {stat2}, {shield_stat}, {cd_stat}, {multicast}, {cooldown}.
std::string stat_name(const StatKey& stat);
// {type}, {type1}, {type2}: the coloured name of the type record ("" when none).
std::string type_name(std::string_view type_id);
// {knockout}, {charge}: the coloured keyword name.
std::string keyword_name(std::string_view keyword_id);
// `text` in the colour of the keyword record (plain when there is none).
std::string keyword_colored(std::string_view keyword_id, std::string_view text);
// {rarity}, {mythical}: the rarity text of a tier.
std::string rarity(int tier);
// {trinket}, {trinkets}, {item}, {berries}, {kelvari}: a glossary term (Term::...).
std::string term(int term_id);
// {monster_name}, {monster}, {evolution}: a species name in the Kelvari colour;
// the bare id when no record has it.
std::string species_name(std::string_view species_id);
// {direction}: the direction word of the four single directions.
std::string direction(TargetDir dir);
// {time}: a span of seconds with its unit ("2.5s").
std::string seconds(double amount);
// {pct}: the fraction times 100, cut to a whole number, and a percent sign.
std::string pct(double fraction);

// A description: the trigger header (one of Ability::on_..._text(), or ""),
// then the translation of `key` filled with `args`.
std::string describe(std::string_view header, std::string_view key, const Dict& args = Dict::object());
// The same for a text that shows a count: the plural form of `count` in the
// current language ("<key>.one", "<key>.other", ...), `args` filled as above.
std::string describe_count(std::string_view header, std::string_view key, int64_t count,
                           const Dict& args = Dict::object());
// Lines joined with a line break; empty lines are left out.
std::string join_lines(const std::vector<std::string>& lines);

// --- Battle. ---

// The units of `me`'s team other than `me` that are not knocked out and have
// the type ("all"-typed creatures count as every type).
std::vector<BattleUnit*> living_allies_of_type(BattleAccess& sim, const BattleUnit& me, std::string_view type_id);

// A random index below `count` from the battle's generator (0 when count is 0,
// drawing nothing).
size_t battle_draw(BattleAccess& sim, size_t count);
// A random index below `count` from a fresh run-seeded generator of the shop.
size_t shop_draw(RunAccess& run, size_t count);

template <class T>
T* pick_in_battle(BattleAccess& sim, const std::vector<T*>& candidates) {
  return candidates.empty() ? nullptr : candidates[battle_draw(sim, candidates.size())];
}

// --- Blackboards (the creature's or the run's). ---

// Counters that content keeps on a blackboard are saved with the run, so they
// are read within +-run_keys::MAX_COUNTER whatever the save holds.
int64_t counter(const Dict& blackboard, std::string_view key, int64_t fallback = 0);
// Adds `delta` to a whole-number entry and answers the new value, which stays
// within the same bounds.
int64_t add_to_counter(Dict& blackboard, std::string_view key, int64_t delta);

}  // namespace species
}  // namespace kelvari
