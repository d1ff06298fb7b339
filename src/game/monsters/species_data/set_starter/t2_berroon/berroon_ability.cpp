/*
 * Berries earned at battle start become charges at a later round start, by way of two counters on
 * the run's blackboard. The battle start only adds to the pending counter, and the round start
 * moves its whole sum into the charges.
 */
#include "game/monsters/species_data/set_starter/t2_berroon/berroon_ability.h"

#include "engine/core/numbers.h"
#include "game/battle/battle_simulation.h"
#include "game/monsters/abilities/family_text.h"
#include "game/monsters/glossary.h"
#include "game/run/run_data.h"

namespace kelvari {

namespace {

int blackboard_count(const RunData& run, std::string_view key) { return dict_int32(run.blackboard, key, 0); }

}  // namespace

std::string BerroonAbility::get_description(const MonsterInstance& monster) {
  const auto count = static_cast<long long>(amount_for_level(BERRY_COUNT_PER_LEVEL, monster.level));
  return on_battle_start_text() +
         family_text::text("monster.ability.shop_berries",
                           {{"count", Glossary::colored(Glossary::COLOR_ITEM, std::to_string(count))},
                            {"berries", Glossary::get_term(Term::BERRIES)}});
}

int BerroonAbility::get_counter_value(const MonsterInstance&, RunData* run_data) {
  if (!run_data) return 0;
  // Both counters are added so that the shown value doesn't jump at the handover: 1 charge and 3
  // pending show 4, and so do 4 and 0.
  return blackboard_count(*run_data, CHARGES_KEY) + blackboard_count(*run_data, PENDING_KEY);
}

void BerroonAbility::on_battle_start(BattleSimulation& sim, BattleUnit& unit) {
  RunData* run = (unit.team_id == 0 ? sim._p1_run_data : sim._p2_run_data).get();
  if (!run) return;
  const int berries = trunc_to_int32(amount_for_level(BERRY_COUNT_PER_LEVEL, unit.level()));
  // Adds instead of setting, so several berroons on a team pile up: 2 and 3 berries leave 5
  // pending.
  run->blackboard[std::string(PENDING_KEY)] = blackboard_count(*run, PENDING_KEY) + berries;
}

void BerroonAbility::on_round_start(MonsterInstance&, RunData& run_data) {
  // The first berroon told hands over every pending berry; the others find none.
  const int pending = blackboard_count(run_data, PENDING_KEY);
  if (pending <= 0) return;
  run_data.blackboard[std::string(CHARGES_KEY)] =
      blackboard_count(run_data, CHARGES_KEY) + pending;
  // Without the erase, the next berroon would hand over the same berries again.
  run_data.blackboard.erase(std::string(PENDING_KEY));
}

KELVARI_REGISTER_ABILITY(BerroonAbility, "berroon_ability");

}  // namespace kelvari
