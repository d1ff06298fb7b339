/*
 * Plays runs without a player by turning each driver step into calls on the `RoundDriver`.
 * `play_whole_run` starts a run and repeats `play_one_step`, which handles picks through the
 * policy's `pick` and hands a shop turn to its `play_shop` before it searches and fights. The
 * policies act only through the driver, which may refuse any call, so loops here are bounded and a
 * refusal is a normal outcome. Random draws come from the policy's own generator, so their order
 * is part of what a seed reproduces.
 */
#include "game/rounds/play_policy.h"

#include <algorithm>
#include <variant>

#include "game/model/event_option.h"
#include "game/run/run_manager.h"
#include "game/shop/shop_manager.h"

namespace kelvari {

namespace {

// Draws a played shop turn makes before it gives the search up (the screen
// would go on retrying; a run of the tool moves on).
constexpr int SEARCH_DRAWS = 3;

// The sign is tested before the cast, which would turn -1 into a huge index.
bool in_option_range(const EventData& ev, int index) {
  return index >= 0 && static_cast<size_t>(index) < ev.options.size();
}

// Indexed by random draws, so changing the order changes what a seed plays.
constexpr const char* ZONES[] = {"team", "bench"};

// A spot on the board; index -1 means that none was found.
struct Place {
  std::string zone;
  int index = -1;
};

// Team places are filled before bench places, so a new creature fights if it can.
Place first_free_place(const RunData& run) {
  for (size_t i = 0; i < run.team.size(); ++i)
    if (!run.team[i]) return {"team", static_cast<int>(i)};
  for (size_t i = 0; i < run.bench.size(); ++i)
    if (!run.bench[i]) return {"bench", static_cast<int>(i)};
  return {};
}

// One tier weighs 10 and one level 7: tier 1 at level 3 scores 31 and beats tier 2 at level 1 with
// 27. A creature without data counts as tier 1.
int strength(const MonsterInstance& m) { return (m.data ? m.data->tier : 1) * 10 + m.level * 7; }

// The weakest creature on the board, bench first on a tie.
Place weakest_place(const RunData& run) {
  Place best;
  int lowest = 1 << 30;
  for (const char* zone : {"bench", "team"}) {
    const MonsterList& list = std::string_view(zone) == "team" ? run.team : run.bench;
    // The strict comparison keeps the first of equals, which is why the bench is walked first.
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] && strength(*list[i]) < lowest) {
        lowest = strength(*list[i]);
        best = {zone, static_cast<int>(i)};
      }
  }
  return best;
}

// Creatures already at the top merge level are passed over, since another copy would not merge
// with them.
bool owns_species(const RunData& run, const std::string& id) {
  for (const MonsterList* list : {&run.team, &run.bench})
    for (const MonsterRef& m : *list)
      if (m && m->data && m->data->id == id && m->level < RunManager::MERGE_MAX_LEVEL) return true;
  return false;
}

// Empties the overflow: into free places first, then sold.
void clear_overflow(RoundDriver& driver) {
  // Entry 0 is handled on each pass and the run is read anew. The limit of 16 ends the loop if the
  // driver keeps refusing and the overflow stays as it was.
  for (int guard = 0; guard < 16; ++guard) {
    const RunRef run = driver.run();
    if (!run || run->overflow.empty() || driver.step() != DriverStep::SHOP) return;
    const Place free = first_free_place(*run);
    if (free.index >= 0)
      driver.place(0, free.zone, free.index);
    else
      driver.sell("overflow", 0);
  }
}

