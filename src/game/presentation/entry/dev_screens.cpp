#include "game/presentation/entry/dev_screens.h"

#include <functional>
#include <variant>

#include "engine/core/random.h"
#include "game/database/game_database.h"
#include "game/rounds/round_driver.h"
#include "game/shop/shop_manager.h"
#include "game/model/monster_instance.h"
#include "game/run/run_manager.h"
#include "game/run/run_trinkets.h"
#include "game/run/run_vitals.h"

namespace kelvari {

namespace {

using Prepare = std::function<bool(const DevScreenStart&, RunManager&, Dict&, std::string*)>;

struct Row {
  const char* screen;
  Prepare prepare;
};

bool fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return false;
}

// A new run of the set, stopped at the trainer pick.
bool new_run_at_trainer_pick(const DevScreenStart& start, RunManager& manager, Dict&, std::string* error) {
  RoundDriver driver(manager);
  RunStart run;
  run.set_id = start.set_id;
  if (const DriverResult r = driver.start_run(run); !r.ok()) return fail(error, "the run did not start: " + r.reason);
  if (driver.step() != DriverStep::TRAINER_SELECT)
    return fail(error, "the new run is at " + std::string(driver_step_name(driver.step())) + ", not the trainer pick");
  return true;
}

// A new run of the set with the first trainer of a new player's first offer,
// at its first shop. Chosen without an offer, so the start is the same
// whatever the profile was offered before and whether it has loaded yet, and
// the player's offer memory is left alone.
bool new_run_at_shop(const DevScreenStart& start, RunManager& manager, Dict& data, std::string* error) {
  RoundDriver driver(manager);
  RunStart run;
  run.set_id = start.set_id;
  const GameDatabase* db = GameDatabase::find();
  for (const std::string& id : RoundDriver::scripted_trainer_offer(0))
    if (db && db->get_trainer_by_id(id)) {
      run.trainer_id = id;
      break;
    }
  if (run.trainer_id.empty()) {
    // Content without those trainers: the pick as a player makes it.
    if (!new_run_at_trainer_pick(start, manager, data, error)) return false;
    if (const DriverResult r = driver.choose_trainer(0); !r.ok())
      return fail(error, "no trainer was chosen: " + r.reason);
  } else if (const DriverResult r = driver.start_run(run); !r.ok()) {
    return fail(error, "the run did not start: " + r.reason);
  }
  if (driver.step() != DriverStep::SHOP)
    return fail(error, "the run is at " + std::string(driver_step_name(driver.step())) + ", not the shop");
  return true;
}

// How a finished run of a development start ended.
struct FinishedRun {
  int wins = 0;
  int round = 0;
  int lives = 0;
  bool endless = false;
  bool second_chance = false;
};

// A run of the set played to its first shop with a few creatures bought and
// trinkets held and used, then marked as ended the way `end` says and handed
// over as the summary gets it: no longer the live run.
bool finished_run(const DevScreenStart& start, RunManager& manager, Dict& data, std::string* error,
                  const FinishedRun& end) {
  if (!new_run_at_shop(start, manager, data, error)) return false;
  RoundDriver driver(manager);
  if (const DriverResult r = driver.open_shop(); !r.ok()) return fail(error, "the shop did not open: " + r.reason);
  RunRef run = driver.run();
  if (!run) return fail(error, "no run at the shop");
  // Enough gold to fill the team from the first shelf.
  run->gold = 99;
  for (int slot = 0; slot < 5; ++slot) (void)driver.buy(slot);
  const GameDatabase* db = GameDatabase::find();
  std::vector<std::string> ids;
  for (int tier = 1; tier <= 3 && ids.size() < 4; ++tier)
    for (const TrinketRef& t : db->get_all_valid_trinkets_by_tier(tier, start.set_id))
      if (ids.size() < 4 && t) ids.push_back(t->id);
  if (!ids.empty()) {
    run->trinkets().held.push_back(ids.front());
    run->trinkets().held.push_back(ids.front());
    for (size_t i = 1; i < ids.size(); ++i) (i % 2 ? run->trinkets().used : run->trinkets().held).push_back(ids[i]);
    run->trinkets().used.push_back(ids.front());
  }
  run->current_wins = end.wins;
  run->current_round = end.round;
  run->vitals().lives = end.lives;
  run->vitals().has_used_second_chance = end.second_chance;
  run->is_endless_mode = end.endless;
  data = Dict{{"run_data", run->to_dictionary()}};
  manager.end_run();
  return true;
}

// A new run at its first shop with what the gold buys on the team: the battle
// screen then searches its opponent and fights it.
bool new_run_at_battle(const DevScreenStart& start, RunManager& manager, Dict& data, std::string* error) {
  if (!new_run_at_shop(start, manager, data, error)) return false;
  RoundDriver driver(manager);
  driver.resume();
  if (const DriverResult r = driver.open_shop(); !r.ok()) return fail(error, "the shop did not open: " + r.reason);
  for (int slot = 0; slot < 8; ++slot) driver.buy(slot);
  if (driver.step() != DriverStep::SHOP)
    return fail(error, "the run is at " + std::string(driver_step_name(driver.step())) + ", not the shop");
  manager.save_full();
  return true;
}

// A new run after its first battle with the gem cave waiting: the event the
// next round meets, on a board with what the gold bought.
bool new_run_at_event(const DevScreenStart& start, RunManager& manager, Dict& data, std::string* error) {
  if (!new_run_at_battle(start, manager, data, error)) return false;
  const GameDatabase* db = GameDatabase::find();
  if (!db || !db->get_event_by_id("gem_cave")) return fail(error, "no gem cave event in the content");
  manager.data()->pending_event_id = "gem_cave";
  manager.save_full();
  return true;
}

// A run whose battle before round `round` has just ended and left `event`
// waiting: the board its first shop's gold bought, and the rounds and wins of
// a run that far on. With `last_life_lost` the battle took the last life: the
// second chance comes first and the round's event waits behind it.
bool run_before_event_round(const DevScreenStart& start, RunManager& manager, Dict& data, std::string* error,
                            int round, const std::string& event, bool last_life_lost) {
  if (!new_run_at_battle(start, manager, data, error)) return false;
  const GameDatabase* db = GameDatabase::find();
  if (!db || !db->get_event_by_id(event)) return fail(error, "no event \"" + event + "\" in the content");
  RunData& run = *manager.data();
  run.current_round = round - 1;
  run.current_wins = (round - 1) / 2;
  // The next shop begins the round the event comes before.
  run.pending_round_start = true;
  if (last_life_lost) {
    run.vitals().lives = RunVitals::SECOND_CHANCE_LIVES;
    run.vitals().has_used_second_chance = true;
    run.pending_event_id = std::string(RunManager::SECOND_CHANCE_EVENT_ID);
    run.queued_event_id = event;
  } else {
    run.pending_event_id = event;
  }
  manager.save_full();
  return true;
}

// A new run at its first shop with two copies of the first offer's creature on
// the team: buying the offer merges the three, and the creature that levels up
// leaves a trinket reward in the shop.
bool new_run_at_shop_before_a_merge(const DevScreenStart& start, RunManager& manager, Dict& data,
                                    std::string* error) {
  if (!new_run_at_shop(start, manager, data, error)) return false;
  RoundDriver driver(manager);
  driver.resume();
  if (const DriverResult r = driver.open_shop(); !r.ok()) return fail(error, "the shop did not open: " + r.reason);
  const ShopManager* shop = driver.shop();
  const auto* offer = shop && !shop->shelf().empty() ? std::get_if<MonsterRef>(&shop->shelf().front()) : nullptr;
  if (!offer || !*offer || !(*offer)->data) return fail(error, "the first offer is no creature");
  RunData& run = *manager.data();
  int placed = 0;
  for (MonsterRef& place : run.team)
    if (!place && placed < 2) {
      place = MonsterInstance::create((*offer)->data);
      ++placed;
    }
  if (placed < 2) return fail(error, "no room on the team for two copies");
  manager.save_full();
  return true;
}

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"title",
       [](const DevScreenStart&, RunManager&, Dict& data, std::string*) {
         data = Dict{{"logged_in", true}};
         return true;
       }},
      {"trainer_select", new_run_at_trainer_pick},
      {"shop", new_run_at_shop},
      {"run_summary",
       [](const DevScreenStart& s, RunManager& m, Dict& d, std::string* e) {
         return finished_run(s, m, d, e, {RunManager::WIN_TARGET, 12, 2, false, true});
       }},
      {"run_summary_lost",
       [](const DevScreenStart& s, RunManager& m, Dict& d, std::string* e) {
         return finished_run(s, m, d, e, {3, 9, 0, false, true});
       }},
      {"run_summary_endless",
       [](const DevScreenStart& s, RunManager& m, Dict& d, std::string* e) {
         return finished_run(s, m, d, e, {17, 19, 1, true, false});
       }},
      {"battle", new_run_at_battle},
      {"event", new_run_at_event},
      {"event_round_3",
       [](const DevScreenStart& s, RunManager& m, Dict& d, std::string* e) {
         return run_before_event_round(s, m, d, e, 3, "falling_star", false);
       }},
      {"event_round_6",
       [](const DevScreenStart& s, RunManager& m, Dict& d, std::string* e) {
         return run_before_event_round(s, m, d, e, 6, "gem_cave", true);
       }},
      {"event_round_9",
       [](const DevScreenStart& s, RunManager& m, Dict& d, std::string* e) {
         return run_before_event_round(s, m, d, e, 9, "dragon_tamer", false);
       }},
      {"shop_reward", new_run_at_shop_before_a_merge},
  };
  return table;
}

}  // namespace

