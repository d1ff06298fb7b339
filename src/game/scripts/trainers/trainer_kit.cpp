/*
 * Lets trainer passives read and change a run, choosing between the run manager and the bare
 * record. live_manager makes that choice by comparing addresses, so a copy of the run with equal
 * contents does not count as live. Without a live manager, creature grants return false, while
 * rerolls and shop rank are added to the record itself. The description helpers take no run and
 * start from the manager's own.
 */
#include "game/scripts/trainers/trainer_kit.h"

#include <algorithm>
#include <cmath>

#include "engine/core/dict.h"
#include "engine/core/log.h"
#include "engine/core/ranged_read.h"
#include "game/model/run_access.h"
#include "game/run/run_manager.h"

namespace kelvari::trainer_kit {

RunManager* live_manager(const RunAccess& run) {
  if (!run.is_live_run()) return nullptr;
  RunManager* rm = RunManager::find();
  return rm && rm->data().get() == &run ? rm : nullptr;
}

bool at_grant_equip(const RunAccess& run) { return run.current_round == 0 || run.is_mask_equip_in_progress(); }

RunAccess* describing_run() {
  RunManager* rm = RunManager::find();
  return rm ? rm->data().get() : nullptr;
}

bool live_run_plays(std::string_view trainer_id) {
  const RunAccess* run = describing_run();
  if (!run) return false;
  if (run->trainer_id == trainer_id) return true;
  return std::find(run->mask_choices().begin(), run->mask_choices().end(), trainer_id) != run->mask_choices().end();
}

bool flag(const RunAccess& run, std::string_view key) { return dict_bool(run.blackboard, key); }
void set_flag(RunAccess& run, std::string_view key) { run.blackboard[std::string(key)] = true; }
int whole(const RunAccess& run, std::string_view key, int fallback) {
  // Passes 0 and MAX_COUNTER as the range for the stored counter.
  return static_cast<int>(dict_ranged_whole(run.blackboard, key, fallback, 0, run_keys::MAX_COUNTER));
}

bool grant_creature(RunAccess& run, const MonsterRef& monster) {
  RunManager* rm = live_manager(run);
  if (!rm || !monster) return false;
  rm->add_monster_auto(monster);
  return true;
}

bool grant_creature(RunAccess& run, const SpeciesRef& species) {
  if (!species) return false;
  // The instance is created before the overload checks for the live run, so on any other run it is
  // made but not handed over.
  return grant_creature(run, MonsterInstance::create(species));
}

void add_free_rerolls(RunAccess& run, int amount) {
  if (RunManager* rm = live_manager(run)) {
    rm->set_free_rerolls(rm->free_rerolls() + amount);
    return;
  }
  run.free_rerolls += amount;
}

void add_shop_rank(RunAccess& run, int amount) {
  if (RunManager* rm = live_manager(run)) {
    rm->set_shop_rank(rm->shop_rank() + amount);
    return;
  }
  run.shop_rank += amount;
}

int smuggled_cost(int cost) {
  // In whole percent, so that 0.55 stays exact and 3 gives 1, not a hair below it.
  const int64_t kept_percent = std::lround((1.0 - SMUGGLER_DISCOUNT) * 100.0);
  // Widening to 64 bits first keeps a large cost from overflowing in the product. A cost of 5
  // gives 275 / 100 = 2, and a negative cost ends at 0.
  return static_cast<int>(std::max<int64_t>(0, int64_t{cost} * kept_percent / 100));
}

bool species_has_own_type(const MonsterSpeciesData& species, std::string_view type_id) {
  // Null type entries are skipped before their id is read.
  return std::any_of(species.types.begin(), species.types.end(),
                     [&](const TypeRef& t) { return t && t->id == type_id; });
}

}  // namespace kelvari::trainer_kit
