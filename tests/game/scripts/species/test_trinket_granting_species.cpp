// The species that hand out trinkets in battle, over a small content world
// whose trinket pools the tests choose: wishwash draws without putting back,
// goldora with.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../database/content_tree.h"
#include "engine/core/services.h"
#include "game/battle/battle_fixture.h"
#include "game/database/game_database.h"
#include "game/run/run_data.h"
#include "game/run/run_trinkets.h"
#include "game/scripts/abilities/ability_fixture.h"

namespace kelvari::testkit {
namespace {

// Writes a small content tree of trinkets and species, opens a GameDatabase on it and checks which
// trinkets a run holds after the granting scripts have acted. A test calls load_world first,
// because make looks species up in the database that it creates. Then side turns the monsters into
// a run, a battle is started on it, and gained reads the result from that run. Wishwash has drawn
// as soon as the battle is built, while goldora needs on_cast, which the test calls itself.
class TrinketGrantTest : public AbilityTest {
 protected:
  void TearDown() override {
    // The database is a shared service, so it is removed here for the next test to create its own.
    services().destroy<GameDatabase>();
    _db = nullptr;
    AbilityTest::TearDown();
  }

  // A world with `per_tier[t]` trinkets of each tier t and the species below.
  void load_world(std::map<int, int> per_tier) {
    const std::string sets(GameDatabase::SET_ROOT_PATH);
    const std::string trinkets(GameDatabase::TRINKET_ROOT_PATH);
    const std::string species(GameDatabase::MONSTER_ROOT_PATH);
    _tree.put(sets + "/starter.json", ContentTree::set("starter"));
    for (const auto& [tier, n] : per_tier)
      for (int i = 0; i < n; ++i) {
        // The tier is part of the id, as in gem5_0, so that a test can tell from a held id which
        // pool it came from.
        const std::string id = "gem" + std::to_string(tier) + "_" + std::to_string(i);
        _tree.put(trinkets + "/" + id + ".json", ContentTree::trinket(id, tier, {"starter"}));
      }
    auto put_species = [&](const std::string& id, int tier, const std::string& script) {
      Dict record = ContentTree::species(id, tier, {"starter"});
      record["ability_script"] = script;
      record["stats"] = Dict::array({Dict{{"cooldown", 30.0}, {"cast_ct", 1}}});
      _tree.put(species + "/" + id + ".json", record);
    };
    put_species("washer", 3, "wishwash_ability");
    put_species("washer_bright", 3, "wishwash_shiny_ability");
    put_species("hoarder", 6, "goldora_ability");
    put_species("big", 5, "");
    put_species("small", 4, "");
    // Created after the last put, so that all the records are in place when it loads.
    _db = &services().create<GameDatabase>(_tree.root());
  }
  MonsterRef make(const std::string& id, int level = 1) {
    MonsterRef m = MonsterInstance::create(_db->get_species_by_id(id));
    m->level = level;
    m->_recalculate_all();
    return m;
  }
  RunRef side(const MonsterList& team) {
    RunRef run = board(team, 9);
    // The same set that load_world gives to its trinkets and species.
    run->active_set_id = "starter";
    return run;
  }
  static std::vector<std::string> gained(const RunData& run) { return run.trinkets().held; }

