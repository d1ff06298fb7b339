#pragma once
// The pool rows that the local and the browser providers store one per
// uploaded board ("flat" rows: the row's fields and the team's side by side),
// the opponent run made from one, and the in-client draw that picks a row by a
// ladder of five pools.

#include <optional>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/random.h"
#include "game/run/run_data.h"

namespace kelvari::pool {

inline constexpr const char* BOT_PREFIX = "bot_";
inline constexpr const char* DEFAULT_TRAINER = "youngster_m";
inline constexpr int TEAM_SLOTS = 6;

bool is_bot_id(const std::string& user_id);

// The run's team fields: trainer, trinkets, masks, blackboard, wins (when
// asked), lives lost, and the six team slots.
Dict team_fields(const RunData& run, bool with_wins);

// A flat row: user id, MMR, ranked, rank tier, round and endless flag, then
// the team fields.
Dict flat_row(const RunData& run, const std::string& user_id, int mmr, const std::string& rank_tier, bool with_wins);

struct ConvertOptions {
  bool slot_keyed_board = true;  // also read a board stored as {"0": creature, ...}
  bool read_display_name = true;
};

// An opponent run for `round` from a row's team fields: wins and lives lost
// clamped, trainer defaulted, trinkets copied, creatures in their slots, the
// trainer equipped. Never fails: a row of the wrong shape gives an empty board.
std::shared_ptr<RunData> opponent_from_row(const Dict& row, int round, const ConvertOptions& options = {});

// Copies the row's MMR and mode into the opponent and records the faced
// opponent on the player's run.
void note_match(const Dict& row, RunData& opponent, RunData* player_run);

struct PickInputs {
  bool ranked = false;
  int player_mmr = 1000;
  bool player_is_master = false;
  int won_runs = 0;
  std::string player_id;
};

struct PickRules {
  bool skip_own_rows = true;
  bool casual_bot_roll = true;
  bool log_steps = true;
  // Draw from every row given (the player's own too) when the ladder finds none.
  bool emergency_list = true;
};

// Chance that a casual player meets a bot, by won runs: 0.3, 0.2, 0.1, then 0.
double casual_bot_chance(int won_runs);
inline constexpr int MMR_WINDOWS[] = {200, 500, 1000};

// The index in `rows` of the row drawn, or nothing.
std::optional<size_t> pick_row(const std::vector<Dict>& rows, const PickInputs& in, const PickRules& rules, Pcg32& rng);

}  // namespace kelvari::pool
