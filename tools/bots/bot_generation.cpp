/*
 * Generates the bots of a range of rounds, checks them if asked and writes the usable ones to a
 * pool file. `generate_bots` has each run built, then `check_bot_board` sends it through its saved
 * form and a battle against the round's reference board. The error text that check leaves on a bot
 * later decides whether `write_pool_file` takes it.
 */
#include "bots/bot_generation.h"

#include "balance/board_battle.h"
#include "engine/core/files.h"
#include "engine/core/numbers.h"
#include "game/storage/headless_services.h"
#include "game/storage/opponent_pool.h"

namespace kelvari::tools::bots {

namespace {
// Any fixed seed: the reference boards only need to be the same every time.
constexpr int64_t REFERENCE_SEED = 20;
}  // namespace

RunRef reference_board(int round) { return OfflineOpponents::build_board(round, BOT_SET, REFERENCE_SEED); }

// Answers the first problem found, or an empty text when the board passes.
std::string check_bot_board(const RunData& bot, const RunData& reference) {
  int creatures = 0;
  for (const MonsterRef& m : bot.team) creatures += m ? 1 : 0;
  if (creatures == 0) return "the board is empty";
  const RunRef read = read_board(bot.to_opponent_dictionary());
  if (!read) return "the board does not read back";
  int read_creatures = 0;
  for (size_t slot = 0; slot < read->team.size(); ++slot) {
    const MonsterRef& m = read->team[slot];
    // An empty slot is passed over here, so a creature lost in reading shows only in the count
    // below: three saved and two read back match slot by slot but fail there.
    if (!m) continue;
    ++read_creatures;
    const MonsterRef& original = slot < bot.team.size() ? bot.team[slot] : nullptr;
    if (!original || original->data->id != m->data->id || original->level != m->level)
      return format("slot %d reads back as another creature", static_cast<int>(slot));
  }
  if (read_creatures != creatures) return "the board reads back with another number of creatures";
  if (read->trainer_id != bot.trainer_id) return "the trainer does not read back";
  // Fights a copy, because the same reference serves every bot of the round. Who wins does not
  // matter, only that the battle ends.
  const BoardBattleResult battle = play_board_battle(read, reference.duplicate_deep(RunData::CopyMode::BATTLE));
  if (!battle.over) return format("the check battle did not end in %d ticks", battle.ticks);
  return "";
}

std::vector<GeneratedBot> generate_bots(const GameDatabase& db, const GenerationOptions& options,
                                        const std::function<void(const GeneratedBot&)>& on_bot) {
  // One generator runs through all rounds, so another `per_round` or first round changes the
  // boards that follow. The check takes no draws from it, so boards are the same with or without
  // it.
  Pcg32 rng(options.seed);
  std::vector<GeneratedBot> out;
  for (int round = options.first_round; round <= options.last_round; ++round) {
    const RunRef reference = options.check ? reference_board(round) : nullptr;
    for (int i = 0; i < options.per_round; ++i) {
      GeneratedBot bot;
      bot.round = round;
      bot.index = i;
      bot.user_id = bot_user_id(round, i, options.unix_seconds);
      bot.bot = build_bot_run(db, round, rng);
      if (options.check) bot.check_error = check_bot_board(*bot.bot.run, *reference);
      // Called before the move below, while the bot is still whole.
      if (on_bot) on_bot(bot);
      out.push_back(std::move(bot));
    }
  }
  return out;
}

Dict bot_pool_row(const GeneratedBot& bot) {
  Dict row = pool::flat_row(*bot.bot.run, bot.user_id, BOT_MMR, "bronze", false);
  row["set_id"] = bot.bot.run->active_set_id;
  row["run_id"] = bot.bot.run->run_id;
  return row;
}

bool write_pool_file(const std::filesystem::path& path, const std::vector<GeneratedBot>& bots) {
  Dict teams = Dict::array();
  for (const GeneratedBot& bot : bots)
    if (bot.check_error.empty() && bot.bot.run->should_upload_to_matchmaking()) teams.push_back(bot_pool_row(bot));
  // With no bot accepted, the file is still written, with an empty list.
  return write_json_file_atomic(path, Dict{{"teams", std::move(teams)}});
}

}  // namespace kelvari::tools::bots
