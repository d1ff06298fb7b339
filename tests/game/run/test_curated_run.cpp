// The scripted first run: shelves per trainer, the schedule and the reroll
// shelf, hidden controls, the sale refusal, the authored opponents and their
// names, the swim coach's grant and the shiny hold-back.

#include <set>

#include "engine/core/numbers.h"
#include "engine/core/random.h"
#include "game/database/game_database.h"
#include "game/run/opponent_names.h"
#include "game/run/run_seeds.h"
#include "game/run/test_opponents_fixture.h"
#include "game/shop/shop_manager.h"

namespace kelvari::opptest {
namespace {

using Curated = OpponentTest;

// "species", "shiny:species", "item:id" or "" for each place of a built shelf.
std::vector<std::string> describe(const ShelfContents& shelf) {
  std::vector<std::string> out;
  for (const ShelfContent& c : shelf) {
    if (const auto* m = std::get_if<MonsterRef>(&c); m && *m)
      out.push_back(((*m)->is_shiny ? "shiny:" : "") + (*m)->data->id);
    else if (const auto* i = std::get_if<ItemRef>(&c); i && *i)
      out.push_back("item:" + (*i)->id);
    else
      out.emplace_back();
  }
  return out;
}

RunRef curated_run(int round) {
  RunRef run = RunData::create_new();
  run->is_curated_run = true;
  run->current_round = round;
  return run;
}

using Shelf = std::vector<std::string>;

TEST_F(Curated, EachStartingTrainerHasItsAuthoredShelves) {
  struct Case {
    const char* trainer;
    const char* key;
    Shelf entries;
  };
  const Case cases[] = {
      {"redhead", "r1", {"scorchimp", "magmite", "joltail", "panbud", "venopuff"}},
      {"redhead", "r2a", {"pebbler", "joltail", "panbud", "venopuff", "dribblet"}},
      {"redhead", "r2b", {"scorchimp", "scorchimp", "pebbler", "joltail", "panbud"}},
      {"redhead", "r3", {"magmite", "pebbler", "joltail", "panbud", "item:cake"}},
      {"redhead", "r7", {"shiny:lignite", "magmite", "pebbler", "joltail", "item:cake"}},
      {"swim_coach", "r1", {"dribblet", "pebbler", "joltail", "panbud", "venopuff"}},
      {"swim_coach", "r2a", {"pebbler", "joltail", "panbud", "venopuff", "magmite"}},
      {"swim_coach", "r2b", {"dribblet", "dribblet", "pebbler", "joltail", "panbud"}},
      {"swim_coach", "r3", {"dribblet", "pebbler", "joltail", "panbud", "item:cake"}},
      {"swim_coach", "r7", {"shiny:aster", "dribblet", "pebbler", "joltail", "item:cake"}},
      {"bug_catcher", "r1", {"guardiant", "pebbler", "joltail", "panbud", "venopuff"}},
      {"bug_catcher", "r2a", {"pebbler", "joltail", "panbud", "venopuff", "magmite"}},
      {"bug_catcher", "r2b", {"guardiant", "guardiant", "pebbler", "joltail", "panbud"}},
      {"bug_catcher", "r3", {"spinarai", "pebbler", "joltail", "panbud", "item:cake"}},
      {"bug_catcher", "r7", {"shiny:formiqueen", "spinarai", "pebbler", "joltail", "item:cake"}},
  };
  for (const Case& c : cases) {
    const ShelfContents shelf = CuratedRun::build_shelf(c.trainer, c.key);
    EXPECT_EQ(describe(shelf), c.entries) << c.trainer << " " << c.key;
    EXPECT_EQ(CuratedRun::shelf_has_shiny(shelf), std::string_view(c.key) == "r7") << c.trainer << " " << c.key;
    for (const ShelfContent& entry : shelf) {
      if (const auto* m = std::get_if<MonsterRef>(&entry); m && *m) {
        EXPECT_EQ((*m)->level, 1);
      }
    }
  }
  // The first slot of round 1 is the trainer's target.
  for (std::string_view trainer : CuratedRun::TRAINERS)
    EXPECT_EQ(describe(CuratedRun::build_shelf(trainer, "r1"))[0], CuratedRun::target_species_for(trainer));
  EXPECT_EQ(CuratedRun::target_species_for("redhead"), "scorchimp");
  EXPECT_EQ(CuratedRun::target_species_for("lady"), "");
}

TEST_F(Curated, ShelfItemsAreCopiesOfTheirRecords) {
  const ShelfContents a = CuratedRun::build_shelf("redhead", "r3");
  const ShelfContents b = CuratedRun::build_shelf("redhead", "r3");
  const ItemRef first = std::get<ItemRef>(a[4]);
  EXPECT_NE(first, _db->get_item_by_id("cake"));
  EXPECT_NE(first, std::get<ItemRef>(b[4]));
  EXPECT_EQ(first->cost, _db->get_item_by_id("cake")->cost);
}

TEST_F(Curated, MissingContentLeavesGapsWithWarnings) {
  use_sparse_world();
  LogCapture log;
  EXPECT_TRUE(CuratedRun::build_shelf("lady", "r1").empty());
  EXPECT_TRUE(log.contains("CuratedRun: no shelf 'r1' for trainer 'lady'."));
  EXPECT_TRUE(CuratedRun::build_shelf("redhead", "r9").empty());

  EXPECT_EQ(describe(CuratedRun::build_shelf("redhead", "r3")), (Shelf{"", "pebbler", "", "panbud", ""}));
  EXPECT_TRUE(log.contains("CuratedRun: unknown species id 'magmite'."));
  EXPECT_TRUE(log.contains("CuratedRun: unknown item id 'item:cake'."));

  // The round-2 opponent loses its venopuff; the spinarai move up.
  const RunRef enemy = CuratedRun::build_enemy_run(2);
  EXPECT_EQ(team_ids(*enemy), (std::vector<std::string>{"spinarai", "spinarai"}));
  EXPECT_TRUE(enemy->team[0] && enemy->team[1]);
  EXPECT_TRUE(log.contains("CuratedRun: unknown enemy species id 'venopuff'."));
  const RunRef third = CuratedRun::build_enemy_run(3);
  EXPECT_EQ(third->trainer_id, "");
  EXPECT_TRUE(log.contains("CuratedRun: unknown enemy trainer id 'lady'."));
}

TEST_F(Curated, AShelfOfNothingButUnknownEntriesIsNoShelf) {
  services().create<GameDatabase>(testkit::ContentTree().root());
  EXPECT_TRUE(CuratedRun::build_shelf("redhead", "r1").empty());
}

TEST_F(Curated, ScheduleAndHiddenControls) {
  EXPECT_EQ(CuratedRun::initial_shelf_queue(), (std::vector<std::string>{"r1", "r2a", "r3", "r7"}));
  const std::pair<const char*, int> rounds[] = {{"r1", 1}, {"r2a", 2}, {"r3", 3}, {"r7", 7}, {"r2b", -1}, {"x", -1}};
  for (const auto& [key, round] : rounds) EXPECT_EQ(CuratedRun::earliest_round_for(key), round) << key;

  using Controls = std::vector<std::string>;
  const std::pair<int, Controls> hidden[] = {
      {1, {"reroll", "freeze", "item"}}, {2, {"item"}}, {3, {}}, {7, {}}, {0, {}}};
  for (const auto& [round, controls] : hidden) {
    EXPECT_EQ(CuratedRun::hidden_controls_for(round), controls) << round;
    EXPECT_EQ(CuratedRun::items_hidden_on(round), round == 1 || round == 2) << round;
  }
}

TEST_F(Curated, TheRerollShelfServesOnceInRoundTwoAndOpensSelling) {
  struct Case {
    const char* name;
    bool curated;
    int round;
    int served_round;  // -1: not served
    const char* reroll_shelf;
    bool selling_open;
  };
  const Case cases[] = {
      {"round 1", true, 1, -1, "", false},         {"round 2, first reroll", true, 2, -1, "r2b", false},
      {"round 2, after it", true, 2, 2, "", true}, {"round 3 without it", true, 3, -1, "", true},
      {"not scripted", false, 2, -1, "", true},
  };
  for (const Case& c : cases) {
    RunRef run = curated_run(c.round);
    run->is_curated_run = c.curated;
    if (c.served_round >= 0) run->blackboard[std::string(CuratedRun::REROLL_SERVED_KEY)] = c.served_round;
    EXPECT_EQ(CuratedRun::reroll_shelf_for(run.get(), c.round), c.reroll_shelf) << c.name;
    EXPECT_EQ(CuratedRun::merge_pair_served(run.get()), c.selling_open) << c.name;
  }
  EXPECT_EQ(CuratedRun::reroll_shelf_for(nullptr, 2), "");
  EXPECT_TRUE(CuratedRun::merge_pair_served(nullptr));
}

TEST_F(Curated, TheAuthoredOpponentsOfRoundsOneToThree) {
  struct Case {
    int round;
    std::vector<std::string> team;
    const char* trainer;
  };
  const Case cases[] = {
      {1, {"joltail", "bumblebolt"}, "youngster_f"},
      {2, {"venopuff", "spinarai", "spinarai"}, "youngster_m"},
      {3, {"panbud", "panbud", "pebbler", "joltail"}, "lady"},
  };
  for (const Case& c : cases) {
    const RunRef enemy = CuratedRun::build_enemy_run(c.round);
    ASSERT_TRUE(enemy) << c.round;
    EXPECT_EQ(team_ids(*enemy), c.team) << c.round;
    for (size_t i = 0; i < c.team.size(); ++i) {
      ASSERT_TRUE(enemy->team[i]) << "slot " << i << " of round " << c.round;
      EXPECT_EQ(enemy->team[i]->level, 1);
    }
    EXPECT_EQ(enemy->trainer_id, c.trainer);
    EXPECT_EQ(enemy->current_round, c.round);
    EXPECT_EQ(enemy->shop_rank.get(), c.round);
  }
  EXPECT_FALSE(CuratedRun::build_enemy_run(4));
  EXPECT_FALSE(CuratedRun::build_enemy_run(0));

  const RunRef active = curated_run(1);
  RunRef casual = curated_run(1);
  casual->is_curated_run = false;
  for (int round = 0; round <= 4; ++round) {
    EXPECT_EQ(CuratedRun::has_authored_enemy(active.get(), round), round >= 1 && round <= 3) << round;
    EXPECT_FALSE(CuratedRun::has_authored_enemy(casual.get(), round));
  }
}

TEST_F(Curated, EnemyNamesAreSeededByTheRunAndSkipThePlayersName) {
  struct Case {
    int64_t run_seed;
    bool own_name_in_pool;  // the player is named like the run's round-1 opponent would be
  };
  const Case cases[] = {{4242, false}, {4242, true}, {1, false}, {987654321012, true}, {-7, false}};
  for (const Case& c : cases) {
    const int64_t seed = text_hash(std::to_string(c.run_seed) + ":curated_enemy_name");
    const std::string own = c.own_name_in_pool ? OpponentNames::pick(seed, 0) : "Ash";
    _user->summary->display_name = own;
    RunRef run = curated_run(1);
    run->seeds().current_seed = c.run_seed;
    std::set<std::string> names;
    for (int round = 1; round <= 3; ++round) {
      const std::string name = CuratedRun::enemy_name_for(round, run.get());
      EXPECT_EQ(name, OpponentNames::pick(seed, round - 1, own)) << c.run_seed << " round " << round;
      EXPECT_NE(name, own) << c.run_seed;
      EXPECT_NE(std::find(OpponentNames::POOL.begin(), OpponentNames::POOL.end(), name), OpponentNames::POOL.end())
          << name;
      EXPECT_EQ(CuratedRun::build_enemy_run(round, run.get())->display_name, name) << c.run_seed;
      names.insert(name);
    }
    EXPECT_EQ(names.size(), 3u) << "three different opponents of one run, seed " << c.run_seed;

    // The same run after a save and reload meets the same names.
    const RunRef reloaded = RunData::from_dictionary(run->to_dictionary());
    for (int round = 1; round <= 3; ++round)
      EXPECT_EQ(CuratedRun::enemy_name_for(round, reloaded.get()), CuratedRun::enemy_name_for(round, run.get()));
  }

  // Fixed across builds, so a run resumed by a newer game keeps its names.
  _user->summary->display_name = "Ash";
  RunRef run = curated_run(1);
  run->seeds().current_seed = 4242;
  EXPECT_EQ(
      (std::vector<std::string>{CuratedRun::enemy_name_for(1, run.get()), CuratedRun::enemy_name_for(2, run.get()),
                                CuratedRun::enemy_name_for(3, run.get())}),
      (std::vector<std::string>{"Linnea", "Kaito", "Wren"}));

  // Without a run the seed is 0; without a profile nobody is excluded.
  _user->summary.reset();
  EXPECT_EQ(CuratedRun::enemy_name_for(1), OpponentNames::pick(0, 0));
  EXPECT_EQ(CuratedRun::enemy_name_for(3), OpponentNames::pick(0, 2));
}

TEST_F(Curated, SwimCoachGrantAndShinyHoldBack) {
  const RunRef active = curated_run(1);
  RunRef casual = curated_run(1);
  casual->is_curated_run = false;
  for (int round = 1; round <= 3; ++round) {
    EXPECT_EQ(CuratedRun::swim_coach_grant_for(active.get(), round), round <= 2 ? "mosslug" : "") << round;
    EXPECT_EQ(CuratedRun::swim_coach_grant_for(casual.get(), round), "");
  }
  EXPECT_TRUE(CuratedRun::suppress_random_shinies(active.get()));
  EXPECT_FALSE(CuratedRun::suppress_random_shinies(casual.get()));
  EXPECT_FALSE(CuratedRun::suppress_random_shinies(nullptr));
  _user->tutorial_flags.insert("first_shiny");
  EXPECT_FALSE(CuratedRun::suppress_random_shinies(active.get()));
  EXPECT_TRUE(
      CuratedRun::shelf_has_shiny({ShelfContent{}, MonsterInstance::create(_db->get_species_by_id("aster"), true)}));
  EXPECT_FALSE(CuratedRun::shelf_has_shiny({ShelfContent{}, MonsterInstance::create(_db->get_species_by_id("aster"))}));
}

TEST_F(Curated, ARedheadRunServesItsShelvesAndRefusesSalesUntilTheMergePair) {
  manager_with_provider();
  _user->summary->games_played = 0;
  _rm->start_new_run(false, "starter");
  RunData& run = *_rm->data();
  ASSERT_TRUE(run.is_curated_run);
  run.equip_trainer("redhead");
  _rm->start_round_logic();
  EXPECT_EQ(describe(run.shop_content), (Shelf{"scorchimp", "magmite", "joltail", "panbud", "venopuff"}));
  EXPECT_EQ(dict_int(run.blackboard, "max_items_per_round", -1), 0);

  auto sells = [&] {
    run.bench[0] = monster("pebbler");
    _rm->_update_monster_indices();
    const int gold = run.gold;
    _rm->sell_unit("bench", 0);
    const bool sold = run.bench[0] == nullptr;
    EXPECT_EQ(run.gold > gold, sold);
    return sold;
  };
  EXPECT_FALSE(sells()) << "round 1";
  run.pending_round_start = true;
  _rm->start_round_logic();
  EXPECT_EQ(describe(run.shop_content), (Shelf{"pebbler", "joltail", "panbud", "venopuff", "dribblet"}));
  EXPECT_FALSE(sells()) << "round 2 before the reroll";
  ASSERT_EQ(CuratedRun::reroll_shelf_for(&run, 2), "r2b");
  run.blackboard[std::string(CuratedRun::REROLL_SERVED_KEY)] = 2;
  EXPECT_TRUE(sells()) << "round 2 after the reroll shelf";
  run.pending_round_start = true;
  _rm->start_round_logic();
  EXPECT_EQ(describe(run.shop_content), (Shelf{"magmite", "pebbler", "joltail", "panbud", "item:cake"}));
  EXPECT_EQ(dict_int(run.blackboard, "max_items_per_round", -1), 1);
  EXPECT_TRUE(sells()) << "round 3";
}

TEST_F(Curated, ATrainerWithoutShelvesDropsEachKeyWhenItsRoundComes) {
  manager_with_provider();
  _user->summary->games_played = 0;
  _rm->start_new_run(false, "starter");
  RunData& run = *_rm->data();
  run.equip_trainer("lady");
  LogCapture log;
  std::vector<size_t> queue;
  for (int round = 1; round <= 7; ++round) {
    run.pending_round_start = true;
    _rm->start_round_logic();
    queue.push_back(run.pending_curated_shelves.size());
    EXPECT_TRUE(run.shop_content.empty()) << round;
  }
  EXPECT_EQ(queue, (std::vector<size_t>{3, 2, 1, 1, 1, 1, 0}));
  for (const char* key : {"r1", "r2a", "r3", "r7"})
    EXPECT_TRUE(log.contains(format("CuratedRun: no shelf '%s' for trainer 'lady'.", key))) << key;
}

// A scripted run of the redhead in the shop of round `round`.
class CuratedShop : public OpponentTest {
 protected:
  RunData& redhead_in_round(int round) {
    manager_with_provider();
    _user->summary->games_played = 0;
    _rm->start_new_run(false, "starter");
    RunData& run = *_rm->data();
    run.equip_trainer("redhead");
    for (int r = 1; r <= round; ++r) {
      run.pending_round_start = true;
      _rm->start_round_logic();
    }
    _rm->set_gold(100);
    return run;
  }
  ShopManager& open_shop() {
    _shop = std::make_unique<ShopManager>(_rm->data());
    _shop->setup(77);
    return *_shop;
  }
  std::unique_ptr<ShopManager> _shop;
};

TEST_F(CuratedShop, TheFirstRerollOfRoundTwoServesTheMergePairAndTheSecondRolls) {
  RunData& run = redhead_in_round(2);
  ShopManager& shop = open_shop();
  EXPECT_FALSE(_rm->curated_rules().merge_pair_served(run));
  ASSERT_TRUE(shop.reroll_shop().ok());
  EXPECT_EQ(describe(shop.current_shop_items), (Shelf{"scorchimp", "scorchimp", "pebbler", "joltail", "panbud"}));
  EXPECT_EQ(dict_int(run.blackboard, CuratedRun::REROLL_SERVED_KEY, -1), 2);
  EXPECT_TRUE(_rm->curated_rules().merge_pair_served(run));
  EXPECT_EQ(CuratedRun::reroll_shelf_for(&run, 2), "");

  Scheduler::main().run_for(0.5, 15);
  const int64_t seq = dict_int(run.blackboard, ShopManager::SHOP_ROLL_SEQ_KEY, 0);
  ASSERT_TRUE(shop.reroll_shop().ok());
  EXPECT_EQ(dict_int(run.blackboard, ShopManager::SHOP_ROLL_SEQ_KEY, 0), seq + 1) << "the second reroll rolls";
}

TEST_F(CuratedShop, RandomShiniesWaitForTheFirstShinyTutorial) {
  for (const bool flag : {false, true}) {
    TearDown();
    SetUp();
    if (flag) _user->tutorial_flags.insert("first_shiny");
    RunData& run = redhead_in_round(4);
    ShopManager& shop = open_shop();
    int shinies = 0;
    for (int roll = 0; roll < 600; ++roll) {
      shop._reroll_internal(false);
      shinies += CuratedRun::shelf_has_shiny(shop.current_shop_items);
    }
    EXPECT_EQ(shinies > 0, flag) << "first_shiny " << flag;
    // The rolls draw the same stream either way.
    EXPECT_EQ(dict_int(run.blackboard, ShopManager::SHOP_ROLL_SEQ_KEY, 0), 601);
  }
}

TEST_F(CuratedShop, TheAuthoredShinyOfRoundSevenIsAnnouncedUntilTheTutorialShowedOne) {
  for (const bool flag : {false, true}) {
    TearDown();
    SetUp();
    if (flag) _user->tutorial_flags.insert("first_shiny");
    redhead_in_round(7);
    int announced = 0;
    const ScopedConnection c = _bus->shiny_spawned.connect([&] { ++announced; });
    ShopManager& shop = open_shop();
    EXPECT_EQ(describe(shop.current_shop_items)[0], "shiny:lignite");
    EXPECT_EQ(announced, flag ? 0 : 1) << "first_shiny " << flag;
  }
}

TEST(CuratedTables, NameTheStarterContentTheyNeed) {
  EXPECT_EQ(
      CuratedRun::authored_species_ids(),
      (std::vector<std::string>{"scorchimp", "dribblet", "guardiant", "magmite", "joltail", "panbud", "venopuff",
                                "pebbler", "lignite", "aster", "spinarai", "formiqueen", "bumblebolt", "mosslug"}));
  EXPECT_EQ(CuratedRun::authored_item_ids(), std::vector<std::string>{"cake"});
}

// --- On the shipped content. ---

// The scripted run's tables against the content folder. What is not built yet
// is listed here, so a typo in a table fails at once and a record that arrives
// shows up as a list to shorten.
class CuratedOnShippedContent : public OpponentTest {
 protected:
  void SetUp() override {
    OpponentTest::SetUp();
    _db = &services().create<GameDatabase>(content_dir());
  }