// Takes random actions without checking them first; the results are ignored here, and the driver
// counts the refusals.
class RandomPolicy : public PlayPolicy {
 public:
  using PlayPolicy::PlayPolicy;
  void play_shop(RoundDriver& driver) override {
    const int actions = static_cast<int>(rng.randi_range(2, 10));
    // An action can open a pick or end the run, so the step is tested before each one.
    for (int a = 0; a < actions && driver.step() == DriverStep::SHOP; ++a) {
      const RunRef run = driver.run();
      // One roll picks the action by bands: 50% buy, 8% buy to a place, 10% sell, 12% reroll, 15%
      // swap and 5% freeze.
      const uint32_t roll = rng.next_u32() % 100;
      if (roll < 50) {
        driver.buy(static_cast<int>(rng.next_u32() % ShopManager::TOTAL_SLOTS));
      } else if (roll < 58) {
        const char* zone = ZONES[rng.next_u32() % 2];
        const int size = std::string_view(zone) == "team" ? RunData::TEAM_SIZE : RunData::BENCH_SIZE;
        // Drawn one by one: the arguments of one call run in an order each
        // compiler picks, and a seeded run must replay alike on every build.
        const int place = static_cast<int>(rng.next_u32() % size);
        const int slot = static_cast<int>(rng.next_u32() % ShopManager::TOTAL_SLOTS);
        driver.buy_to(slot, zone, place);
      } else if (roll < 68) {
        const char* zone = ZONES[rng.next_u32() % 2];
        const int size = std::string_view(zone) == "team" ? RunData::TEAM_SIZE : RunData::BENCH_SIZE;
        driver.sell(zone, static_cast<int>(rng.next_u32() % size));
      } else if (roll < 80) {
        driver.reroll();
      } else if (roll < 95) {
        const char* from = ZONES[rng.next_u32() % 2];
        const char* to = ZONES[rng.next_u32() % 2];
        auto size = [](const char* z) {
          return std::string_view(z) == "team" ? RunData::TEAM_SIZE : RunData::BENCH_SIZE;
        };
        // The target index is drawn before the source index; exchanging the two lines would change
        // the replay of a seed.
        const int to_index = static_cast<int>(rng.next_u32() % size(to));
        const int from_index = static_cast<int>(rng.next_u32() % size(from));
        driver.swap(from, from_index, to, to_index);
      } else {
        driver.toggle_freeze();
      }
    }
    clear_overflow(driver);
  }
};

// Does one thing per pass (buy, sell or reroll) and then reads the shop and the run again, because
// each action changes gold, places or offers.
class GreedyPolicy : public PlayPolicy {
 public:
  using PlayPolicy::PlayPolicy;
  void play_shop(RoundDriver& driver) override {
    int rerolls = 0;
    // The turn ends at a `break`, when the step changes or after 24 passes, whichever comes first.
    for (int guard = 0; guard < 24 && driver.step() == DriverStep::SHOP; ++guard) {
      const RunRef run = driver.run();
      const ShopManager* shop = driver.shop();
      if (!run || !shop) return;
      int best_slot = -1;
      int best_score = -1;
      bool best_merges = false;
      // Finds the best offer within the gold at hand. A tier 1 copy of an owned species scores 17
      // + 25 = 42 and beats a new tier 3 creature with 37. An item is noted with score 0 only
      // while no slot is chosen, so a creature found later in the shelf replaces it.
      for (int i = 0; i < ShopManager::TOTAL_SLOTS; ++i) {
        const ShelfContent& offer = shop->current_shop_items[static_cast<size_t>(i)];
        if (const auto* m = std::get_if<MonsterRef>(&offer); m && *m && (*m)->data) {
          if ((*m)->get_gold_cost() > run->gold) continue;
          const bool merges = owns_species(*run, (*m)->data->id);
          const int score = strength(**m) + (merges ? 25 : 0);
          // Only a higher score replaces the choice, so the leftmost of equal offers wins.
          if (score > best_score) best_slot = i, best_score = score, best_merges = merges;
        } else if (const auto* item = std::get_if<ItemRef>(&offer); item && *item) {
          // Items help as soon as the creatures are bought.
          if ((*item)->cost <= run->gold && run->gold >= 12 && best_slot < 0) best_slot = i, best_score = 0;
        }
      }
      if (best_slot >= 0) {
        const bool is_creature =
            std::holds_alternative<MonsterRef>(shop->current_shop_items[static_cast<size_t>(best_slot)]);
        // A full board needs a sale first, except for a copy that should merge. An offer no
        // stronger than the weakest creature ends the turn.
        if (is_creature && !best_merges && first_free_place(*run).index < 0) {
          const Place weak = weakest_place(*run);
          const auto& offer = std::get<MonsterRef>(shop->current_shop_items[static_cast<size_t>(best_slot)]);
          if (weak.index < 0 ||
              strength(*offer) <=
                  strength(*(weak.zone == "team" ? run->team : run->bench)[static_cast<size_t>(weak.index)]))
            break;
          // Only the sale happens in this pass; the next one scores the shelf again with the new
          // gold and the free place.
          driver.sell(weak.zone, weak.index);
          continue;
        }
        // A refused purchase ends the turn, since the next pass would choose the same slot again.
        if (!driver.buy(best_slot).ok()) break;
        continue;
      }
      // At most three rerolls a turn, each leaving at least 3 gold after its cost.
      if (rerolls < 3 && run->gold >= ShopManager::REROLL_COST + 3 && driver.reroll().ok()) {
        ++rerolls;
        continue;
      }
      break;
    }
    clear_overflow(driver);
  }
  // Takes the first option without a draw; -1 says there was nothing to pick.
  int pick(RoundDriver&, DriverStep, int options) override { return options > 0 ? 0 : -1; }
};

}  // namespace

