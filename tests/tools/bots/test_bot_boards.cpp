// Bot boards on a small seeded world: a set with a creature of every tier,
// trainers (one whose boards never join the pool) and trinkets of three
// tiers; and sets that test the draw loop's ends.

#include <gtest/gtest.h>

#include <set>

#include "balance/board_battle.h"
#include "bots/bot_generation.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/numbers.h"
#include "engine/core/services.h"
#include "game/database/game_database.h"
#include "game/model/monster_instance.h"
#include "game/run/run_trinkets.h"
#include "game/shop/shop_manager.h"
#include "game/storage/opponent_pool.h"
#include "support/temp_dir.h"

namespace kelvari::tools::bots {
namespace {

// Every test works on its own temporary content folder with a GameDatabase over it, reached
// through _db. The sets differ in what can be bought: starter has two species in each tier from 1
// to 5, solo has only tiers 1 and 3 at 10 gold each, and gap has a single tier-2 species. Tests of
// the buying choose a set through run_of_set; the runs built whole are expected on starter, the
// only set both trainers list.
class BotBoardsTest : public ::testing::Test {
 protected:
  // The content files are written first and the database is created over the folder last. No test
  // adds content or reloads it afterwards.
  void SetUp() override {
    put("game/sets/starter.json", Dict{{"kind", "set"}, {"id", "starter"}});
    // The cost is 3 + tier, so a tier-1 creature costs 4 gold and a tier-5 one 8.
    for (int tier = 1; tier <= 5; ++tier)
      for (int n = 0; n < 2; ++n) species(format("s%d_%d", tier, n), tier, 3 + tier, "starter");
    put("game/sets/solo.json", Dict{{"kind", "set"}, {"id", "solo"}});
    species("lonely", 1, 10, "solo");
    species("lonely_big", 3, 10, "solo");
    put("game/sets/gap.json", Dict{{"kind", "set"}, {"id", "gap"}});
    // At 1 gold the price hardly limits the buying in this set; the odds of drawing tier 2 do.
    species("gap_cheap", 2, 1, "gap");
    for (const char* id : {"ace", "mysterious_trainer"})
      put(std::string("game/trainers/") + id + ".json",
          Dict{{"kind", "trainer"}, {"id", id}, {"sets", Dict::array({"starter"})}});
    for (int tier = 1; tier <= 3; ++tier)
      for (int n = 0; n < 2; ++n) {
        const std::string id = format("k%d_%d", tier, n);
        put("game/trinkets/" + id + ".json",
            Dict{{"kind", "trinket"}, {"id", id}, {"tier", tier}, {"sets", Dict::array({"starter"})}});
      }
    _db = &services().create<GameDatabase>(_dir.path());
  }
  // The service registry outlives the fixture, so the database is taken out here, before _dir is
  // destroyed and before the next test's SetUp creates its own.
  void TearDown() override { services().destroy<GameDatabase>(); }

  void put(const std::string& relative, const Dict& value) {
    fs::create_directories((_dir.path() / relative).parent_path());
    write_file_atomic(_dir.path() / relative, to_json(value, 2));
  }
  void species(const std::string& id, int tier, int cost, const char* set) {
    put("game/monsters/species_data/" + id + ".json",
        Dict{{"kind", "species"},
             {"id", id},
             {"tier", tier},
             {"cost", cost},
             {"sets", Dict::array({set})},
             {"stats", Dict::array({Dict{{"cooldown", 1.0}, {"damage", 10 * tier}}})}});
  }
  RunRef run_of_set(const char* set) {
    RunRef run = RunData::create_new();
    run->active_set_id = set;
    return run;
  }
  // Keeps the order of held and dereferences each entry, so it takes no empty references, which a
  // run's team may have.
  static std::vector<int> levels(const std::vector<MonsterRef>& held) {
    std::vector<int> out;
    for (const MonsterRef& m : held) out.push_back(m->level);
    return out;
  }

