/*
 * Berries pass through two counters on the run's blackboard: a battle start adds to the pending
 * one, and a round start moves the whole pending sum into the charges. Both counters belong to the
 * run and not to one creature, so several berroons on a team feed the same total.
 */
#include "game/scripts/species/set_starter/t2_berroon/berroon_ability.h"

#include "engine/core/numbers.h"
#include "engine/core/translation.h"
#include "game/model/battle_access.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {

std::string BerroonAbility::get_description(const MonsterInstance& monster) {
  const auto count = static_cast<long long>(amount_for_level(BERRY_COUNT_PER_LEVEL, monster.level));
  return on_battle_start_text() + tr_count("monster.ability.shop_berries", count,
                                           {{"count", Glossary::colored(Glossary::COLOR_ITEM, std::to_string(count))},
                                            {"berry", species::term(Term::BERRY)},
                                            {"berries", species::term(Term::BERRIES)}});
}

// Adding both counters lets a berry show as soon as it is earned: 2 charges and 3 pending read as
// 5, and still as 5 after the hand-over. Without a run the answer is 0.
int BerroonAbility::get_counter_value(const MonsterInstance&, RunAccess* run_data) {
  if (!run_data) return 0;
  return static_cast<int>(species::counter(run_data->blackboard, CHARGES_KEY) +
                          species::counter(run_data->blackboard, PENDING_KEY));
}

void BerroonAbility::on_battle_start(BattleAccess& sim, BattleUnit& unit) {
  RunAccess* run = &sim.run_of(unit.team_id);
  if (!run) return;
  // Adding instead of setting lets berroons stack: one at level 1 and one at level 4 leave 1 + 6 =
  // 7 pending.
  species::add_to_counter(run->blackboard, PENDING_KEY,
                          trunc_to_int(amount_for_level(BERRY_COUNT_PER_LEVEL, unit.level())));
}

void BerroonAbility::on_round_start(MonsterInstance&, RunAccess& run_data) {
  // The first berroon told hands over every pending berry; the others find none.
  const int64_t pending = species::counter(run_data.blackboard, PENDING_KEY);
  if (pending <= 0) return;
  species::add_to_counter(run_data.blackboard, CHARGES_KEY, pending);
  run_data.blackboard.erase(std::string(PENDING_KEY));
}

KELVARI_REGISTER_ABILITY(BerroonAbility, "berroon_ability");

}  // namespace kelvari
