/*
 * Registers the test abilities under their script names and defines the level-up evolution.
 */
#include "monster_fixture.h"

namespace kelvari::testkit {

void TestEvolveAbility::on_level_up(MonsterInstance& monster) {
  // Counted before the checks, so calls that evolve nothing are included.
  ++calls;
  if (monster.level < 3 || !monster.data) return;
  // "x" looks up "x_evolved"; a null result leaves the species unchanged.
  if (auto next = MonsterCatalog::current()->get_species_by_id(monster.data->id + "_evolved"))
    monster.change_species(next);
}

KELVARI_REGISTER_ABILITY(LockedCastAbility, "test_locked");
KELVARI_REGISTER_ABILITY(UnlimitedLevelsAbility, "test_unlimited");
KELVARI_REGISTER_ABILITY(UncappedOnlyAbility, "test_uncapped");
KELVARI_REGISTER_ABILITY(MergeRulesAbility, "test_merge_rules");
KELVARI_REGISTER_ABILITY(TestEvolveAbility, "test_evolve");

}  // namespace kelvari::testkit