  LogCapture _quiet;
  testkit::TempDir _dir;
  // Borrowed: services() owns the database, and the pointer dangles once TearDown has run.
  GameDatabase* _db = nullptr;
};

TEST_F(BotBoardsTest, EachRoundHasItsBudgetTrinketsAndTiers) {
  struct Case {
    int round;
    int budget;
    std::vector<int> trinket_tiers;
    int top_tier;  // the highest tier its odds row can draw
  };
  const Case cases[] = {
      {1, 24, {}, 1}, {4, 120, {1}, 3}, {12, 552, {1, 1, 2}, 5}, {20, 1200, {1, 1, 2, 2, 3}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.round);
    EXPECT_EQ(bot_budget(c.round), c.budget);
    EXPECT_EQ(bot_trinket_tiers(c.round), c.trinket_tiers);
    for (uint64_t seed = 1; seed <= 10; ++seed) {
      Pcg32 rng(seed);
      const BotRun bot = build_bot_run(*_db, c.round, rng);
      EXPECT_EQ(bot.budget, c.budget);
      EXPECT_EQ(bot.run->current_round, c.round);
      EXPECT_EQ(bot.run->shop_rank, c.round);
      EXPECT_EQ(bot.run->active_set_id, "starter");
      EXPECT_EQ(bot.run->current_wins, 0);
      std::vector<int> tiers;
      // The tiers are compared as a list in the order held, so at round 12 the trinkets must stand
      // as 1, 1, 2, not merely come to two of tier 1 and one of tier 2.
      for (const std::string& id : bot.run->trinkets().held) tiers.push_back(_db->get_trinket_by_id(id)->tier);
      EXPECT_EQ(tiers, c.trinket_tiers);
      int spent = 0, creatures = 0;
      for (const MonsterRef& m : bot.run->team) {
        // Slots that no creature fills are empty references.
        if (!m) continue;
        ++creatures;
        EXPECT_LE(m->data->tier, c.top_tier) << m->data->id;
        // Each level was paid at the full cost: a creature of cost 4 at level 3 stands for 12
        // gold.
        spent += m->level * m->data->cost;
      }
      EXPECT_GT(creatures, 0);
      // The sum may fall short of the budget: some gold can be left over, and creatures bought
      // without getting a slot are not in the team.
      EXPECT_LE(spent, c.budget);
      for (const MonsterRef& m : bot.run->bench) EXPECT_FALSE(m) << "the bench is not part of a board";
      EXPECT_GE(bot.gold_left, 0);
    }
  }
  // Round 20 draws by the last row of the odds, the row of every rank from 14.
  EXPECT_EQ(ShopManager::get_tier_weights(20), (Dict{{"1", 1}, {"2", 2}, {"3", 20}, {"4", 47}, {"5", 30}}));
}

TEST_F(BotBoardsTest, RepeatPurchasesRaiseACopyToLevelThreeThenAddANewOne) {
  const RunRef run = run_of_set("solo");
  // With all the weight on tier 1, lonely is the one creature that can be drawn, as lonely_big is
  // tier 3. The result then depends on the gold and not on the seed.
  const Dict tier_one{{"1", 100}};
  struct Case {
    int gold;
    std::vector<int> levels;
    int left;
  };
  // Each purchase costs the full 10, a level-up as much as a new creature.
  const Case cases[] = {{10, {1}, 0}, {20, {2}, 0}, {30, {3}, 0}, {40, {3, 1}, 0}, {45, {3, 1}, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gold);
    Pcg32 rng(3);
    // With 45 gold, three purchases bring the first copy to level 3, the fourth starts a second
    // copy at level 1, and the 5 gold left cannot pay another 10.
    const Purchases bought = buy_creatures(*run, tier_one, c.gold, rng);
    EXPECT_EQ(levels(bought.held), c.levels);
    EXPECT_EQ(bought.gold_left, c.left);
    // The buying ended for want of gold, not of draws.
    EXPECT_FALSE(bought.short_of_draws);
  }
}

TEST_F(BotBoardsTest, HigherScoresTakeTheFirstSlotsAndTheRestLeaveTheBoard) {
  const RunRef run = run_of_set("solo");
  const SpeciesRef small = _db->get_species_by_id("lonely");  // tier 1
  const SpeciesRef big = _db->get_species_by_id("lonely_big");  // tier 3
  const SpeciesRef mid = _db->get_species_by_id("s2_0");  // tier 2
  auto make = [](const SpeciesRef& s, int level) {
    MonsterRef m = MonsterInstance::create(s);
    if (level > 1) m->level_up(level);
    return m;
  };
  // The lower score comes first, so the seating has to reorder the two. Six copies of lonely make
  // it eight creatures for six slots: two copies must drop out, and they may not turn up on the
  // bench.
  std::vector<MonsterRef> held{make(mid, 2), make(big, 1)};
  for (int i = 0; i < 6; ++i) held.push_back(make(small, 1));
  EXPECT_EQ(bot_score(*held[0]), 6);
  EXPECT_EQ(bot_score(*held[1]), 7);
  seat_creatures(*run, held);
  ASSERT_EQ(run->team.size(), 6u);
  EXPECT_EQ(run->team[0]->data->id, "lonely_big") << "tier 3 level 1 (7) before tier 2 level 2 (6)";
  EXPECT_EQ(run->team[1]->data->id, "s2_0");
  for (size_t slot = 2; slot < 6; ++slot) EXPECT_EQ(run->team[slot]->data->id, "lonely");
  for (const MonsterRef& m : run->bench) EXPECT_FALSE(m);
}

TEST_F(BotBoardsTest, WeightedPickAnswersTheTierWhoseRunningSumReachesTheDraw) {
  const Dict weights{{"2", 10}, {"3", 5}};
  struct Case {
    int64_t drawn;
    int tier;
  };
  // The running sums are 10 and 15, so draws 1 to 10 mean tier 2 and draws 11 to 15 tier 3. The
  // cases are the two ends of each range, where an error by one would show.
  for (const Case& c : {Case{1, 2}, Case{10, 2}, Case{11, 3}, Case{15, 3}}) {
    int64_t asked_from = 0, asked_to = 0;
    // This function stands in for the random generator. It notes the range it is asked for and
    // answers with the case's draw.
    const int tier = pick_tier(weights, [&](int64_t from, int64_t to) {
      asked_from = from;
      asked_to = to;
      return c.drawn;
    });
    EXPECT_EQ(tier, c.tier) << c.drawn;
    EXPECT_EQ(asked_from, 1);
    EXPECT_EQ(asked_to, 15) << "the total of the weights";
  }
  // With no weights at all the answer is tier 1.
  EXPECT_EQ(pick_tier(Dict::object(), [](int64_t, int64_t) -> int64_t { return 1; }), 1);
}

// Every draw from 1 to the total, once each, picks each tier as often as the
// shop's odds weigh it, for every rank.
TEST_F(BotBoardsTest, BotOddsAreTheShopsOdds) {
  for (int rank = 1; rank <= MAX_ROUND; ++rank) {
    SCOPED_TRACE(rank);
    const Dict weights = ShopManager::get_tier_weights(rank);
    int64_t total = 0;
    for (const auto& [key, value] : weights.items()) total += value.get<int64_t>();
    std::map<int, int64_t> picked;
    // Going through all the draws makes the comparison exact, with no tolerance for chance. At
    // rank 20 the weights add up to 100, and tier 4 must come up exactly 47 times.
    for (int64_t drawn = 1; drawn <= total; ++drawn)
      ++picked[pick_tier(weights, [drawn](int64_t, int64_t) { return drawn; })];
    for (const auto& [key, value] : weights.items()) EXPECT_EQ(picked[std::stoi(key)], value.get<int64_t>()) << key;
    // The loop above inserts every weighted tier through operator[], even one with a count of 0,
    // so a surplus entry here can only be a tier that the odds do not name.
    EXPECT_EQ(static_cast<int64_t>(picked.size()), static_cast<int64_t>(weights.size()));
  }
}

TEST_F(BotBoardsTest, TheDrawLoopEndsWhenNothingCanBeBought) {
  struct Case {
    const char* name;
    const char* set;
    int rank;
    int gold;
    bool short_of_draws;
    int draws;  // -1: any
  };
  // In the first case, spending 52 gold at 1 gold each takes 52 finds, about 520 draws at one find
  // in ten. In the second, rank 1 weighs tier 1 alone, which gap lacks, so no draw is made despite
  // the 500 gold. In the third, 19 gold buys one creature for 10 and the 9 left end the loop.
  const Case cases[] = {
      // Nine draws in ten find no tier-1 creature: the cap ends the buying.
      {"a tier of the odds missing from the roster", "gap", 2, 52, true, MAX_DRAWS},
      {"no creature of any weighted tier", "gap", 1, 500, false, 0},
      {"every weighted creature too dear", "solo", 1, 9 + 10, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pcg32 rng(11);
    const Purchases bought = buy_creatures(*run_of_set(c.set), ShopManager::get_tier_weights(c.rank), c.gold, rng);
    EXPECT_EQ(bought.short_of_draws, c.short_of_draws);
    if (c.draws >= 0) {
      EXPECT_EQ(bought.draws, c.draws);
    }
    EXPECT_LE(bought.draws, MAX_DRAWS);
  }
}

TEST_F(BotBoardsTest, TrainersWhoseBoardsNeverJoinThePoolAreNeverDrawn) {
  std::set<std::string> drawn;
  Pcg32 rng(5);
  // One generator runs through all 60 boards while the round cycles from 1 to MAX_ROUND. If both
  // trainers were drawn evenly, missing one of them 60 times would have a chance of 1 in 2^60.
  for (int i = 0; i < 60; ++i) {
    const BotRun bot = build_bot_run(*_db, 1 + i % MAX_ROUND, rng);
    drawn.insert(bot.run->trainer_id);
    EXPECT_TRUE(bot.run->should_upload_to_matchmaking());
  }
  EXPECT_EQ(drawn, (std::set<std::string>{"ace"}));
}

TEST_F(BotBoardsTest, UserIdsNameRoundIndexAndTime) {
  EXPECT_EQ(bot_user_id(3, 7, 1700000000), "bot_rnd3_7_1700000000");
  // The pool has to recognise the ids made here, so a change of their form must still satisfy
  // is_bot_id.
  EXPECT_TRUE(pool::is_bot_id(bot_user_id(20, 19, 0)));
}

TEST_F(BotBoardsTest, TheSameSeedGivesTheSameFourHundredBoards) {
  auto boards = [&](uint64_t seed) {
    GenerationOptions options;
    options.seed = seed;
    // The time is part of every user id, so it is fixed here; otherwise two calls in different
    // seconds would give different rows.
    options.unix_seconds = 1700000000;
    std::vector<Dict> out;
    for (const GeneratedBot& bot : generate_bots(*_db, options)) {
      EXPECT_EQ(bot.check_error, "") << bot.user_id;
      Dict row = bot_pool_row(bot);
      row.erase("run_id");  // a fresh id for every run
      out.push_back(std::move(row));
    }
    return out;
  };
  const std::vector<Dict> first = boards(42);
  // The default options give 20 boards for each of 20 rounds, from round 1, index 0 to round 20,
  // index 19.
  ASSERT_EQ(first.size(), 400u);
  EXPECT_EQ(dict_str(first.front(), "user_id"), "bot_rnd1_0_1700000000");
  EXPECT_EQ(dict_str(first.back(), "user_id"), "bot_rnd20_19_1700000000");
  EXPECT_EQ(first, boards(42));
  EXPECT_NE(first, boards(43));
}

TEST_F(BotBoardsTest, ABoardIsCheckedBeforeItMayBeStored) {
  Pcg32 rng(1);
  const BotRun bot = build_bot_run(*_db, 6, rng);
  const RunRef reference = reference_board(6);
  // The check answers with a text: an empty one means the board passed, any other is the reason it
  // did not.
  EXPECT_EQ(check_bot_board(*bot.run, *reference), "");
  // The bot's board goes through its dictionary form and back, so the battle is fought with what
  // an opponent is read from, not with the live run.
  const BoardBattleResult battle = play_board_battle(read_board(bot.run->to_opponent_dictionary()), reference);
  EXPECT_TRUE(battle.over);
  EXPECT_GT(battle.ticks, 0);
  const RunRef empty = run_of_set("starter");
  EXPECT_EQ(check_bot_board(*empty, *reference), "the board is empty");
}

TEST_F(BotBoardsTest, ADryRunWritesTheLocalProvidersOpponentRows) {
  GenerationOptions options;
  options.first_round = options.last_round = 3;
  options.per_round = 4;
  options.seed = 9;
  std::vector<GeneratedBot> bots = generate_bots(*_db, options);
  // The failure is put on index 1 so that bots[0] stays the first row written, which the
  // comparison of trainers at the end relies on.
  bots[1].check_error = "made to fail";
  const fs::path file = _dir.path() / "mock_enemies.json";
  ASSERT_TRUE(write_pool_file(file, bots));
  Dict written;
  ASSERT_TRUE(read_json_file(file, written));
  ASSERT_EQ(dict_array(written, "teams").size(), 3u) << "a board that failed its check is left out";
  const Dict& row = written["teams"][0];
  EXPECT_EQ(dict_int(row, "round"), 3);
  EXPECT_EQ(dict_int(row, "mmr"), BOT_MMR);
  EXPECT_EQ(dict_str(row, "rank_tier"), "bronze");
  EXPECT_EQ(dict_str(row, "set_id"), "starter");
  // The default of true makes a missing key fail as well.
  EXPECT_FALSE(dict_bool(row, "ranked", true));
  EXPECT_EQ(dict_array(row, "board").size(), 6u);
  const RunRef opponent = pool::opponent_from_row(row, 3);
  EXPECT_EQ(opponent->trainer_id, bots[0].bot.run->trainer_id);
}

}  // namespace
}  // namespace kelvari::tools::bots
