// The balance measure on a small seeded world whose answers are known: a
// brute that wins every battle it sits on one side of, weaklings that lose to
// it, an ability that never changes a battle and one that always does.

#include <gtest/gtest.h>

#include "balance/balance_measure.h"
#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/model/battle_unit.h"
#include "game/database/game_database.h"
#include "game/model/ability.h"
#include "game/model/stat.h"
#include "support/temp_dir.h"

namespace kelvari::tools {
namespace {

// Hears the battle's start and does nothing with it.
class BalanceIdleAbility : public Ability {
 public:
  // The empty override matters: the species counts as acting in battle because it has a battle
  // hook, yet no replay may come out changed.
  void on_battle_start(BattleAccess&, BattleUnit&) override {}
};
KELVARI_REGISTER_ABILITY(BalanceIdleAbility, "test_balance_idle");

// Starts every battle with more damage.
class BalanceSurgeAbility : public Ability {
 public:
  // The modifier applies in each battle the unit starts, so the replays must find at least one
  // that changes.
  void on_battle_start(BattleAccess&, BattleUnit& unit) override { unit.add_modifier(Stat::DAMAGE, 40, &unit); }
};
KELVARI_REGISTER_ABILITY(BalanceSurgeAbility, "test_balance_surge");

// Works in the shop only.
class BalanceShopperAbility : public Ability {
 public:
  // With only a shop hook, the species has an ability but must not count as acting in battle.
  void on_bought(MonsterInstance&, RunAccess&) override {}
};
KELVARI_REGISTER_ABILITY(BalanceShopperAbility, "test_balance_shopper");

// Writes a tiny content tree into a temporary directory and loads it as the GameDatabase service.
// Tier 2 holds the four species under test; tier 1 holds only the filler.
class BalanceMeasureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    put("game/sets/s.json", Dict{{"kind", "set"}, {"id", "s"}});
    species("filler", 1, 2, "");
    species("brute", 2, 400, "");
    species("idle", 2, 3, "test_balance_idle");
    species("surge", 2, 3, "test_balance_surge");
    species("shopper", 2, 3, "test_balance_shopper");
    // Comes last because the database reads the directory as it is built; a record written
    // afterwards would not be in it.
    _db = &services().create<GameDatabase>(_dir.path());
  }
  // The database lives in the service registry, not in the fixture, so it has to be destroyed here
  // before the next test creates its own.
  void TearDown() override { services().destroy<GameDatabase>(); }

  void put(const std::string& relative, const Dict& value) {
    fs::create_directories((_dir.path() / relative).parent_path());
    write_file_atomic(_dir.path() / relative, to_json(value, 2));
  }
  void species(const std::string& id, int tier, int damage, const std::string& ability) {
    put("game/monsters/species_data/" + id + ".json",
        Dict{{"kind", "species"},
             {"id", id},
             {"tier", tier},
             {"sets", Dict::array({"s"})},
             {"ability_script", ability},
             {"stats", Dict::array({Dict{{"cooldown", 1.0}, {"damage", damage}}})}});
  }
  // Two counts and two levels make four formats. The seed is fixed by default, so the exact
  // numbers in the tests can be repeated.
  BalanceReport measure(bool mirror, int64_t seed = 7) {
    BalanceOptions options;
    options.tier = 2;
    options.set_id = "s";
    options.mirror = mirror;
    options.boards = 120;
    options.seed = seed;
    options.counts = {2, 3};
    options.levels = {1, 2};
    options.replays = 6;
    return measure_balance(*_db, options);
  }

  // Declared first and so destroyed last: the log stays captured while the directory is removed.
  LogCapture _quiet;
  testkit::TempDir _dir;
  // Borrowed from the service registry, and no longer valid after TearDown.
  GameDatabase* _db = nullptr;
};

