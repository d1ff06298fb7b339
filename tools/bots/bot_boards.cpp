/*
 * Turns a round number into a complete bot run. `build_bot_run` sets up the run, draws trainer and
 * trinkets, works out the budget, lets `buy_creatures` spend it by the shop's odds and has
 * `seat_creatures` place the result. One generator passes through all these steps, so their order
 * is part of what makes a seed repeatable.
 */
#include "bots/bot_boards.h"

#include <algorithm>

#include "engine/core/numbers.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/run/run_seeds.h"
#include "game/run/run_trinkets.h"
#include "game/shop/shop_manager.h"

namespace kelvari::tools::bots {

namespace {

// Weights of higher tiers are ignored both in the draw and in the check for affordable creatures.
constexpr int TOP_WEIGHTED_TIER = 5;

// Grows by 5 a round from 30 in round 1 and stays at 105 from round 16 on.
int round_income(int round) { return 25 + std::min(80, 5 * round); }

// A missing, non-numeric or negative weight counts as 0, and fractions are cut off.
int64_t weight_of(const Dict& weights, int tier) {
  const Dict* w = dict_get(weights, ShopManager::tier_key(tier));
  return w && w->is_number() ? std::max<int64_t>(0, static_cast<int64_t>(w->get<double>())) : 0;
}

// Skips tiers of weight 0, as the draw cannot land on them. With no weights at all it answers
// false, so `buy_creatures` stops before `pick_tier` would fall back to tier 1.
bool anything_affordable(const RunData& run, const Dict& weights, int gold) {
  for (int tier = 1; tier <= TOP_WEIGHTED_TIER; ++tier) {
    if (weight_of(weights, tier) == 0) continue;
    for (const SpeciesRef& s : run.get_species_pool(tier))
      if (s->cost <= gold) return true;
  }
  return false;
}

}  // namespace

int bot_budget(int round) {
  int64_t sum = 0;
  for (int r = 1; r <= round; ++r) sum += round_income(r);
  // Multiplies before dividing, so the fraction is lost only once: round 3 sums 30 + 35 + 40 = 105
  // and yields 84.
  return static_cast<int>(sum * 8 / 10);
}

std::vector<int> bot_trinket_tiers(int round) {
  std::vector<int> tiers;
  // Whole division: round 11 gives two trinkets, both of tier 1.
  for (int t = 0; t < std::max(0, round) / 4; ++t) tiers.push_back(std::min(3, 1 + t / 2));
  return tiers;
}

// A tier weighs as much as two levels: tier 3 at level 1 and tier 2 at level 3 both score 7.
int bot_score(const MonsterInstance& monster) {
  return (monster.data ? monster.data->tier : 0) * 2 + monster.level;
}

std::string bot_user_id(int round, int index, int64_t unix_seconds) {
  return format("bot_rnd%d_%d_%lld", round, index, static_cast<long long>(unix_seconds));
}

int pick_tier(const Dict& weights, const DrawFn& draw) {
  int64_t total = 0;
  for (int tier = 1; tier <= TOP_WEIGHTED_TIER; ++tier) total += weight_of(weights, tier);
  if (total <= 0) return 1;
  // With weights 70 and 30, a draw of 70 picks tier 1 and 71 picks tier 2.
  const int64_t drawn = draw(1, total);
  int64_t running = 0;
  for (int tier = 1; tier <= TOP_WEIGHTED_TIER; ++tier) {
    running += weight_of(weights, tier);
    if (weight_of(weights, tier) > 0 && running >= drawn) return tier;
  }
  return 1;
}

Purchases buy_creatures(const RunData& run, const Dict& weights, int gold, Pcg32& rng) {
  Purchases out;
  out.gold_left = gold;
  const DrawFn draw = [&rng](int64_t from, int64_t to) { return rng.randi_range(from, to); };
  while (out.gold_left >= MIN_GOLD && static_cast<int>(out.held.size()) < MAX_HELD) {
    if (out.draws >= MAX_DRAWS) {
      out.short_of_draws = true;
      break;
    }
    // Content where nothing drawable is affordable ends the buying at once.
    if (!anything_affordable(run, weights, out.gold_left)) break;
    // Counted before the draw can fail, so empty pools and creatures that cost too much use up the
    // cap as well and the loop must end.
    ++out.draws;
    const std::vector<SpeciesRef> pool = run.get_species_pool(pick_tier(weights, draw));
    if (pool.empty()) continue;
    const SpeciesRef& species = pool[static_cast<size_t>(rng.randi_range(0, static_cast<int64_t>(pool.size()) - 1))];
    // A creature that costs too much is a lost draw; nothing cheaper is picked in its place.
    if (species->cost > out.gold_left) continue;
    out.gold_left -= species->cost;
    // A repeat purchase raises a held copy and takes no new place, so `MAX_HELD` limits creatures,
    // not purchases. Once every copy is at the top level, the next purchase starts another.
    const auto copy = std::find_if(out.held.begin(), out.held.end(), [&](const MonsterRef& m) {
      return m->data->id == species->id && m->level < MAX_LEVEL;
    });
    if (copy != out.held.end())
      (*copy)->level_up((*copy)->level + 1);
    else
      out.held.push_back(MonsterInstance::create(species, false));
  }
  return out;
}

void seat_creatures(RunData& run, std::vector<MonsterRef> held) {
  std::stable_sort(held.begin(), held.end(),
                   [](const MonsterRef& a, const MonsterRef& b) { return bot_score(*a) > bot_score(*b); });
  // Clears both rows first, so earlier creatures are gone and unused slots are null. Creatures
  // past the team size are dropped, not benched.
  run.team.assign(RunData::TEAM_SIZE, nullptr);
  run.bench.assign(RunData::BENCH_SIZE, nullptr);
  for (size_t slot = 0; slot < held.size() && slot < static_cast<size_t>(RunData::TEAM_SIZE); ++slot)
    run.team[slot] = held[slot];
}

BotRun build_bot_run(const GameDatabase& db, int round, Pcg32& rng) {
  BotRun out;
  out.run = RunData::create_new();
  RunData& run = *out.run;
  run.active_set_id = BOT_SET;
  run.current_round = round;
  run.shop_rank = round;
  // The check battle and any replay of the board draw from this.
  run.seeds().current_seed = static_cast<int64_t>(rng.next_u32());

  // A trainer whose boards never join the pool would make the bot vanish.
  const std::vector<TrainerRef> trainers =
      db.get_random_trainers(1, {std::string(RunData::UNLISTED_TRAINER_ID)}, run.active_set_id, &rng);
  const std::string trainer = trainers.empty() ? "" : trainers.front()->id;

  for (int tier : bot_trinket_tiers(round)) {
    const std::vector<TrinketRef> drawn = db.get_random_trinkets_by_tier(tier, 1, {}, nullptr, &rng);
    // A tier without a trinket to draw is passed over, so a bot may hold fewer than its round
    // allows.
    if (!drawn.empty()) run.trinkets().held.push_back(drawn.front()->id);
  }

  out.budget = bot_budget(round);
  Purchases bought = buy_creatures(run, ShopManager::get_tier_weights(run.shop_rank), out.budget, rng);
  out.gold_left = bought.gold_left;
  out.draws = bought.draws;
  out.short_of_draws = bought.short_of_draws;
  seat_creatures(run, std::move(bought.held));
  run.equip_trainer(trainer);
  return out;
}

}  // namespace kelvari::tools::bots
