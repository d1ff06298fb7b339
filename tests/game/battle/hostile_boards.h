/*
 * Draws saved-run records full of extreme values and plays two of them against each other to a
 * comparable result. board() takes its choices from a callback, so the same answers in the same
 * order give the same record. fight() reads two records, copies them for battle, steps through the
 * start phase and ticks until the battle ends or a limit is reached. A caller can fight the same
 * pair once committed and once watched and compare the two Outcomes. The order and bounds of the
 * choose() calls decide which record a seed or input yields, so changing them changes the existing
 * cases.
 */
#pragma once
// Boards built from real species and trinkets with hostile saved forms:
// extreme and negative stats, huge statuses and cast counts, cooldowns of 0
// and 1e9, levels out of range, and every blackboard key the game's code
// reads, holding extreme values. Each choice comes from a source of whole
// numbers, a seeded generator in the randomised test and the input bytes in
// the fuzz target, so both explore the same shapes.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "game/battle/battle_simulation.h"
#include "game/run/run_data.h"

namespace kelvari::hostile {

// Answers a whole number below `bound` (bound > 0).
using Choose = std::function<uint32_t(uint32_t bound)>;

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Besides numbers at and past the integer limits it holds a string, a bool, an array
// and an object, so readers meet the wrong type as well as the wrong size. For example, 2147483647
// is the largest 32-bit int, the uint64_t maximum does not fit int64_t, and 1e300 fits no built-in
// integer type.
inline const std::vector<Dict>& extreme_values() {
  static const std::vector<Dict> values = {
      Dict(0),
      Dict(1),
      Dict(-1),
      Dict(2),
      Dict(0.5),
      Dict(-0.5),
      Dict(999999999),
      Dict(-999999999),
      Dict(1e9),
      Dict(-1e9),
      Dict(1e300),
      Dict(-1e300),
      Dict(2147483646),
      Dict(2147483647),
      Dict(std::numeric_limits<int64_t>::max()),
      Dict(std::numeric_limits<int64_t>::min()),
      Dict(std::numeric_limits<uint64_t>::max()),
      Dict(1e15),
      Dict("9"),
      Dict(true),
      Dict::array({1, 2}),
      Dict::object(),
  };
  return values;
}

// Every run blackboard key the run record, the shop, the manager and content read.
inline const std::vector<std::string>& run_blackboard_keys() {
  // Boards set only keys named here, so a key that game code starts to read needs an entry to be
  // covered. The list's size is the bound of the choice, so a new entry also changes what existing
  // seeds pick.
  static const std::vector<std::string> keys = {"roster_explicit_species",
                                                "roster_added_species",
                                                "run_rng_seq",
                                                "incense_active_id",
                                                "incense_block_size",
                                                "incense_rolls_in_block",
                                                "arcade_coins_bank_size",
                                                "arcade_coins_rerolls_spent",
                                                "pending_box_reveals",
                                                "painted_species",
                                                "smuggled_packs",
                                                "shop_type_perm_buffs",
                                                "mythical_items_used",
                                                "pending_magic_lasso",
                                                "deferred_magic_lasso",
                                                "bonus_start_of_battle_repeats",
                                                "max_items_per_round",
                                                "fate_potion_round",
                                                "queued_rewards",
                                                "round_action_seq",
                                                "items_bought_this_round",
                                                "spawned_unique_items",
                                                "refill_frozen_shop",
                                                "last_shop_item_ids",
                                                "shop_roll_seq",
                                                "shop_rig_spent_this_round",
                                                "berroon_berry_charges",
                                                "witch_potion_charges",
                                                "witch_last_potion",
                                                "curated_reroll_served_round",
                                                "mystic_incense_species_queue",
                                                "berroon_pending_berries",
                                                "pending_win_bonus",
                                                "glimmer_potion_round",
                                                "portal_potion_round",
                                                "potion_pack_round",
                                                "egg_breeder_given",
                                                "mysterious_trainer_given",
                                                "trainer_shop_rank_given",
                                                "gentleman_vip_pass_granted",
                                                "mad_scientist_transformed",
                                                "swim_coach_mask_granted",
                                                "witch_mask_armed",
                                                "youngster_masked_rerolls_given",
                                                "gamer_mythical_species",
                                                "gamer_mythical_pending",
                                                "gamer_mythical_granted",
                                                "ranger_base_round",
                                                "ranger_monster_id",
                                                "ranger_grant_pending",
                                                "swim_coach_grant_pending",
                                                "masked_man_last_grant_round",
                                                "toxic_passive_bonus_count",
                                                "bargain_bin_used",
                                                "bug_catcher_used",
                                                "gold_bracelet_activations",
                                                "gold_bracelet_armed_round",
                                                "gold_bracelet_armed_copies",
                                                "power_band_activations",
                                                "locked_box_armed",
                                                "market_license_applied_count",
                                                "membership_card_applied_count",
                                                "membership_card_applied_round"};
  return keys;
}

// Every creature blackboard key the game's code reads.
inline const std::vector<std::string>& creature_blackboard_keys() {
  // Kept apart from the run's keys because these go on the blackboard inside a team entry, not on
  // the one at the top of the record.
  static const std::vector<std::string> keys = {"purchase_discount",
                                                "shop_pending_discount",
                                                "battle_level_revert",
                                                "pending_buy_charges",
                                                "chef_added_type",
                                                "event_granted_types",
                                                "battle_transform_revert_id",
                                                "battle_transform_is_evolution",
                                                "faebloom_mythical_used",
                                                "shop_instance_perm_buffs"};
  return keys;
}

// Returns a copy, so the caller can change or move the value without touching the shared list. The
// index is in range as long as choose() keeps its answer below the bound.
inline Dict pick_value(const Choose& choose) {
  const std::vector<Dict>& values = extreme_values();
  return values[choose(static_cast<uint32_t>(values.size()))];
}

// A board in the opponent form of a saved run.
inline Dict board(const Choose& choose, const std::vector<std::string>& species_ids,
                  const std::vector<std::string>& trinket_ids) {
  Dict team = Dict::array();
  for (int slot = 0; slot < 6; ++slot) {
    // Without species the test ends before choose() is called, so no choice is used and all six
    // entries become empty objects. Otherwise an answer of 0 out of 4 empties the slot. Either way
    // the team keeps six entries, and their positions are the slots.
    if (species_ids.empty() || choose(4) == 0) {
      team.push_back(Dict::object());
      continue;
    }
    Dict perm = Dict::object();
    // The count, 0 to 5, is chosen once, in the loop's first part. Keys run from "0" to "16", and
    // a key drawn twice keeps the later value, so the object may end up with fewer entries than
    // were drawn. In an assignment the right side is evaluated first, so the value is chosen
    // before its key.
    for (uint32_t n = choose(6); n > 0; --n) perm[std::to_string(choose(17))] = pick_value(choose);
    // Cooldowns of 0 and 1e9, the cast count and the statuses come up often.
    const char* favoured[] = {"0", "7", "4", "5", "6"};
    // Written after the loop, so it replaces a value already drawn for the same key.
    if (choose(2) == 0) perm[favoured[choose(5)]] = pick_value(choose);
    Dict bb = Dict::object();
    for (uint32_t n = choose(4); n > 0; --n) {
      const std::vector<std::string>& keys = creature_blackboard_keys();
      bb[keys[choose(static_cast<uint32_t>(keys.size()))]] = pick_value(choose);
    }
    // Holds levels below, inside and far above the small range, and one no integer type can hold.
    // The choose(9) below must match the number of entries.
    const Dict levels[] = {Dict(-5), Dict(0), Dict(1), Dict(2), Dict(3), Dict(4), Dict(5), Dict(99), Dict(1e300)};
    // The choices in this braced list run left to right: species, level, shiny. perm and bb can be
    // moved because both are made anew for each slot and not used afterwards.
    team.push_back(Dict{{"species_id", species_ids[choose(static_cast<uint32_t>(species_ids.size()))]},
                        {"level", levels[choose(9)]},
                        {"is_shiny", choose(3) == 0},
                        {"perm_buffs", std::move(perm)},
                        {"blackboard", std::move(bb)}});
  }
  Dict trinkets = Dict::array();
  // With no trinkets the count is 0 without a choice, so choose() is never called with a bound of
  // 0, which its contract rules out. Up to three ids are drawn, and the same one can come up
  // again.
  for (uint32_t n = trinket_ids.empty() ? 0 : choose(4); n > 0; --n)
    trinkets.push_back(trinket_ids[choose(static_cast<uint32_t>(trinket_ids.size()))]);
  Dict bb = Dict::object();
  for (uint32_t n = choose(8); n > 0; --n) {
    const std::vector<std::string>& keys = run_blackboard_keys();
    bb[keys[choose(static_cast<uint32_t>(keys.size()))]] = pick_value(choose);
  }
  // Version and set are the only fixed fields. Round, wins, lives and seed are drawn here, in this
  // order, after the team, the trinkets and the blackboard, and may be of the wrong type
  // altogether.
  return Dict{{"save_version", 1},
              {"set_id", "starter"},
              {"round", pick_value(choose)},
              {"wins", pick_value(choose)},
              {"lives", pick_value(choose)},
              {"seed", pick_value(choose)},
              {"trinket_ids", std::move(trinkets)},
              {"team", std::move(team)},
              {"blackboard", std::move(bb)}};
}

// How one run of a battle between two boards ended.
struct Outcome {
  // While this is false the other fields keep their defaults, so two fights that both failed to
  // read compare equal.
  bool read = false;  // both boards read as records
  int start_steps = 0;
  int ticks = 0;
  bool over = false;
  // Stays -1 when the battle did not finish, so look at `over` before reading a winner from it.
  int winner = -1;
  double health[2] = {0.0, 0.0};
  // Compares all fields, step and tick counts included. Health is compared without tolerance, and
  // since NaN is unequal to itself, an outcome with NaN health does not even equal its own copy.
  bool operator==(const Outcome&) const = default;
};

// A start phase never takes more steps than this, whatever a board asks for.
inline constexpr int MAX_START_STEPS = 100000;

// Reads both boards as the battle screen does (a battle copy of each) and
// fights them to the end, as the committed run or as the watched run (which
// records its start steps).
inline Outcome fight(const Dict& board0, const Dict& board1, bool watched) {
  Outcome out;
  RunRef read[2] = {RunData::from_dictionary(board0), RunData::from_dictionary(board1)};
  if (!read[0] || !read[1]) return out;
  out.read = true;
  RunRef sides[2];
  // The simulation gets battle copies, and the boards are const and read again on each call, so
  // one pair of boards can be fought repeatedly from the same starting point.
  for (int i = 0; i < 2; ++i) sides[i] = read[i]->duplicate_deep(RunData::CopyMode::BATTLE);
  auto sim = BattleSimulation::create();
  sim->initialize(sides[0], sides[1]);
  // This flag is the only thing that differs between the two kinds of run; the steps after it are
  // shared. The loop below tests the limit before asking for a step, so at the limit it stops
  // without taking one more, and the phase is finished either way.
  sim->begin_start_phase(watched);
  while (out.start_steps < MAX_START_STEPS && sim->next_start_step()) ++out.start_steps;
  sim->finish_start_phase();
  while (!sim->data->battle_over && out.ticks < BattleSimulation::MAX_TICKS) {
    sim->update(BattleSimulation::TICK_DELTA);
    ++out.ticks;
  }
  // False here means that MAX_TICKS ran out first. Health is still copied in that case, so
  // unfinished battles can be compared too.
  out.over = sim->data->battle_over;
  out.winner = out.over ? sim->winner() : -1;
  out.health[0] = sim->data->player_health[0];
  out.health[1] = sim->data->player_health[1];
  return out;
}

}  // namespace kelvari::hostile