TEST_F(BalanceMeasureTest, MixedBoardsGiveEachSpeciesItsShareOverTheBattlesItSitsOn) {
  const BalanceReport report = measure(false);
  ASSERT_EQ(report.species.size(), 4u) << "the measured tier's species, not the filler";
  // 120 from options.boards, each played from both sides, gives 240.
  EXPECT_EQ(report.battles, 240) << "every pair from both sides";
  EXPECT_EQ(report.rank, 7) << "the rank that offers tier 2 most";
  const SpeciesBalance* brute = report.find("brute");
  ASSERT_TRUE(brute);
  EXPECT_EQ(brute->overall.value(), 1.0);
  EXPECT_GT(brute->overall.games, 40);
  // With every game won, Wilson's lower bound is n / (n + 3.84), so the 41 games the line above
  // asks for already give 0.914.
  EXPECT_GT(brute->overall.low(), 0.9);
  EXPECT_EQ(brute->per_format.size(), 2u) << "one per creature level";
  for (const char* weak : {"idle", "shopper"}) {
    const SpeciesBalance* s = report.find(weak);
    ASSERT_TRUE(s) << weak;
    EXPECT_LT(s->overall.value(), 0.5) << weak;
    EXPECT_EQ(report.matchup.at("brute").at(weak).value(), 1.0) << weak;
    EXPECT_EQ(report.matchup.at(weak).at("brute").value(), 0.0) << weak;
  }
  // Points are neither made nor lost: each battle hands out one in all.
  double points = 0;
  int games = 0;
  for (const auto& [a, row] : report.matchup)
    for (const auto& [b, share] : row) {
      // Each pair is visited from both sides. Both directions' points are added each time but only
      // one direction's games, so two species that met 10 times add 20 points and 20 games in all.
      points += share.points + report.matchup.at(b).at(a).points;
      games += share.games;
      EXPECT_EQ(share.games, report.matchup.at(b).at(a).games) << a << " " << b;
    }
  EXPECT_DOUBLE_EQ(points, games);
}

TEST_F(BalanceMeasureTest, TheSameSeedGivesTheSameMeasureAndAnotherOneOtherBoards) {
  const BalanceReport a = measure(false, 7);
  const BalanceReport b = measure(false, 7);
  const BalanceReport c = measure(false, 8);
  bool differs = false;
  for (size_t i = 0; i < a.species.size(); ++i) {
    EXPECT_EQ(a.species[i].overall.points, b.species[i].overall.points) << a.species[i].id;
    EXPECT_EQ(a.species[i].overall.games, b.species[i].overall.games) << a.species[i].id;
    // Compares games, not points, because the number of games shows which boards a species was
    // dealt onto.
    differs = differs || a.species[i].overall.games != c.species[i].overall.games;
  }
  EXPECT_TRUE(differs);
}

TEST_F(BalanceMeasureTest, AnAbilityThatNeverChangesABattleNeverFired) {
  const BalanceReport report = measure(false);
  struct Case {
    const char* id;
    bool has_ability;
    bool acts_in_battle;
    bool fired;
  };
  const Case cases[] = {
      {"brute", false, false, false},
      {"idle", true, true, false},
      {"surge", true, true, true},
      {"shopper", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const SpeciesBalance* s = report.find(c.id);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->has_ability, c.has_ability);
    EXPECT_EQ(s->acts_in_battle, c.acts_in_battle);
    // Six is options.replays. A species without an ability has nothing to replay.
    EXPECT_EQ(s->replayed, c.has_ability ? 6 : 0);
    EXPECT_EQ(s->changed > 0, c.fired);
  }
}

TEST_F(BalanceMeasureTest, MirrorBoardsPlayEveryPairInEveryFormat) {
  const BalanceReport report = measure(true);
  ASSERT_EQ(report.formats.size(), 4u) << "two sizes at two levels";
  // 4 species: 12 ordered pairs, 4 formats, 2 seeds.
  EXPECT_EQ(report.battles, 12 * 4 * 2);
  const SpeciesBalance* brute = report.find("brute");
  ASSERT_TRUE(brute);
  EXPECT_EQ(brute->overall.value(), 1.0);
  // Three opponents, two sides and two seeds make 12 games in each format, or 48 over the four.
  for (const Share& f : brute->per_format) EXPECT_EQ(f.games, 3 * 2 * 2);
}

// Only the filler is in tier 1, so there is no opponent to measure it against.
TEST_F(BalanceMeasureTest, ATierWithFewerThanTwoSpeciesHasNoMeasure) {
  BalanceOptions options;
  options.tier = 1;
  options.set_id = "s";
  EXPECT_TRUE(measure_balance(*_db, options).species.empty());
}

TEST(BalanceShare, TheIntervalIsWilsonsAtNinetyFivePercent) {
  struct Case {
    double points;
    int games;
    double low;
    double high;
  };
  // No wins in 10 gives a high end of 3.84 / 13.84 = 0.2775, and 10 out of 10 mirrors it. A
  // thousand games narrow an even share to about 0.03 either way, and no games at all leave the
  // whole range from 0 to 1.
  const Case cases[] = {
      {0, 10, 0.0, 0.2775}, {5, 10, 0.2366, 0.7634}, {10, 10, 0.7225, 1.0}, {500, 1000, 0.4691, 0.5309}, {0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    const Share s{c.points, c.games};
    EXPECT_NEAR(s.low(), c.low, 1e-4) << c.points << "/" << c.games;
    EXPECT_NEAR(s.high(), c.high, 1e-4) << c.points << "/" << c.games;
  }
}

}  // namespace
}  // namespace kelvari::tools
