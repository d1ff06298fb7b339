/*
 * Shared helpers that let an ability find the run it should talk about and evolve its creature at
 * most once per run. describing_run tries the live run first and then the battle held by
 * RememberedBattle, which checks on each access that the battle is still usable. evolve_in_battle
 * builds on evolve_unless_held and adds the battle registration, and the text helpers use the same
 * run_holds_species test, so descriptions agree with what evolution will do.
 */
#include "game/scripts/species/set_harune/harune_kit.h"

#include <functional>

#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "game/model/battle_access.h"
#include "game/model/monster_catalog.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/species_common.h"
#include "game/scripts/species/species_highlights.h"

namespace kelvari::harune {

void RememberedBattle::remember(BattleAccess& sim, const BattleUnit& unit) {
  _sim = sim.weak_from_this();
  _team_id = unit.team_id;
}

void RememberedBattle::forget() {
  _sim.reset();
  _team_id = -1;
}

std::shared_ptr<BattleAccess> RememberedBattle::battle() {
  if (_team_id < 0 || _team_id > 1) return nullptr;
  std::shared_ptr<BattleAccess> sim = _sim.lock();
  // A battle that is not set up yet is forgotten too, so asking too early means remember() has to
  // be called again. After that seen() is false.
  if (!sim || !sim->is_set_up() || sim->is_over()) {
    forget();
    return nullptr;
  }
  return sim;
}

RunAccess* RememberedBattle::side_run() {
  // The returned pointer holds no ownership of the battle, so it must not be kept beyond the
  // battle's life.
  const std::shared_ptr<BattleAccess> sim = battle();
  return sim ? &sim->run_of(_team_id) : nullptr;
}

RunAccess* live_run() {
  const LiveRunSource* source = services().find<LiveRunSource>();
  return source ? const_cast<RunAccess*>(source->live_run()) : nullptr;
}

RunAccess* describing_run(const MonsterInstance& monster, RememberedBattle* battle) {
  RunAccess* live = live_run();
  if (live && live->owns_monster(&monster)) return live;
  if (battle) {
    // side_run returns nullptr once the battle is over, and the live run then serves as the
    // fallback.
    if (RunAccess* side = battle->side_run()) return side;
  }
  return live;
}

bool run_holds_species(const RunAccess& run, std::string_view species_id) {
  for (const auto* list : {&run.team, &run.bench, &run.overflow})
    for (const MonsterRef& m : *list)
      if (m && m->data && m->data->id == species_id) return true;
  return false;
}

bool evolve_unless_held(MonsterInstance& monster, const RunAccess& run, std::string_view target_id) {
  if (run_holds_species(run, target_id)) return false;
  const MonsterCatalog* catalog = MonsterCatalog::current();
  const SpeciesRef target = catalog ? catalog->get_species_by_id(target_id) : nullptr;
  if (!target || !monster.data || monster.data->id == target_id) return false;
  monster.change_species(target);
  // Success is judged by the species actually in place, so a change that did not take effect
  // reports false.
  return monster.data == target;
}

bool evolve_in_battle(BattleAccess& sim, BattleUnit& unit, std::string_view target_id) {
  if (unit.is_dead() || unit.team_id < 0 || unit.team_id > 1 || !unit.source_monster) return false;
  MonsterInstance& monster = *unit.source_monster;
  // The old id must be copied before evolving, because the change replaces monster.data and the
  // registration below needs the former species.
  const std::string previous = monster.data ? monster.data->id : std::string();
  if (!evolve_unless_held(monster, sim.run_of(unit.team_id), target_id)) return false;
  register_battle_transform(sim, unit, previous);
  return true;
}

std::string counter_evolution_text(const RunAccess* run, std::string_view target_id, std::string_view key, Dict args,
                                   int remaining) {
  const std::string evolution = species::species_name(target_id);
  if (run && run_holds_species(*run, target_id))
    return species::describe("", "monster.ability.evolve_restrict", {{"evolution", evolution}});
  args["evolution"] = evolution;
  // A counter that has run past its goal shows as 0 left: remaining -2 is passed on as 0.
  return species::describe("", key, args) + get_progress_track_text(remaining < 0 ? 0 : remaining);
}

std::string restriction_line(std::string_view species_id) {
  return "\n" + tr("monster.ability.target_restrict", {{"monster", species::species_name(species_id)}});
}

std::string current_power(int count, const std::string& power_text) {
  if (count <= 0) return "";
  return " " + tr("ability.current_power", {{"power", power_text}});
}

SynergyIndices highlights(const MonsterInstance& me, const RunAccess& run, std::string_view zone, int slot,
                          TargetDir reach, const std::function<bool(const MonsterInstance&)>& test) {
  return species::synergy_matching(me, run, zone, slot, reach, test);
}

}  // namespace kelvari::harune
