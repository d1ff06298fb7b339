#include "game/presentation/entry/dev_screens.h"

#include <functional>

#include "engine/core/random.h"
#include "game/database/game_database.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"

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

// A new run of the set with the first trainer chosen, at its first shop.
bool new_run_at_shop(const DevScreenStart& start, RunManager& manager, Dict& data, std::string* error) {
  if (!new_run_at_trainer_pick(start, manager, data, error)) return false;
  RoundDriver driver(manager);
  if (const DriverResult r = driver.choose_trainer(0); !r.ok()) return fail(error, "no trainer was chosen: " + r.reason);
  if (driver.step() != DriverStep::SHOP)
    return fail(error, "the run is at " + std::string(driver_step_name(driver.step())) + ", not the shop");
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
  };
  return table;
}

}  // namespace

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
