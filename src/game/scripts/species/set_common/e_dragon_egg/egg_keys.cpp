/*
 * Carries an egg from countdown to hatching through its blackboard entries. The countdown sets a
 * pending flag, the caller takes it, and then asks for the hatching.
 */
#include "game/scripts/species/set_common/e_dragon_egg/egg_keys.h"

#include "engine/core/dict.h"
#include "game/model/monster_catalog.h"
#include "game/model/monster_instance.h"
#include "game/scripts/species/species_common.h"

namespace kelvari::eggs {

std::string target_of(const MonsterInstance& egg) { return dict_str(egg.blackboard, TARGET_KEY); }

void count_down(MonsterInstance& egg) {
  if (species::add_to_counter(egg.blackboard, TURNS_KEY, -1) <= 0) egg.blackboard[std::string(PENDING_KEY)] = true;
}

bool take_pending(MonsterInstance& egg) {
  if (!dict_bool(egg.blackboard, PENDING_KEY, false)) return false;
  egg.blackboard.erase(std::string(PENDING_KEY));
  return true;
}

bool hatch(MonsterInstance& egg) {
  const MonsterCatalog* catalog = MonsterCatalog::current();
  const std::string target = target_of(egg);
  SpeciesRef species = catalog && !target.empty() ? catalog->get_species_by_id(target) : nullptr;
  if (!species) return false;
  // The entries go only after the species was found. After a failed hatching they stay, so the
  // next countdown, from 0 to -1, sets the flag again and the egg retries.
  egg.blackboard.erase(std::string(TURNS_KEY));
  egg.blackboard.erase(std::string(TARGET_KEY));
  egg.change_species(std::move(species));
  return true;
}

}  // namespace kelvari::eggs
