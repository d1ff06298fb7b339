#pragma once
// A small world for run manager tests: content with ordinary species, one
// group whose evolved form is the preferred merge survivor (emberpaw/oniclaw),
// a species that merges indefinitely and a mythical; trainers whose passives
// lower the merge requirement, repeat the bought hook or forecast gold; the
// signal hub; and doubles of the provider, cache, save store, profile, sign-in
// and settings services. Every test gets fresh services and a fresh scheduler.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/core/services.h"
#include "game/database/content_tree.h"
#include "game/database/game_database.h"
#include "game/run/run_manager.h"
#include "game/services/fake_services.h"
#include "game/services/signal_bus.h"
#include "game/storage/fake_data_provider.h"

namespace kelvari::rmtest {

// "<species>:<hook>" for each hook the test ability heard, in order.
std::vector<std::string>& heard();
size_t heard_count(const std::string& entry);
const testkit::ContentTree& world();

class RunManagerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  RunManager& manager(std::shared_ptr<const CuratedRunRules> curated = nullptr);
  // A new casual run on the starter set for a player who has played before.
  RunData& started(int games_played = 3);
  MonsterRef monster(const std::string& species_id, int level = 1);
  // Fills every empty team and bench slot with distinct fillers.
  void fill_board();
  // Lets every cascade wait run out.
  void settle() { Scheduler::main().run_for(2.0, 40); }

  GameDatabase* _db = nullptr;
  SignalBus* _bus = nullptr;
  testkit::FakeUserServices* _user = nullptr;
  testkit::FakeAuthServices* _auth = nullptr;
  testkit::FakeSettingsServices* _settings = nullptr;
  testkit::FakeOpponentCache* _cache = nullptr;
  testkit::FakeLocalSaveStore* _store = nullptr;
  testkit::FakeDataProvider* _provider = nullptr;
  RunManager* _rm = nullptr;
};

}  // namespace kelvari::rmtest
