// The two evolving families: at a level, and on victory.

#include "engine/core/log.h"
#include "game/model/monster_catalog.h"
#include "game/model/monster_instance.h"
#include "game/scripts/abilities/ability_families.h"
#include "game/scripts/abilities/family_text.h"

namespace kelvari {

namespace {

constexpr std::string_view COMPONENT = "Ability";
constexpr std::string_view MISSING_TARGET =
    "Evolution Target ID not defined! Override _get_evolution_target_id in child script.";

// Changes the creature into the species; false (and no change) when no
// species has that id. The calling ability may be destroyed by the change.
bool change_into(MonsterInstance& monster, const std::string& species_id) {
  if (species_id.empty()) return false;
  const MonsterCatalog* catalog = MonsterCatalog::current();
  SpeciesRef target = catalog ? catalog->get_species_by_id(species_id) : nullptr;
  if (!target) return false;
  monster.change_species(std::move(target));
  return true;
}

}  // namespace

// --- EvolveAbilityBase. ---

std::string EvolveAbilityBase::get_description(const MonsterInstance& monster) {
  if (monster.level >= EVOLVE_LEVEL) return "";
  return family_text::text("monster.ability.level_evolve", {{"level", EVOLVE_LEVEL}});
}

std::string EvolveAbilityBase::get_referenced_species_id(const MonsterInstance&) { return _get_evolution_target_id(); }

void EvolveAbilityBase::on_level_up(MonsterInstance& monster) {
  if (monster.level < EVOLVE_LEVEL) return;
  // The species change replaces this ability object; keep it alive until we return.
  const std::shared_ptr<Ability> keep = weak_from_this().lock();
  change_into(monster, _get_evolution_target_id());
}

std::string EvolveAbilityBase::_get_evolution_target_id() const {
  log_error(COMPONENT, std::string(MISSING_TARGET));
  return "";
}

// --- VictoryEvolveAbility. ---

std::string VictoryEvolveAbility::get_description(const MonsterInstance&) {
  return on_victory_text() + family_text::text("monster.ability.evolve");
}

std::string VictoryEvolveAbility::get_referenced_species_id(const MonsterInstance&) {
  return _get_evolution_target_id();
}

void VictoryEvolveAbility::on_victory(MonsterInstance& me, RunAccess&) {
  const std::shared_ptr<Ability> keep = weak_from_this().lock();
  change_into(me, _get_evolution_target_id());
}

std::string VictoryEvolveAbility::_get_evolution_target_id() const {
  log_error(COMPONENT, std::string(MISSING_TARGET));
  return "";
}

KELVARI_REGISTER_ABILITY(EvolveAbilityBase, "evolve_ability_base");
KELVARI_REGISTER_ABILITY(VictoryEvolveAbility, "victory_evolve_ability");

}  // namespace kelvari