  static const std::set<std::string>& species_not_built() {
    static const std::set<std::string> ids = {};
    return ids;
  }
  static const std::set<std::string>& items_not_built() {
    static const std::set<std::string> ids = {};
    return ids;
  }
  static const std::set<std::string>& trainers_not_built() {
    static const std::set<std::string> ids = {};
    return ids;
  }
};

TEST_F(CuratedOnShippedContent, EveryIdTheTablesNameIsAStarterRecordOrListedAsNotBuilt) {
  for (const std::string& id : CuratedRun::authored_species_ids()) {
    const SpeciesRef species = _db->get_species_by_id(id);
    EXPECT_EQ(species == nullptr, species_not_built().count(id) == 1) << id;
    if (species) {
      EXPECT_TRUE(species->is_in_set("starter")) << id;
      EXPECT_EQ(_db->get_base_species_id(id), id) << id << " is offered as a base species";
    }
  }
  for (const std::string& id : CuratedRun::authored_item_ids())
    EXPECT_EQ(_db->get_item_by_id(id) == nullptr, items_not_built().count(id) == 1) << id;
  std::vector<std::string> trainers(CuratedRun::TRAINERS.begin(), CuratedRun::TRAINERS.end());
  for (int round = 1; round <= 3; ++round) trainers.push_back(CuratedRun::enemy_trainer_for(round));
  for (const std::string& id : trainers)
    EXPECT_EQ(_db->get_trainer_by_id(id) == nullptr, trainers_not_built().count(id) == 1) << id;
}

TEST_F(CuratedOnShippedContent, ShelvesAndOpponentsBuildFromWhatExistsAndLeaveGapsForTheRest) {
  for (std::string_view trainer : CuratedRun::TRAINERS) {
    for (const char* key : {"r1", "r2a", "r2b", "r3", "r7"}) {
      const std::vector<std::string> entries = CuratedRun::shelf_entries(trainer, key);
      ASSERT_EQ(entries.size(), 5u) << trainer << " " << key;
      Shelf expected;
      for (const std::string& entry : entries) {
        const bool item = entry.starts_with(CuratedRun::ITEM_PREFIX);
        const bool shiny = entry.starts_with(CuratedRun::SHINY_PREFIX);
        const std::string id = item    ? entry.substr(CuratedRun::ITEM_PREFIX.size())
                               : shiny ? entry.substr(CuratedRun::SHINY_PREFIX.size())
                                       : entry;
        const bool missing = item ? items_not_built().count(id) : species_not_built().count(id);
        expected.push_back(missing ? "" : entry);
      }
      EXPECT_EQ(describe(CuratedRun::build_shelf(trainer, key)), expected) << trainer << " " << key;
    }
  }
  for (int round = 1; round <= 3; ++round) {
    const RunRef enemy = CuratedRun::build_enemy_run(round);
    ASSERT_TRUE(enemy) << round;
    EXPECT_EQ(team_ids(*enemy), CuratedRun::enemy_species_for(round)) << "every opponent creature is built";
    const bool trainer_built = trainers_not_built().count(CuratedRun::enemy_trainer_for(round)) == 0;
    EXPECT_EQ(enemy->trainer_id, trainer_built ? CuratedRun::enemy_trainer_for(round) : "") << round;
  }
}

}  // namespace
}  // namespace kelvari::opptest