std::string dev_screen_transition(const std::string& start) {
  // The summary's starts differ in how the run ended; they all enter the summary.
  if (start.starts_with("run_summary")) return "run_summary";
  // The rounds' events all enter the event screen; the shop before a merge is the shop.
  if (start.starts_with("event_round_")) return "event";
  if (start == "shop_reward") return "shop";
  return start;
}

std::vector<std::string> dev_screen_names() {
  std::vector<std::string> names;
  for (const Row& r : rows()) names.emplace_back(r.screen);
  return names;
}

bool prepare_dev_screen(const DevScreenStart& start, Dict& data, std::string* error) {
  const Row* row = nullptr;
  for (const Row& r : rows())
    if (start.screen == r.screen) row = &r;
  if (!row) {
    std::string known;
    for (const std::string& n : dev_screen_names()) known += (known.empty() ? "" : ", ") + n;
    return fail(error, "no development start for the screen \"" + start.screen + "\" (known: " + known + ")");
  }
  const GameDatabase* db = GameDatabase::find();
  if (!db || !db->get_set_by_id(start.set_id)) return fail(error, "no set \"" + start.set_id + "\" in the content");
  RunManager* manager = RunManager::find();
  if (!manager) return fail(error, "no run manager");
  // Every draw of the run comes from this seed, so a start is the same every time.
  unseeded_rng().seed(static_cast<uint64_t>(start.seed));
  data = Dict::object();
  return row->prepare(start, *manager, data, error);
}

}  // namespace kelvari
