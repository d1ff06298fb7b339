/*
 * Gives ability scripts their common groundwork: finding targets and neighbours, working out which
 * slots the shop highlights, and carrying out level-ups, transforms and victory effects in the
 * middle of a battle. Battle changes are made to the unit's source monster, and the unit is then
 * pointed at that monster's current ability again. What a battle must later undo is noted in the
 * monster's blackboard, where the first note wins. A relayed victory sets a flag on the ability
 * that grant_victory_trinket reads, so both must run within the same hook call.
 */
#include "game/scripts/abilities/ability_ops.h"

#include <algorithm>
#include <memory>

#include "engine/core/services.h"
#include "engine/core/translation.h"
#include "game/model/battle_access.h"
#include "game/model/grid.h"
#include "game/model/monster_instance.h"
#include "game/model/run_access.h"

namespace kelvari {

// --- Targeting and adjacency. ---

bool has_global_targeting(const OngoingUnit& unit) {
  // Built once: the key's text is too long to live inside the string, so a
  // key built per call (several times per unit per ongoing pass) would be a
  // heap allocation each time.
  static const StatKey key(Stat::GLOBAL_TARGETING);
  return unit.get_stat(key) > 0.0;
}

// Only the four single-step directions name one slot; every other direction gives NO_SLOT, which
// callers must test before using the result as an index.
int neighbour_index(int slot, TargetDir dir) {
  switch (dir) {
    case TargetDir::LEFT:
      return utils::get_index_left(slot);
    case TargetDir::RIGHT:
      return utils::get_index_right(slot);
    case TargetDir::ABOVE:
      return utils::get_index_above(slot);
    case TargetDir::BELOW:
      return utils::get_index_below(slot);
    default:
      return utils::NO_SLOT;
  }
}

// The result holds plain pointers in the order of sim.units(), and is empty when nothing matches.
// Nothing here looks at whether a unit is still up, so a caller that cares checks that itself.
BattleTargets get_targets(BattleAccess& sim, BattleUnit& me, TargetDir dir) {
  // Global targeting widens "adjacent" to the whole team before the switch; single directions such
  // as LEFT keep their one slot. The unit itself stays excluded either way.
  if (dir == TargetDir::ALL_ADJACENT && has_global_targeting(me)) dir = TargetDir::ALL_ALLIES;
  BattleTargets out;
  const auto& units = sim.units();
  auto collect = [&](auto&& keep) {
    for (const BattleUnitRef& u : units)
      if (keep(*u)) out.push_back(u.get());
  };
  switch (dir) {
    case TargetDir::NONE:
      break;
    case TargetDir::SELF:
      out.push_back(&me);
      break;
    case TargetDir::LEFT:
    case TargetDir::RIGHT:
    case TargetDir::ABOVE:
    case TargetDir::BELOW: {
      const int index = neighbour_index(me.slot_index, dir);
      if (index == utils::NO_SLOT) break;
      for (const BattleUnitRef& u : units)
        if (u->team_id == me.team_id && u->slot_index == index) {
          out.push_back(u.get());
          break;
        }
      break;
    }
    // The mirror is the unit of another team with the same slot index, not a reflected position.
    case TargetDir::MIRROR:
      for (const BattleUnitRef& u : units)
        if (u->team_id != me.team_id && u->slot_index == me.slot_index) {
          out.push_back(u.get());
          break;
        }
      break;
    case TargetDir::ALL_ADJACENT:
      collect([&](const BattleUnit& u) {
        return &u != &me && u.team_id == me.team_id && utils::is_adjacent(me.slot_index, u.slot_index);
      });
      break;
    case TargetDir::ALL_ALLIES:
      collect([&](const BattleUnit& u) { return &u != &me && u.team_id == me.team_id; });
      break;
    case TargetDir::ALL_ENEMIES:
      collect([&](const BattleUnit& u) { return u.team_id != me.team_id; });
      break;
    case TargetDir::ALL_MONSTERS:
      collect([](const BattleUnit&) { return true; });
      break;
  }
  return out;
}

// One-sided: only the stat of `me` widens the reach, so swapping the arguments can change the
// answer.
bool is_adjacent(const OngoingUnit& me, const OngoingUnit& target) {
  if (has_global_targeting(me)) return true;
  return utils::is_adjacent(me.get_slot_index(), target.get_slot_index());
}

std::vector<int> direction_indices(int slot, TargetDir dir) { return utils::get_indexes_in_direction(slot, dir); }

// Divides by both multiplier factors and multiplies by the larger one, which leaves a division by
// the smaller. With 0.5 on the source and 1.0 on the receiver, 10 becomes 10 * 2 / (1.5 * 2),
// about 6.67; with 0 on one side and 1.0 on the other it stays 10. The 0.01 floors keep the
// divisor above zero when a multiplier is -1 or lower. Text stats and stats without an output
// multiplier come back unchanged.
double absorbed_amount(const OngoingUnit& receiver, const OngoingUnit* source, const StatKey& stat_type,
                       double shown_amount) {
  if (stat_type.is_text()) return shown_amount;
  const int multiplier = Stat::output_multiplier_of(stat_type);
  if (multiplier < 0) return shown_amount;
  const double s = source ? source->get_stat(multiplier) : 0.0;
  const double r = receiver.get_stat(multiplier);
  return shown_amount * (1.0 + std::max(s, r)) / (std::max(0.01, 1.0 + s) * std::max(0.01, 1.0 + r));
}

MonsterInstance* get_source_monster(OngoingUnit& me) { return me.get_monster(); }

// The two cases return different shapes. In battle the list holds the units of the team, `me`
// included when it is in all_units, without nulls. Outside battle it has exactly TEAM_SIZE entries
// where the position is the team slot and an empty slot is null, so callers must check entries.
ZoneAllies get_ongoing_zone_allies(OngoingUnit& me, const OngoingUnits& all_units) {
  ZoneAllies out;
  if (dynamic_cast<BattleUnit*>(&me)) {
    for (OngoingUnit* u : all_units)
      if (u && u->get_team_id() == me.get_team_id()) out.push_back(u);
    return out;
  }
  const LiveRunSource* source = services().find<LiveRunSource>();
  const RunAccess* live = source ? source->live_run() : nullptr;
  if (!live) return out;
  MonsterInstance* self = me.get_monster();
  const bool on_team =
      std::any_of(live->team.begin(), live->team.end(), [&](const MonsterRef& m) { return m && m.get() == self; });
  // A creature that is not on the live team, for example one on the bench, gets an empty list
  // rather than the team's.
  if (!on_team) return out;
  for (int i = 0; i < RunAccess::TEAM_SIZE; ++i) {
    const size_t at = static_cast<size_t>(i);
    out.push_back(at < live->team.size() ? live->team[at].get() : nullptr);
  }
  return out;
}

// --- Shop highlights. ---

namespace {

// The run's team followed by its bench, as the highlight indices count them.
std::vector<MonsterInstance*> team_then_bench(const RunAccess& run) {
  // Fixed size with nulls for empty slots, so a bench creature's index is always TEAM_SIZE plus
  // its bench slot, even when the team is not full.
  std::vector<MonsterInstance*> out(RunAccess::TEAM_SIZE + RunAccess::BENCH_SIZE, nullptr);
  for (size_t i = 0; i < RunAccess::TEAM_SIZE && i < run.team.size(); ++i) out[i] = run.team[i].get();
  for (size_t i = 0; i < RunAccess::BENCH_SIZE && i < run.bench.size(); ++i)
    out[RunAccess::TEAM_SIZE + i] = run.bench[i].get();
  return out;
}

bool contains(const std::vector<int>& list, int value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

SynergyIndices get_adjacent_slot_synergy_indices(const MonsterInstance& me, const RunAccess& run_data,
                                                 std::string_view my_zone, int my_slot_index, bool soft_empty) {
  SynergyIndices out;
  if (my_zone != "team") return out;
  const bool global = has_global_targeting(me);
  for (int i = 0; i < RunAccess::TEAM_SIZE; ++i) {
    if (i == my_slot_index) continue;
    if (!global && !utils::is_adjacent(i, my_slot_index)) continue;
    const size_t at = static_cast<size_t>(i);
    const bool occupied = at < run_data.team.size() && run_data.team[at];
    if (occupied)
      out.hard.push_back(i);
    else if (soft_empty && !global)
      out.soft.push_back(i);
  }
  return out;
}

// Looks through team and bench for creatures whose ability implements the hook. A match is hard
// only when both sit on the team and the direction reaches it now; all other matches are soft,
// meaning the pair would work if placed well.
SynergyIndices get_relay_synergy_indices(Ability& ability, std::string_view hook_name, const MonsterInstance& me,
                                         const RunAccess& run_data, std::string_view my_zone, int my_slot_index,
                                         bool honors_global_targeting) {
  SynergyIndices out;
  const TargetDir dir = ability.get_target_direction();
  const std::vector<int> in_range = direction_indices(my_slot_index, dir);
  const std::vector<MonsterInstance*> board = team_then_bench(run_data);
  for (int i = 0; i < static_cast<int>(board.size()); ++i) {
    const MonsterInstance* m = board[static_cast<size_t>(i)];
    if (!m) continue;
    // A shop slot number is not a board index, so an equal number there does not mean the creature
    // itself.
    if (i == my_slot_index && my_zone != "shop") continue;
    if (!m->ability_instance || !m->ability_instance->implements_hook(hook_name)) continue;
    bool hard = false;
    if (my_zone == "team" && i < RunAccess::TEAM_SIZE) {
      hard = dir == TargetDir::ALL_ALLIES ||
             (honors_global_targeting && dir == TargetDir::ALL_ADJACENT &&
              (has_global_targeting(me) || utils::is_adjacent(my_slot_index, i))) ||
             contains(in_range, i);
    }
    (hard ? out.hard : out.soft).push_back(i);
  }
  return out;
}

// --- Battle level-ups, transforms and victories. ---

bool grant_battle_level_up(BattleAccess& sim, BattleUnit* target, int amount) {
  if (!target) return false;
  // The hooks below can run arbitrary ability code; these two references keep the unit and its
  // creature alive until the function ends.
  const BattleUnitRef held = target->shared_from_this();
  const MonsterRef creature = target->source_monster;
  if (!creature || amount <= 0) return false;
  const int max_level = creature->get_max_level();
  if (creature->level >= max_level) return false;

  const std::string revert_key(MonsterInstance::BATTLE_LEVEL_REVERT_KEY);
  if (!creature->blackboard.is_object()) creature->blackboard = Dict::object();
  // Must be stored before the level changes, and only once: going 2 to 3 to 4 in one battle keeps
  // 2 as the level to return to.
  if (!creature->blackboard.contains(revert_key)) creature->blackboard[revert_key] = creature->level;
  // Capped at the maximum: level 2 of 4 with an amount of 5 ends at 4. The allies' hooks and the
  // evolution check below run once per call, not once per level gained.
  creature->level = creature->level + std::min(amount, max_level - creature->level);
  creature->_recalculate_all();
  creature->level_changed.emit(creature->level);

  RunAccess& run = sim.run_of(target->team_id);
  // A snapshot of plain pointers: units never leave the battle, and the
  // hooks below may spawn more.
  BattleTargets units;
  for (const BattleUnitRef& u : sim.units()) units.push_back(u.get());
  for (BattleUnit* u : units) {
    if (u == target || u->team_id != target->team_id || !u->source_monster) continue;
    if (const std::shared_ptr<Ability> ability = u->ability_instance)
      ability->on_ally_level_up(*u->source_monster, *creature, run);
  }

  // Only evolving abilities get on_level_up here. The local shared pointer keeps the ability alive
  // while its own hook may replace it on the creature, and comparing species ids tells whether it
  // really evolved.
  if (const std::shared_ptr<Ability> ability = creature->ability_instance; ability && ability->is_evolve_family()) {
    const std::string before = creature->data ? creature->data->id : "";
    ability->on_level_up(*creature);
    const std::string after = creature->data ? creature->data->id : "";
    if (after != before) register_battle_transform(sim, *target, before, true);
  }

  if (run.notify_monster_battle_level_up(*creature)) sim.refresh_battle_buffs();
  return true;
}

// The unit must have a source monster, and the creature must already have its new species. A
// second transform keeps the first species id and leaves the evolution mark as it was, but the
// ability is resynced each time.
void register_battle_transform(BattleAccess& sim, BattleUnit& unit, const std::string& pre_species_id,
                               bool is_evolution) {
  MonsterInstance& creature = *unit.source_monster;
  if (!creature.blackboard.is_object()) creature.blackboard = Dict::object();
  const std::string revert_key(MonsterInstance::BATTLE_TRANSFORM_REVERT_KEY);
  if (!creature.blackboard.contains(revert_key)) {
    creature.blackboard[revert_key] = pre_species_id;
    if (is_evolution) creature.blackboard[std::string(MonsterInstance::BATTLE_EVOLUTION_MARK_KEY)] = true;
  }
  resync_transformed_ability(sim, unit);
}

void resync_transformed_ability(BattleAccess& sim, BattleUnit& unit) {
  unit.repoint_ability(unit.source_monster ? unit.source_monster->ability_instance : nullptr);
  // The replacement ability missed the start of the battle, so its initialisation hook runs now,
  // after the repoint so that the unit already carries it.
  if (Ability* ability = unit.ability_instance.get()) ability->on_battle_initialized(sim, unit);
}

// Runs the victory hook during battle, then compares the run before and after to pass its gains on
// to the battle. Health and trinket count must therefore be read before the hook.
void relay_victory(BattleAccess& sim, BattleUnit& ally, RunAccess& run_data) {
  const std::shared_ptr<Ability> ability = ally.ability_instance;
  if (!ability || !ally.source_monster) return;
  const BattleUnitRef held = ally.shared_from_this();
  const MonsterRef creature = ally.source_monster;
  const int64_t hp_before = run_data.player_hp();
  const size_t trinkets_before = run_data.held_trinkets().size();

  ability->_relaying_victory = true;
  ability->on_victory(*creature, run_data);
  // Cleared through the local pointer, since the hook may have given the creature a different
  // ability.
  ability->_relaying_victory = false;

  if (creature->ability_instance != ability) resync_transformed_ability(sim, ally);

  const int64_t hp_rise = run_data.player_hp() - hp_before;
  // Only a rise is passed on; a drop in player health leaves the battle pool alone.
  if (hp_rise > 0) sim.grow_health_pool(ally.team_id, static_cast<double>(hp_rise));

  const size_t trinkets_after = run_data.held_trinkets().size();
  if (trinkets_after > trinkets_before) {
    // Relies on new trinkets being appended: with 3 held before and 5 after, the last two are
    // announced.
    const std::vector<std::string> added(
        run_data.held_trinkets().begin() + static_cast<std::ptrdiff_t>(trinkets_before),
        run_data.held_trinkets().end());
    sim.announce_trinkets_gained(ally.team_id, static_cast<int>(added.size()), added, &ally);
  }
}

// During a relay the trinket goes straight into the run, where relay_victory sees the longer list
// and announces it; otherwise it takes the post-battle route.
void grant_victory_trinket(const Ability& self, RunAccess& run_data, const std::string& trinket_id) {
  if (self.is_relaying_victory())
    run_data.add_trinket(trinket_id);
  else
    run_data.add_trinket_post_battle(trinket_id);
}

// --- Text snippets. ---

namespace {

// The leading space lets callers append the snippet directly to a description; negative counts
// show as 0.
std::string count_snippet(std::string_view key, int count) { return " " + tr_count(key, std::max(0, count)); }

}  // namespace

std::string get_progress_track_text(int remaining) { return count_snippet("ability.progress_track", remaining); }

std::string get_current_progress_text(int current) { return count_snippet("ability.progress_current", current); }

std::string get_lives_lost_text(int count) { return count_snippet("ability.lives_lost_track", count); }

std::string get_direction_text(TargetDir target_dir) {
  switch (target_dir) {
    case TargetDir::ABOVE:
      return tr("ability.direction.above");
    case TargetDir::BELOW:
      return tr("ability.direction.below");
    case TargetDir::LEFT:
      return tr("ability.direction.left");
    case TargetDir::RIGHT:
      return tr("ability.direction.right");
    default:
      return "";
  }
}

}  // namespace kelvari
