#pragma once
// What the trainer passives share. A trainer's passive is remade at every
// rebuild of the run (load, every battle copy, every mask choice), so anything
// it gives is guarded: by the round (the start of the run, or the moment a mask
// equips it), by a key of its own on the run blackboard, and, for creatures and
// gold handed over through the run manager, by the run being the live one.

#include <string>
#include <string_view>

#include "game/model/monster_instance.h"
#include "game/model/passive.h"
#include "game/records/species_record.h"

namespace kelvari {

class RunManager;

namespace trainer_kit {

// The run manager when `run` is its live run, else nullptr.
RunManager* live_manager(const RunAccess& run);
// True when this equip may grant once-per-run gifts: the run's start (round 0)
// or the equip of a trainer a mask brought in.
bool at_grant_equip(const RunAccess& run);
// The live run for descriptions, which are also asked before any run exists.
RunAccess* describing_run();
// True when the live run plays `trainer_id` as its trainer or through a mask.
bool live_run_plays(std::string_view trainer_id);

bool flag(const RunAccess& run, std::string_view key);
void set_flag(RunAccess& run, std::string_view key);
int whole(const RunAccess& run, std::string_view key, int fallback = 0);

// A new creature of `species` handed to the live run's board through the run
// manager (not a purchase). False on any other run or without a species.
bool grant_creature(RunAccess& run, const SpeciesRef& species);
bool grant_creature(RunAccess& run, const MonsterRef& monster);

// Free rerolls, shop rank: through the run manager on the live run so its
// displays follow; straight into the record otherwise.
void add_free_rerolls(RunAccess& run, int amount);
void add_shop_rank(RunAccess& run, int amount);

// What a smuggled species costs in the shop: its cost less the smuggler's
// share, rounded down (3 -> 1, 5 -> 2, 10 -> 5).
inline constexpr double SMUGGLER_DISCOUNT = 0.45;
int smuggled_cost(int cost);

// Whether a species lists `type_id` among its own types (extra types aside).
bool species_has_own_type(const MonsterSpeciesData& species, std::string_view type_id);

}  // namespace trainer_kit
}  // namespace kelvari