// An empty choice gives -1 and uses no draw.
int PlayPolicy::pick(RoundDriver&, DriverStep, int options) {
  return options > 0 ? static_cast<int>(rng.next_u32() % static_cast<uint32_t>(options)) : -1;
}

std::unique_ptr<PlayPolicy> make_play_policy(std::string_view name, uint64_t seed) {
  if (name == "random") return std::make_unique<RandomPolicy>(seed);
  if (name == "greedy") return std::make_unique<GreedyPolicy>(seed);
  return nullptr;
}

bool play_one_step(RoundDriver& driver, PlayPolicy& policy, RunTally& tally, bool continue_endless) {
  ++tally.steps;
  RunManager& rm = driver.manager();
  switch (driver.step()) {
    case DriverStep::NO_RUN:
      return false;
    case DriverStep::TRAINER_SELECT: {
      const auto options = driver.trainer_options();
      // With no options `pick` gives -1, which is raised to 0; the driver then refuses the index
      // and the step stays where it is.
      driver.choose_trainer(
          std::max(0, policy.pick(driver, DriverStep::TRAINER_SELECT, static_cast<int>(options.size()))));
      break;
    }
    case DriverStep::SHOP: {
      // One step is a whole shop turn: open, act, search, fight; in the
      // screen's calls, so a run of the tool plays as a player's does.
      if (!driver.shop_open() && !driver.begin_shop().ok()) break;
      if (!driver.shop_ready() && !driver.ready_shop().ok()) break;
      // The shop-ready hooks may have opened a pick. The next calls resolve it and then come back
      // to this shop, which is still open and ready.
      if (driver.step() != DriverStep::SHOP) break;
      // The manager's counter runs on across turns, so only the growth during this turn is added.
      const int merges_before = rm.level_up_rewards_generated();
      policy.play_shop(driver);
      tally.merges += rm.level_up_rewards_generated() - merges_before;
      // Nothing is searched when an action led to a pick, or when creatures still wait in the
      // overflow, which makes `start_search` refuse.
      if (driver.step() != DriverStep::SHOP || !driver.start_search().ok()) break;
      // Only a draw that found nobody is repeated. If all three fail, the next step plays another
      // shop turn.
      for (int draw = 0; draw < SEARCH_DRAWS; ++draw) {
        const DriverResult drew = driver.draw_opponent();
        if (drew.ok()) {
          driver.begin_battle();
          break;
        }
        if (drew.reason != RoundDriver::NO_OPPONENT) break;
      }
      break;
    }
    case DriverStep::MASK_SELECT: {
      const auto options = driver.mask_options();
      driver.choose_mask(std::max(0, policy.pick(driver, DriverStep::MASK_SELECT, static_cast<int>(options.size()))));
      break;
    }
    case DriverStep::TRINKET_SELECT: {
      const auto options = driver.trinket_options();
      // A reward the content no longer knows is cleared, as the screen does.
      if (options.empty()) {
        // Without this the step would stay at the trinket pick, as there is no index to choose.
        driver.drop_unknown_reward();
        break;
      }
      // Take-all whenever the run offers it: every trinket beats any one.
      const int pick = std::max(0, policy.pick(driver, DriverStep::TRINKET_SELECT, static_cast<int>(options.size())));
      if (driver.choose_trinket(pick, driver.trinket_take_all_offered()).ok()) ++tally.gifts;
      break;
    }
    case DriverStep::BATTLE:
      driver.begin_battle();
      break;
    case DriverStep::BATTLE_OVER: {
      const BattleReport& report = driver.battle_result();
      ++tally.rounds;
      // A battle stopped by the tick limit has `won` false and counts as a loss.
      if (report.won)
        ++tally.wins;
      else
        ++tally.losses;
      driver.finish_battle();
      break;
    }
    case DriverStep::EVENT: {
      const EventRef ev = driver.event();
      // An event whose content is gone counts as having one option, so that index 0 is sent and
      // dismisses it.
      const int options = ev ? static_cast<int>(ev->options.size()) : 1;
      int choice = std::max(0, policy.pick(driver, DriverStep::EVENT, options));
      // Options that work on a creature get the strongest team creature they
      // accept, as the screen's confirm allows; an option none accepts gives
      // way to the next one that can be taken.
      const RunRef run = driver.run();
      // Gives the team index of the strongest accepted creature, -2 when the option needs no
      // target, and -1 when it cannot be taken.
      auto target_for = [&](int option_index) -> int {
        if (!ev || !run || !in_option_range(*ev, option_index)) return -1;
        const EventOptionData& data = ev->options[static_cast<size_t>(option_index)];
        const auto option = EventOption::make(data.option_script, data.settings);
        if (!option || !option->requires_target()) return -2;
        int best = -1;
        for (size_t i = 0; i < run->team.size(); ++i)
          if (run->team[i] && option->is_valid_target(*run->team[i]) &&
              (best < 0 || strength(*run->team[i]) > strength(*run->team[static_cast<size_t>(best)])))
            best = static_cast<int>(i);
        return best;
      };
      int index = target_for(choice);
      // Tries the other options in a circle: a choice of 2 out of 4 goes on with 3, 0 and 1. If
      // none can be taken, the first choice is kept and sent without a target.
      for (int step = 1; index == -1 && ev && step < options; ++step) {
        const int next = (choice + step) % options;
        if ((index = target_for(next)) != -1) choice = next;
      }
      // Both negative results mean no target, so they become an empty zone and index -1.
      const std::string zone = index >= 0 ? "team" : "";
      if (driver.choose_event(choice, zone, std::max(index, -1)).ok()) ++tally.events;
      break;
    }
    case DriverStep::RUN_SUMMARY: {
      tally.reached_summary = true;
      const RunRef finished = driver.run();
      // Only a run that is not yet endless can go on. If the driver refuses, as for a lost run,
      // the summary is closed below.
      if (continue_endless && finished && !finished->is_endless_mode && driver.continue_endless().ok()) {
        tally.endless = true;
        break;
      }
      driver.close_summary();
      return false;
    }
  }
  return true;
}

RunTally play_whole_run(RoundDriver& driver, PlayPolicy& policy, const PlayRunOptions& options) {
  RunTally tally;
  // The driver's counters run on over several runs, so the tally takes the difference.
  const DriverCounters before = driver.counters();
  if (driver.start_run(options.start).ok()) {
    // Leaving the loop through `before_step` or the step limit does not close the run; the driver
    // still stands in it.
    for (int step_no = 0; step_no < options.max_steps; ++step_no) {
      if (options.before_step && !options.before_step(driver, step_no)) break;
      if (!play_one_step(driver, policy, tally, options.continue_endless)) break;
    }
  }
  tally.purchases = driver.counters().purchases - before.purchases;
  tally.refusals = driver.counters().refusals - before.refusals;
  return tally;
}

}  // namespace kelvari