  ContentTree _tree;
  GameDatabase* _db = nullptr;
};

struct WashCase {
  const char* name;
  const char* species;
  int level;
  int pool;  // trinkets of the level's tier
  int tier;
  size_t expected;
};

class WishwashTest : public TrinketGrantTest, public ::testing::WithParamInterface<WashCase> {};

TEST_P(WishwashTest, DrawsDifferentTrinketsOfItsTierUntilThePoolRunsOut) {
  const WashCase& c = GetParam();
  // Adds three trinkets of a second tier, 4 if the row uses tier 5 and otherwise 5. A draw from
  // the wrong pool then shows in the ids, and the empty pool has to yield nothing although other
  // trinkets exist.
  load_world({{c.tier, c.pool}, {c.tier == 5 ? 4 : 5, 3}});
  RunRef mine = side({make(c.species, c.level)});
  auto sim = battle(mine, empty_board());
  const std::vector<std::string> got = gained(*mine);
  EXPECT_EQ(got.size(), c.expected);
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size()) << "no trinket twice";
  for (const std::string& id : got) EXPECT_EQ(id.substr(0, 5), "gem" + std::to_string(c.tier) + "_") << id;
}

// The expected count is the smaller of draws and pool: level 4 draws four times, so a pool of two
// gives 2 and a pool of six gives 4. The shiny draws one tier higher, 4 in place of 3 at level 1
// and 6 in place of 5 at level 4.
INSTANTIATE_TEST_SUITE_P(Pools, WishwashTest,
                         ::testing::Values(WashCase{"level1_tier3", "washer", 1, 4, 3, 1},
                                           WashCase{"level4_pool_of_four", "washer", 4, 4, 5, 4},
                                           WashCase{"level4_pool_of_two", "washer", 4, 2, 5, 2},
                                           WashCase{"level4_empty_pool", "washer", 4, 0, 5, 0},
                                           WashCase{"shiny_level4", "washer_bright", 4, 6, 6, 4},
                                           WashCase{"shiny_level1", "washer_bright", 1, 3, 4, 1}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

TEST_F(TrinketGrantTest, GoldoraGivesTierFiveTrinketsPerTierFiveAllyOnItsFirstCastOnly) {
  // Three trinkets are fewer than the four draws below, so a count of 4 is possible only if one
  // comes twice.
  load_world({{5, 3}});
  {
    // Two tier-5 allies at level 2, one of them knocked out: four draws, with putting back.
    MonsterRef gold = make("hoarder", 2);
    RunRef mine = side({gold, make("big"), make("big"), make("small")});
    auto sim = battle(mine, empty_board(), false);
    sim->handle_unit_death(unit(*sim, 0, 2));
    BattleUnit& me = unit(*sim, 0, 0);
    me.ability_instance->on_cast(*sim, me);
    EXPECT_EQ(gained(*mine).size(), 4u);
    me.ability_instance->on_cast(*sim, me);
    EXPECT_EQ(gained(*mine).size(), 4u) << "only the first cast gives";
    // A new battle clears the flag (a fresh run: held trinkets leave the pool).
    RunRef later = side({gold, make("big"), make("big")});
    // The same goldora has already given in the first battle, so this one gives again only if the
    // new battle resets it.
    auto next = battle(later, empty_board());
    BattleUnit& again = unit(*next, 0, 0);
    again.ability_instance->on_cast(*next, again);
    EXPECT_EQ(gained(*later).size(), 4u);
  }
  {
    MonsterRef gold = make("hoarder", 4);
    // Neither goldora, tier 6, nor the tier-4 ally counts as tier 5, so even three casts at level
    // 4 give nothing.
    RunRef mine = side({gold, make("small")});
    auto sim = battle(mine, empty_board(), false);
    BattleUnit& me = unit(*sim, 0, 0);
    for (int i = 0; i < 3; ++i) me.ability_instance->on_cast(*sim, me);
    EXPECT_TRUE(gained(*mine).empty());
  }
}

TEST_F(TrinketGrantTest, GoldoraHighlightsTierFiveCreaturesHardOnTheTeamSoftOnTheBench) {
  load_world({});
  MonsterRef gold = make("hoarder");
  RunRef run = side({make("big"), gold, make("small")});
  // The bench gets its full size before slot 1 is written.
  run->bench.assign(RunData::BENCH_SIZE, nullptr);
  run->bench[1] = make("big");
  // The first set holds team slot 0 alone: goldora itself in slot 1 and the tier-4 creature in
  // slot 2 stay out.
  EXPECT_EQ(gold->ability_instance->get_synergy_team_indices(*gold, *run, "bench", 7), (SynergyIndices{{0}, {7}}));
}

}  // namespace
}  // namespace kelvari::testkit
