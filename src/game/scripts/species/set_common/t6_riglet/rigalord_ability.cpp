// rigalord: riglet grown fat on what it ate. At every battle start the meal
// stands again in each empty front slot, as copies that never cast on their
// own and that cast whenever rigalord does. The copies belong to the battle
// only; they are never written into the run's team.

#include "game/model/battle_access.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"
#include "game/records/glossary.h"
#include "game/scripts/abilities/ability_ops.h"
#include "game/scripts/species/set_common/t6_riglet/devour.h"
#include "game/scripts/species/species_common.h"

namespace kelvari {
namespace {

constexpr int FRONT_ROW_SLOTS = 3;

class RigalordAbility : public Ability {
 public:
  std::string get_description(const MonsterInstance& monster) override {
    const std::string eaten = devour::eaten_species_id(monster.blackboard);
    return species::describe(
        on_battle_start_text(), "monster.ability.rigalord",
        {{"kelvari", eaten.empty() ? species::term(Term::KELVARI) : species::species_name(eaten)}});
  }

  SynergyIndices get_synergy_team_indices(const MonsterInstance&, RunAccess& run_data, const std::string& my_zone,
                                          int my_slot_index) override {
    SynergyIndices out;
    if (my_zone != "team") return out;
    // Empty front slots, where a copy would stand, are marked hard, and occupied ones soft. With
    // rigalord in slot 0, a creature in slot 1 and slot 2 empty, the result is soft 1 and hard 2.
    for (int i = 0; i < FRONT_ROW_SLOTS && static_cast<size_t>(i) < run_data.team.size(); ++i) {
      if (i == my_slot_index) continue;
      (run_data.team[static_cast<size_t>(i)] ? out.soft : out.hard).push_back(i);
    }
    return out;
  }

  void on_battle_start(BattleAccess& sim, BattleUnit& unit) override {
    RunAccess* run = &sim.run_of(unit.team_id);
    if (!run || !unit.source_monster) return;
    const Dict& bb = unit.source_monster->blackboard;
    if (devour::eaten_species_id(bb).empty()) return;
    bool placed = false;
    for (int slot = 0; slot < FRONT_ROW_SLOTS; ++slot) {
      bool taken = false;
      // There is no check for death here, so a fallen unit that is still listed keeps its slot
      // taken.
      for (const BattleUnitRef& u : sim.units())
        if (u && u->team_id == unit.team_id && u->slot_index == slot) taken = true;
      if (taken) continue;
      // A new copy is built for each slot because ownership moves into the spawned unit.
      MonsterRef copy = devour::build_copy(bb);
      // Each slot reads the same blackboard, so a meal that cannot be built once is not tried
      // again.
      if (!copy) break;
      const BattleUnitRef spawned = sim.spawn_unit(unit.team_id, slot, std::move(copy), false);
      // This flag is also how on_cast recognises the copies, so both places must keep using the
      // same one.
      spawned->cooldown_locked = true;
      placed = true;
    }
    // Runs once after the loop, so the refresh sees the full front row, and is skipped when
    // nothing was added.
    if (placed) sim.refresh_battle_buffs();
  }

  void on_cast(BattleAccess& sim, BattleUnit& unit) override {
    // Selection goes by the flag and not by a list of spawned units, so another living ally with a
    // locked cooldown would be made to cast as well.
    for (BattleUnit* ally : get_targets(sim, unit, TargetDir::ALL_ALLIES))
      if (ally && !ally->is_dead() && ally->cooldown_locked) sim.schedule_forced_cast(*ally, 0.0);
  }

  // Builds the same copies from a team list without a battle, keyed by slot. The team itself is
  // left unchanged, and without a usable meal the result is empty.
  DevouredCopies build_devoured_copies(MonsterInstance& me, const MonsterList& team) override {
    DevouredCopies out;
    if (devour::eaten_species_id(me.blackboard).empty()) return out;
    for (int slot = 0; slot < FRONT_ROW_SLOTS && static_cast<size_t>(slot) < team.size(); ++slot) {
      if (team[static_cast<size_t>(slot)]) continue;
      if (MonsterRef copy = devour::build_copy(me.blackboard)) out[slot] = std::move(copy);
    }
    return out;
  }
};

}  // namespace

KELVARI_REGISTER_ABILITY(RigalordAbility, "rigalord_ability");

}  // namespace kelvari
