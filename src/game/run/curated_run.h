#pragma once
// CuratedRun: a new player's very first run is scripted. Its authored tables
// say which shelves the shop shows in rounds 1, 2, 3 and 7 for each of the three
// starting trainers, which shelf the first reroll of round 2 serves so that the
// player completes a first merge, which shop controls stay hidden in the first
// two rounds, when selling opens, whom the player fights in rounds 1 to 3, what
// the swim coach grants, and whether random shinies are held back. The rules
// are static and keep no state beyond fields of the run (`is_curated_run`, the
// shelf queue and one blackboard key), so a resumed run plays on unchanged.
//
// The tables name species and item ids of the starter content; an id the game
// database does not know is skipped with a warning, never fatal.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/model/item_effect.h"
#include "game/run/run_keys.h"

namespace kelvari {

class RunAccess;
class RunData;

class CuratedRun {
 public:
  static constexpr std::array<std::string_view, 3> TRAINERS = {"redhead", "swim_coach", "bug_catcher"};
  static constexpr int MERGE_PAIR_ROUND = 2;
  static constexpr std::string_view REROLL_SHELF = "r2b";
  static constexpr std::string_view REROLL_SERVED_KEY = run_keys::CURATED_REROLL_SERVED_ROUND;
  static constexpr std::string_view TARGET_SLOT_GROUP = "curated_target_slot";
  static constexpr std::string_view SHINY_PREFIX = "shiny:";
  static constexpr std::string_view ITEM_PREFIX = "item:";
  static constexpr std::string_view FIRST_SHINY_FLAG = "first_shiny";
  // Shop controls a round may hide.
  static constexpr std::string_view CONTROL_REROLL = "reroll";
  static constexpr std::string_view CONTROL_FREEZE = "freeze";
  static constexpr std::string_view CONTROL_ITEM = "item";

  // A run exists and is the scripted first run.
  static bool is_active(const RunAccess* run);
  // The creature the first purchase is steered to; "" for other trainers.
  static std::string target_species_for(std::string_view trainer_id);
  // The shelf keys in the order they are served.
  static std::vector<std::string> initial_shelf_queue();
  // The scheduled round of a shelf key, -1 for a key not in the schedule.
  static int earliest_round_for(std::string_view key);
  static std::vector<std::string> hidden_controls_for(int round);
  static bool items_hidden_on(int round);

  // The authored entries of a trainer's shelf ("species", "shiny:species" or
  // "item:item"); empty when the trainer has no such shelf.
  static std::vector<std::string> shelf_entries(std::string_view trainer_id, std::string_view key);
  // The built shelf: five places, an entry that names nothing known left empty.
  // Empty when the trainer has no such shelf, or when no entry of it builds.
  static ShelfContents build_shelf(std::string_view trainer_id, std::string_view key);
  // "r2b" for the first reroll of round 2 of an active run, "" otherwise.
  static std::string reroll_shelf_for(const RunAccess* run, int round);
  // Whether selling is open: always outside the scripted run, and in it once
  // round 2's merge pair was served or round 2 is past.
  static bool merge_pair_served(const RunAccess* run);

  // The authored opponents of rounds 1 to 3.
  static std::vector<std::string> enemy_species_for(int round);
  static std::string enemy_trainer_for(int round);
  static bool has_authored_enemy(const RunAccess* run, int round);
  // A fresh opponent record of the round, none for rounds without one.
  static std::shared_ptr<RunData> build_enemy_run(int round, const RunAccess* run = nullptr);
  // The display name of the round's authored opponent: fixed by the run's
  // seed, different for each of the three rounds, never the player's own.
  static std::string enemy_name_for(int round, const RunAccess* run = nullptr);

  // The water creature the swim coach grants in this round of an active run; "" otherwise.
  static std::string swim_coach_grant_for(const RunAccess* run, int round);
  // Random shelf rolls make no shinies until the tutorial has shown the first one.
  static bool suppress_random_shinies(const RunAccess* run);
  static bool shelf_has_shiny(const ShelfContents& shelf);

  // Every species and item id the tables name, once each, in table order.
  static std::vector<std::string> authored_species_ids();
  static std::vector<std::string> authored_item_ids();
};

}  // namespace kelvari
