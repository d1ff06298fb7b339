#pragma once
// Bot boards: plausible boards for a round, bought from that round's gold by
// the shop's own odds, for an opponent pool that is never empty. Every draw of
// a generation comes from one seeded generator, so a generation repeats.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/random.h"
#include "game/run/run_data.h"

namespace kelvari {
class GameDatabase;
class MonsterInstance;
}  // namespace kelvari

namespace kelvari::tools::bots {

inline constexpr int BOTS_PER_ROUND = 20;
inline constexpr int MAX_ROUND = 20;
inline constexpr int BOT_MMR = 1000;
inline constexpr const char* BOT_SET = "starter";
// The draw loop: it buys while this much gold is left and fewer creatures are
// held, and gives up after this many draws.
inline constexpr int MIN_GOLD = 10;
inline constexpr int MAX_HELD = 10;
inline constexpr int MAX_DRAWS = 200;
inline constexpr int MAX_LEVEL = 3;

// What a player of `round` has earned by then: each round's income summed, at
// four fifths.
int bot_budget(int round);
// The tier of each trinket a bot of `round` holds: one per four rounds, tiers
// 1, 1, 2, 2, then 3.
std::vector<int> bot_trinket_tiers(int round);
// Stronger creatures stand first on the board.
int bot_score(const MonsterInstance& monster);
// "bot_rnd<round>_<index>_<unix seconds>".
std::string bot_user_id(int round, int index, int64_t unix_seconds);

// A whole number from `from` to `to`, both included.
using DrawFn = std::function<int64_t(int64_t from, int64_t to)>;
// Picks a tier of `weights` ({"1": 100, ...}): a number from 1 to the total,
// answered by the first tier, in ascending order, whose running sum reaches
// it; tier 1 when none does (no weights at all).
int pick_tier(const Dict& weights, const DrawFn& draw);

struct BotRun {
  RunRef run;
  int budget = 0;
  int gold_left = 0;
  int draws = 0;
  // The draw cap ended the buying while gold and room were left.
  bool short_of_draws = false;
};

// One bot run for `round`: a fresh run of the bot set at round and shop rank
// `round`, a trainer that may be uploaded, its trinkets, creatures bought
// from the budget, the strongest six on the team, the bench empty.
BotRun build_bot_run(const GameDatabase& db, int round, Pcg32& rng);

// Spends `gold` on creatures of the run's roster drawn by `weights`; answers
// the creatures held, in purchase order (levels raised on repeat purchases).
struct Purchases {
  std::vector<MonsterRef> held;
  int gold_left = 0;
  int draws = 0;
  bool short_of_draws = false;
};
Purchases buy_creatures(const RunData& run, const Dict& weights, int gold, Pcg32& rng);

// Sorts by score, highest first (stable), and seats the first six.
void seat_creatures(RunData& run, std::vector<MonsterRef> held);

}  // namespace kelvari::tools::bots
