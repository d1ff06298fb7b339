/*
 * Banks a growing HP bonus in the creature's blackboard and turns it into a share of the run's
 * health. Victories add to the counter, while cleanup and update track how many times the last
 * ongoing pass triggered the ability. The HP modifier then multiplies base plus bonus by that
 * trigger count.
 */
#include "game/scripts/species/set_harune/t1_bunchop/bunchop_ability.h"

#include "engine/core/numbers.h"
#include "game/model/monster_instance.h"
#include "game/records/glossary.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

std::string hp_amount(int64_t amount) { return Glossary::colored(Glossary::COLOR_HP, "+" + std::to_string(amount)); }

}  // namespace

std::string BunchopAbility::get_description(const MonsterInstance& monster) {
  const int64_t total = round_to_int(base_hp) + species::counter(monster.blackboard, BONUS_KEY);
  const int64_t gain = round_to_int(amount_for_level(hp_gain_per_level, monster.level));
  const std::string hp = species::term(Term::HP);
  return species::describe(ongoing_text(), "monster.ability.bunchop_ongoing",
                           {{"amount", hp_amount(total)}, {"hp", hp}}) +
         "\n" +
         species::describe(on_victory_text(), "monster.ability.bunchop_victory",
                           {{"amount", hp_amount(gain)}, {"hp", hp}});
}

void BunchopAbility::on_victory(MonsterInstance& me, RunAccess&) {
  // The gain is read at the creature's current level, so wins banked at a lower level keep their
  // smaller amounts.
  species::add_to_counter(me.blackboard, BONUS_KEY, round_to_int(amount_for_level(hp_gain_per_level, me.level)));
}

// Zeroing before the updates run keeps the count to a single pass; without it every pass would
// inflate the HP.
void BunchopAbility::on_ongoing_cleanup(OngoingUnit&, const OngoingUnits&) { _applied_triggers = 0; }

void BunchopAbility::on_ongoing_update(OngoingUnit&, const OngoingUnits&) { ++_applied_triggers; }

int BunchopAbility::on_get_player_hp_modifier(MonsterInstance& me) {
  // With base 50 and two wins worth 50 each, one trigger gives 150 and two triggers give 300.
  const int64_t per_pass = round_to_int(base_hp) + species::counter(me.blackboard, BONUS_KEY);
  const int64_t total = per_pass * _applied_triggers;
  // The run sums these into its health pool: keep each within an int.
  constexpr int64_t LIMIT = 1'000'000'000;
  return static_cast<int>(total > LIMIT ? LIMIT : (total < -LIMIT ? -LIMIT : total));
}

KELVARI_REGISTER_ABILITY(BunchopAbility, "bunchop_ability");

}  // namespace kelvari
