// riglet: after it has fought, it eats the creature to its right at the next
// shop and becomes rigalord. A run keeps one rigalord: while it owns one,
// riglet only waits.
//
// The meal is eaten after a short wait in which the player may still move,
// sell or merge either creature, or leave the run. So the wait remembers the
// run, riglet's slot and the neighbour it began with, and eats only when all
// three are as they were; otherwise the flag stays for the next shop.

#include <memory>

#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "game/model/battle_access.h"
#include "game/model/grid.h"
#include "game/model/monster_catalog.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/run/run_manager.h"
#include "game/scripts/species/set_common/t6_riglet/devour.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

bool owns_rigalord(const RunAccess& run) {
  for (const auto* list : {&run.team, &run.bench, &run.overflow})
    for (const MonsterRef& m : *list)
      if (m && m->data && m->data->id == devour::RIGALORD_ID) return true;
  return false;
}

const RunAccess* live_run() {
  const LiveRunSource* source = services().find<LiveRunSource>();
  return source ? source->live_run() : nullptr;
}

int team_index_of(const RunAccess& run, const MonsterInstance* m) {
  for (size_t i = 0; i < run.team.size(); ++i)
    if (run.team[i].get() == m) return static_cast<int>(i);
  return -1;
}

void finish_devour(const RunGuard& guard, const std::weak_ptr<MonsterInstance>& eater_ref,
                   const std::weak_ptr<MonsterInstance>& meal_ref, int eater_slot, int meal_slot) {
  RunAccess* run = guard.get();
  const MonsterRef eater = eater_ref.lock();
  const MonsterRef meal = meal_ref.lock();
  if (!run || !eater || !meal) return;
  const auto slot_holds = [&](int slot, const MonsterRef& m) {
    return slot >= 0 && static_cast<size_t>(slot) < run->team.size() && run->team[static_cast<size_t>(slot)] == m;
  };
  if (!slot_holds(eater_slot, eater) || !slot_holds(meal_slot, meal)) return;
  if (!eater->data || eater->data->id != devour::RIGLET_ID) return;
  if (!dict_bool(eater->blackboard, devour::PENDING_KEY, false)) return;
  if (owns_rigalord(*run)) {
    eater->blackboard.erase(std::string(devour::PENDING_KEY));
    return;
  }
  const MonsterCatalog* catalog = MonsterCatalog::current();
  SpeciesRef rigalord = catalog ? catalog->get_species_by_id(devour::RIGALORD_ID) : nullptr;
  if (!rigalord) return;

  eater->blackboard.erase(std::string(devour::PENDING_KEY));
  devour::record_meal(*eater, *meal);
  run->team[static_cast<size_t>(meal_slot)] = nullptr;
  eater->change_species(std::move(rigalord));
  // The meal's slot is free now: a creature waiting in the overflow takes it.
  if (RunManager* rm = RunManager::find(); rm && rm->data().get() == run) rm->_resolve_overflow();
}

class RigletAbility : public Ability {
 public:
  static constexpr double DEVOUR_DELAY = 0.3;
  std::string evolution_target_id{devour::RIGALORD_ID};
  TargetDir target_dir = TargetDir::RIGHT;

  std::string get_description(const MonsterInstance& monster) override {
    const std::string evolution = species::species_name(evolution_target_id);
    const RunAccess* run = describing_run(monster);
    if (run && owns_rigalord(*run))
      return species::describe("", "monster.ability.evolve_restrict", {{"evolution", evolution}});
    return species::describe("", "monster.ability.riglet",
                             {{"evolution", evolution}, {"direction", species::direction(target_dir)}});
  }
  std::string get_referenced_species_id(const MonsterInstance&) override { return evolution_target_id; }
  TargetDir get_target_direction() override {
    const RunAccess* live = live_run();
    return live && owns_rigalord(*live) ? TargetDir::NONE : target_dir;
  }
  SynergyIndices get_synergy_team_indices(const MonsterInstance&, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override {
    SynergyIndices out;
    if (owns_rigalord(run_data) || my_zone != "team") return out;
    const int right = utils::get_index_right(my_slot_index);
    if (right >= 0 && static_cast<size_t>(right) < run_data.team.size() && run_data.team[static_cast<size_t>(right)])
      out.hard.push_back(right);
    return out;
  }

  void on_battle_initialized(BattleAccess& sim, BattleUnit& unit) override {
    _sim_ref = sim.weak_from_this();
    _my_team_id = unit.team_id;
    if (!unit.source_monster) return;
    if (!unit.source_monster->blackboard.is_object()) unit.source_monster->blackboard = Dict::object();
    unit.source_monster->blackboard[std::string(devour::PENDING_KEY)] = true;
  }

  void on_shop_ready(MonsterInstance& me, RunAccess& run_data) override {
    if (!dict_bool(me.blackboard, devour::PENDING_KEY, false)) return;
    if (owns_rigalord(run_data)) {
      me.blackboard.erase(std::string(devour::PENDING_KEY));
      return;
    }
    const int slot = team_index_of(run_data, &me);
    if (slot < 0) return;
    const int right = utils::get_index_right(slot);
    if (right < 0 || static_cast<size_t>(right) >= run_data.team.size()) return;
    const MonsterRef meal = run_data.team[static_cast<size_t>(right)];
    if (!meal) return;

    me.devour_triggered.emit({meal->get_sprite_texture()}, Vec2{1.0, 0.0});
    Scheduler::main().add_timer(
        DEVOUR_DELAY, {},
        [guard = RunGuard(run_data), eater = me.weak_from_this(), meal_ref = std::weak_ptr<MonsterInstance>(meal), slot,
         right] { finish_devour(guard, eater, meal_ref, slot, right); });
  }

 private:
  // The run that describes this riglet: the live run when it holds the
  // creature, else the run of its side in the battle it was last part of while
  // that battle exists, else the live run. Only a weak handle to the battle is
  // kept, so a finished battle is never reached through it.
  const RunAccess* describing_run(const MonsterInstance& me) const {
    const RunAccess* live = live_run();
    if (live && live->owns_monster(&me)) return live;
    if (const std::shared_ptr<BattleAccess> sim = _sim_ref.lock(); sim && _my_team_id >= 0)
      return &sim->run_of(_my_team_id);
    return live;
  }

  std::weak_ptr<BattleAccess> _sim_ref;
  int _my_team_id = -1;
};

}  // namespace

KELVARI_REGISTER_ABILITY(RigletAbility, "riglet_ability");

}  // namespace kelvari
