#pragma once
// A generation of bot boards: every round of a range, so many boards each,
// all drawn from one seeded generator, each checked before it may be stored:
// it reads back as an opponent board, and a battle against the reference
// board of its round comes to an end.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bots/bot_boards.h"

namespace kelvari::tools::bots {

struct GenerationOptions {
  int first_round = 1;
  int last_round = MAX_ROUND;
  int per_round = BOTS_PER_ROUND;
  uint64_t seed = 0;
  int64_t unix_seconds = 0;  // the time in the bots' user ids
  bool check = true;         // the read-back and the check battle
};

struct GeneratedBot {
  int round = 0;
  int index = 0;
  std::string user_id;
  BotRun bot;
  std::string check_error;  // empty: fit to store
};

// The reference board of a round: the offline opponent of the bot set,
// drawn from a fixed seed.
RunRef reference_board(int round);
// Empty when the board reads back and its battle against `reference` ends;
// otherwise why not.
std::string check_bot_board(const RunData& bot, const RunData& reference);

// Rounds first_round to last_round, per_round boards each, in that order;
// `on_bot` hears each one as it is built.
std::vector<GeneratedBot> generate_bots(const GameDatabase& db, const GenerationOptions& options,
                                        const std::function<void(const GeneratedBot&)>& on_bot = {});

// The row of the local JSON provider's opponent pool for a bot.
Dict bot_pool_row(const GeneratedBot& bot);
// Writes {"teams": [rows]} of the boards fit to store, atomically; false when it could not.
bool write_pool_file(const std::filesystem::path& path, const std::vector<GeneratedBot>& bots);

}  // namespace kelvari::tools::bots
