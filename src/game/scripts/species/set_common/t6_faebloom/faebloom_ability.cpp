/*
 * Buffs the damage multiplier of adjacent allies in proportion to a count of mythical items kept
 * on the creature's blackboard. The update and the card text read the same counter under
 * MYTHICAL_COUNT_KEY and multiply it by the level's share, so the power shown matches the power
 * given. The count belongs to the creature, which is why merging needs a rule for it.
 */
#include "game/scripts/species/set_common/t6_faebloom/faebloom_ability.h"

#include <cmath>

#include "engine/core/translation.h"
#include "game/model/monster_instance.h"
#include "game/records/glossary.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

// "+10% Damage" in the colour of damage.
std::string damage_share_text(double fraction) {
  // Rounds rather than truncates, since 0.29 * 100 is slightly below 29 in doubles and would print
  // as 28.
  const long long whole = std::llround(fraction * 100.0);
  return Glossary::colored(Stat::color(Stat::DAMAGE),
                           "+" + std::to_string(whole) + "% " + tr(Stat::name_key(Stat::DAMAGE)));
}

}  // namespace

std::string FaebloomAbility::get_description(const MonsterInstance& monster) {
  const double fraction = amount_for_level(damage_per_level, monster.level);
  const Dict args = {{"mythical", species::rarity(MYTHICAL_TIER)},
                     {"item", species::term(Term::ITEM)},
                     {"items", species::term(Term::ITEMS)},
                     {"stat_mod", damage_share_text(fraction)}};
  const int64_t count = species::counter(monster.blackboard, MYTHICAL_COUNT_KEY, 0);
  // The first two parts state the effect per item; the last shows the current total, with a
  // negative count treated as zero.
  return species::describe("", "monster.ability.faebloom_1", args) + "\n" +
         species::describe(ongoing_text(), "monster.ability.faebloom_2", args) + " " +
         species::describe("", "ability.current_power",
                           {{"power", damage_share_text(fraction * static_cast<double>(std::max<int64_t>(0, count)))}});
}

MergeRules FaebloomAbility::get_merge_blackboard_rules() {
  // Copies holding 3 and 5 merge to 5, not 8, so items counted by both are not counted twice.
  return {{std::string(MYTHICAL_COUNT_KEY), MergeRule::KEEP_HIGHEST}};
}

void FaebloomAbility::on_ongoing_update(OngoingUnit& me, const OngoingUnits& all_units) {
  const MonsterInstance* creature = get_source_monster(me);
  if (!creature) return;
  const int64_t count = species::counter(creature->blackboard, MYTHICAL_COUNT_KEY, 0);
  if (count <= 0) return;
  // Three items at a share of 0.1 add 0.3 to each neighbour's multiplier.
  const double amount = amount_for_level(damage_per_level, me.get_level()) * static_cast<double>(count);
  // The source itself gets nothing, and allies elsewhere in the zone are left out by is_adjacent.
  for (OngoingUnit* ally : get_ongoing_zone_allies(me, all_units))
    if (ally && ally != &me && is_adjacent(me, *ally)) ally->add_ongoing_buff(this, Stat::DAMAGE_MULTIPLIER, amount);
}

KELVARI_REGISTER_ABILITY(FaebloomAbility, "faebloom_ability");

}  // namespace kelvari
