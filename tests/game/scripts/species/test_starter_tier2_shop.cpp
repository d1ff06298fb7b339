// The tier-2 starter abilities between battles: berroon's berries reaching the
// shop and its counter, brawlmantis's training after a victory, craghorn's
// and shiny berroon's growth from items, shiny cinderfly's from bug purchases,
// and the shop highlights of brawlmantis and puffloon.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/files.h"
#include "game/run/run_keys.h"
#include "game/scripts/abilities/ability_fixture.h"
#include "game/scripts/species/set_harune/t2_aviarab/aviarab_ability.h"
#include "game/scripts/species/set_harune/t3_cordycant/cordycant_ability.h"
#include "game/scripts/species/set_starter/t2_berroon/berroon_ability.h"

namespace kelvari::testkit {
namespace {

// Reads the permanent buffs alone, without the species' base stats, so a value below is the growth
// gained during the test and 0 means none.
double perm(const MonsterRef& m, const StatKey& stat) { return m->_permanent_buffs.get(stat); }

class Tier2ShopTest : public AbilityTest {
 protected:
  // A creature of a fresh species of that tier.
  MonsterRef of_tier(int tier, const std::string& script = "", std::vector<std::string> types = {}, int level = 1) {
    // The tier belongs to the species and m->data is a pointer to const, hence the cast. The write
    // reaches every creature of that species, so it depends on the species being fresh for this
    // call.
    MonsterRef m = kelvari(script, std::move(types), idle_stats(), level);
    std::const_pointer_cast<MonsterSpeciesData>(m->data)->tier = tier;
    return m;
  }
  // The commit of a won battle: every team creature hears it, in slot order.
  static void win(RunData& run) {
    // Empty slots and creatures without an ability are skipped, and the bench is never told. A
    // test about a benched creature has to call on_victory itself.
    for (const MonsterRef& m : run.team)
      if (m && m->ability_instance) m->ability_instance->on_victory(*m, run);
  }
  // A missing key reads as 0, the same as a stored 0. Where the difference matters, a test has to
  // ask the blackboard with contains().
  static int bb(const RunData& run, std::string_view key) { return dict_int32(run.blackboard, key, 0); }
  static ItemData item(const std::string& id = "cake") {
    ItemData d;
    d.id = id;
    return d;
  }
};

// --- berroon. ---

TEST_F(Tier2ShopTest, BerroonsBerriesBecomeChargesAtTheNextRoundStart) {
  // A level-2 berroon ripens two berries in any battle, won or lost.
  for (const int winner_side : {0, 1}) {
    // Both creatures are made anew for each outcome, so nothing from the won battle carries over
    // into the lost one.
    MonsterRef berroon = kelvari("berroon_ability", {}, idle_stats(), 2);
    // Only one side gets this hitter, and that decides the winner. A nullptr in the board lists
    // leaves the slot empty.
    MonsterRef hitter = kelvari("", {}, MonsterStats{.cooldown = 1.0, .cast_ct = 1, .damage = 500});
    RunRef mine = board({berroon, winner_side == 0 ? hitter : nullptr});
    RunRef theirs = board({winner_side == 1 ? hitter : nullptr});
    auto sim = battle(mine, theirs);
    sim->run_to_end();
    ASSERT_EQ(sim->winner(), winner_side);
    // Read before the round start, while the two berries are still pending, so the counter must
    // not wait for them to become charges.
    EXPECT_EQ(berroon->ability_instance->get_counter_value(*berroon, mine.get()), 2) << "pending count too";

    mine->notify_round_start();
    EXPECT_EQ(bb(*mine, run_keys::BERROON_BERRY_CHARGES), 2) << winner_side;
    // The move erases the pending key instead of leaving a 0 behind, which bb() could not tell
    // apart.
    EXPECT_FALSE(mine->blackboard.contains(run_keys::BERROON_PENDING_BERRIES));
    // A second round start must add nothing. If the pending berries had survived the first one,
    // the charges would now be 4.
    mine->notify_round_start();
    EXPECT_EQ(bb(*mine, run_keys::BERROON_BERRY_CHARGES), 2) << "nothing new was pending";
  }
}

// Both berroons hear the round start, but the pending berries belong to the run. The first takes
// all 5, giving 1 + 5 = 6, and the other finds none. If each of them added the 5, the result would
// be 11.
TEST_F(Tier2ShopTest, TheFirstBerroonToldMovesEveryPendingBerry) {
  MonsterRef first = kelvari("berroon_ability");
  MonsterRef benched = kelvari("berroon_ability");
  RunRef run = board({nullptr, first});
  run->bench[2] = benched;
  run->blackboard[std::string(run_keys::BERROON_PENDING_BERRIES)] = 5;
  run->blackboard[std::string(run_keys::BERROON_BERRY_CHARGES)] = 1;
  run->notify_round_start();
  EXPECT_EQ(bb(*run, run_keys::BERROON_BERRY_CHARGES), 6);
  // Both counters show 6 because they read the run's shared total, not a share per creature; the
  // bench makes no difference.
  EXPECT_EQ(first->ability_instance->get_counter_value(*first, run.get()), 6);
  EXPECT_EQ(benched->ability_instance->get_counter_value(*benched, run.get()), 6);
}

TEST_F(Tier2ShopTest, BerroonsCounterAddsUnspentChargesAndPendingBerries) {
  MonsterRef berroon = kelvari("berroon_ability");
  Ability& a = *berroon->ability_instance;
  RunRef run = board({berroon});
  // Without a run there is no blackboard to read, so a null run must give 0.
  EXPECT_EQ(a.get_counter_value(*berroon, nullptr), 0);
  EXPECT_EQ(a.get_counter_value(*berroon, run.get()), 0);
  run->blackboard[std::string(run_keys::BERROON_BERRY_CHARGES)] = 2;
  run->blackboard[std::string(run_keys::BERROON_PENDING_BERRIES)] = 3;
  EXPECT_EQ(a.get_counter_value(*berroon, run.get()), 5);
  EXPECT_EQ(a.get_counter_icon(), "art/ui/counters/berry_counter_icon.png");
}

// Needs no fixture, since the icon paths are constants of the ability classes. Each is resolved
// through content_path, so renaming or moving a picture without changing its constant fails here.
TEST(CounterIcons, EveryCounterIconIsAPictureOfTheArtSet) {
  for (std::string_view icon :
       {BerroonAbility::COUNTER_ICON, AviarabAbility::COUNTER_ICON, CordycantAbility::COUNTER_ICON})
    EXPECT_TRUE(fs::exists(content_path(icon))) << icon;
}

// --- Growth from items: craghorn in both forms and shiny berroon. ---

struct ItemGrowthCase {
  // One row is a script at a level, standing on the team or the bench, with the growth that a
  // single item use must bring.
  const char* script;
  int level;
  bool on_bench;
  double damage;  // per item use
  double shield;
};

class ItemGrowthTest : public Tier2ShopTest, public ::testing::WithParamInterface<ItemGrowthCase> {};

// The creature is not told directly: the run passes the item on, and it must reach team slot 3 as
// well as bench slot 1.
TEST_P(ItemGrowthTest, EveryItemUseAndEveryRepeatOfOneGrowsIt) {
  const ItemGrowthCase& c = GetParam();
  MonsterRef m = kelvari(c.script, {}, idle_stats(), c.level);
  RunRef run = board({});
  (c.on_bench ? run->bench[1] : run->team[3]) = m;
  const ItemData cake = item();
  run->notify_item_bought(cake, {});
  EXPECT_EQ(perm(m, Stat::DAMAGE), c.damage);
  EXPECT_EQ(perm(m, Stat::SHIELD), c.shield);
  // Repeats the use without another purchase. Growth must follow uses and not purchases, so a
  // level-1 craghorn goes from 20 to 40.
  run->echo_item_use(cake, {});
  EXPECT_EQ(perm(m, Stat::DAMAGE), 2 * c.damage) << "a repeated use counts again";
  EXPECT_EQ(perm(m, Stat::SHIELD), 2 * c.shield);
}

// Craghorn's 20 becomes 60 at level 3 and 120 at level 4, for damage and shield alike. Shiny
// berroon gains damage only, and the plain berroon row expects no growth at all.
INSTANTIATE_TEST_SUITE_P(Forms, ItemGrowthTest,
                         ::testing::Values(ItemGrowthCase{"craghorn_ability", 1, false, 20, 20},
                                           ItemGrowthCase{"craghorn_ability", 3, true, 60, 60},
                                           ItemGrowthCase{"craghorn_ability", 4, false, 120, 120},
                                           ItemGrowthCase{"craghorn_shiny_ability", 1, true, 24, 24},
                                           ItemGrowthCase{"craghorn_shiny_ability", 4, false, 144, 144},
                                           ItemGrowthCase{"berroon_shiny_ability", 2, false, 20, 0},
                                           ItemGrowthCase{"berroon_shiny_ability", 4, true, 60, 0},
                                           ItemGrowthCase{"berroon_ability", 4, false, 0, 0}),
                         [](const auto& case_info) {
                           // Script, level and place together keep the names unique, as gtest
                           // demands within a suite, for example craghorn_ability_level_3_bench.
                           return std::string(case_info.param.script) + "_level_" +
                                  std::to_string(case_info.param.level) +
                                  (case_info.param.on_bench ? "_bench" : "_team");
                         });

TEST_F(Tier2ShopTest, CraghornShowsItsDamageAtOnceAndItsShieldAMomentLater) {
  MonsterRef m = kelvari("craghorn_ability");
  RunRef run = board({m});
  std::vector<std::pair<int, double>> shown;
  // Connected before the purchase so that both notices are caught. They are kept in order of
  // arrival, so the comparison checks the sequence as well as the delays.
  m->buff_applied.connect([&](StatKey stat, double delay) { shown.emplace_back(stat.number(), delay); });
  run->notify_item_bought(item(), {});
  EXPECT_EQ(shown, (std::vector<std::pair<int, double>>{{Stat::DAMAGE, 0.0}, {Stat::SHIELD, 0.2}}));
}

// --- brawlmantis. ---

struct TrainingCase {
  const char* script;
  int level;
  double amount;
};

class BrawlmantisTest : public Tier2ShopTest, public ::testing::WithParamInterface<TrainingCase> {};

TEST_P(BrawlmantisTest, AVictoryTrainsItselfAndTheTeamsTierOneCreatures) {
  const TrainingCase& c = GetParam();
  // Tier 2 matters: the mantis is not covered by the tier-1 rule, so its own gain can only come
  // from training itself.
  MonsterRef mantis = of_tier(2, c.script, {"bug"}, c.level);
  MonsterRef rookie = of_tier(1);
  MonsterRef veteran = of_tier(3);
  MonsterRef benched_rookie = of_tier(1);
  MonsterRef rookie_with_ability = of_tier(1, "cast_self_temp_buff");
  // Slot 3 is left empty on purpose, so the training has to step over a gap to reach the rookie in
  // slot 4.
  RunRef run = board({rookie, mantis, veteran, nullptr, rookie_with_ability});
  run->bench[0] = benched_rookie;
  win(*run);
  EXPECT_EQ(perm(mantis, Stat::DAMAGE), c.amount);
  EXPECT_EQ(perm(rookie, Stat::DAMAGE), c.amount) << "no ability of its own needed";
  EXPECT_EQ(perm(rookie_with_ability, Stat::DAMAGE), c.amount);
  EXPECT_EQ(perm(veteran, Stat::DAMAGE), 0);
  EXPECT_EQ(perm(benched_rookie, Stat::DAMAGE), 0) << "the bench is not trained";
}

// The shiny amounts are not multiples of the level-1 value: three times 14 is 42 and six times is
// 84, yet 43 and 86 are expected. The level therefore has to be applied before the amount is made
// whole.
INSTANTIATE_TEST_SUITE_P(
    Forms, BrawlmantisTest,
    ::testing::Values(TrainingCase{"brawlmantis_ability", 1, 12}, TrainingCase{"brawlmantis_ability", 2, 24},
                      TrainingCase{"brawlmantis_ability", 4, 72}, TrainingCase{"brawlmantis_shiny_ability", 1, 14},
                      TrainingCase{"brawlmantis_shiny_ability", 3, 43},
                      TrainingCase{"brawlmantis_shiny_ability", 4, 86}),
    [](const auto& case_info) {
      return std::string(case_info.param.script) + "_level_" + std::to_string(case_info.param.level);
    });

TEST_F(Tier2ShopTest, ABenchedBrawlmantisTrainsNobodyEvenWhenTold) {
  MonsterRef mantis = of_tier(2, "brawlmantis_ability");
  MonsterRef rookie = of_tier(1);
  RunRef run = board({rookie});
  run->bench[0] = mantis;
  // win() passes over the bench, so the hook is called by hand. The ability itself has to notice
  // that its owner is not on the team.
  mantis->ability_instance->on_victory(*mantis, *run);  // as a relayed victory would
  EXPECT_EQ(perm(mantis, Stat::DAMAGE), 0);
  EXPECT_EQ(perm(rookie, Stat::DAMAGE), 0);
}

// Each mantis trains the rookie by its own level's amount, 12 at level 1 and 24 at level 2, so the
// rookie ends at 36. Each trains itself just once.
TEST_F(Tier2ShopTest, TwoBrawlmantisesTrainTheRookiesTwice) {
  MonsterRef a = of_tier(2, "brawlmantis_ability");
  MonsterRef b = of_tier(2, "brawlmantis_ability", {}, 2);
  MonsterRef rookie = of_tier(1);
  RunRef run = board({a, rookie, b});
  win(*run);
  EXPECT_EQ(perm(rookie, Stat::DAMAGE), 12 + 24);
  EXPECT_EQ(perm(a, Stat::DAMAGE), 12) << "a brawlmantis is tier 2, so the other does not train it";
}

// --- shiny cinderfly. ---

TEST_F(Tier2ShopTest, ShinyCinderflyQuickensWhenAnotherBugIsBought) {
  // The fly is a bug itself, so its own purchase passes the type test and must be ruled out by
  // identity.
  MonsterRef fly = kelvari("cinderfly_shiny_ability", {"fire", "bug"}, idle_stats(), 2);
  RunRef run = board({fly});
  MonsterRef bug = kelvari("", {"bug"});
  // The type "all" counts as every type, so this creature must quicken the fly just as the plain
  // bug does.
  MonsterRef wild = kelvari("", {"all"});
  MonsterRef fish = kelvari("", {"water"});
  fly->ability_instance->on_monster_bought(*fly, *fly);
  EXPECT_EQ(perm(fly, Stat::COOLDOWN_SPEED), 0.0) << "its own purchase";
  fly->ability_instance->on_monster_bought(*fly, *fish);
  EXPECT_EQ(perm(fly, Stat::COOLDOWN_SPEED), 0.0);
  fly->ability_instance->on_monster_bought(*fly, *bug);
  fly->ability_instance->on_monster_bought(*fly, *wild);
  // The total of the two purchases that count, bug and wildcard; the fly itself and the fish added
  // nothing.
  EXPECT_DOUBLE_EQ(perm(fly, Stat::COOLDOWN_SPEED), 0.48);
}

// --- Shop highlights. ---

struct HighlightCase {
  const char* name;
  const char* zone;
  // Team and bench share one numbering: the bench follows the team, so bench[0] is index 6 and
  // bench[1] is index 7.
  int index;
  // In the first list are the creatures the ability reaches from the hovered spot, in the second
  // those that fit its condition but are out of its reach from there.
  SynergyIndices expected;
};

// Board: team 0 rookie (tier 1, toxic), 1 veteran (tier 3, toxic), 2 the
// hovered creature's spot, 3 rookie (tier 1), 4 another puffloon (toxic),
// 5 empty; bench 6 rookie (tier 1, toxic), 7 the hovered creature's bench spot.
class HighlightTest : public Tier2ShopTest, public ::testing::WithParamInterface<HighlightCase> {
 protected:
  SynergyIndices highlights(const std::string& script) {
    auto puffloon = catalog.add_species("puffloon", "puffloon_ability", 3, {"toxic"});
    puffloon->tier = 2;
    // A hovered puffloon shares its species with the one in slot 4, which lets the puffloon rows
    // check that their own kind is left out.
    MonsterRef me = script == "puffloon_ability" ? MonsterInstance::create(puffloon) : of_tier(2, script);
    RunRef run = board(
        {of_tier(1, "", {"toxic"}), of_tier(3, "", {"toxic"}), nullptr, of_tier(1), MonsterInstance::create(puffloon)});
    run->bench[0] = of_tier(1, "", {"toxic"});
    const std::string zone = GetParam().zone;
    const int index = GetParam().index;
    // For the zone "shop" neither line applies and the hovered creature stays off the board, as an
    // offer not yet bought.
    if (zone == "team") run->team[static_cast<size_t>(index)] = me;
    if (zone == "bench") run->bench[static_cast<size_t>(index - RunData::TEAM_SIZE)] = me;
    return me->ability_instance->get_synergy_team_indices(*me, *run, zone, index);
  }
};

// A subclass of its own gives these rows their own suite. On a shared one, every table would run
// against the tests of both species.
class BrawlmantisHighlightTest : public HighlightTest {};

TEST_P(BrawlmantisHighlightTest, ItselfAndEveryTierOneCreature) {
  EXPECT_EQ(highlights("brawlmantis_ability"), GetParam().expected) << GetParam().name;
}

// On the team, slots 0 and 3 are tier 1 and slot 2 is the mantis, while rookie 6 sits untrained on
// the bench. From the bench nothing is trained, so all of them, the mantis included, move to the
// second list.
INSTANTIATE_TEST_SUITE_P(Zones, BrawlmantisHighlightTest,
                         ::testing::Values(HighlightCase{"team", "team", 2, {{0, 2, 3}, {6}}},
                                           HighlightCase{"bench", "bench", 7, {{}, {0, 3, 6, 7}}},
                                           HighlightCase{"shop", "shop", 2, {{}, {0, 3, 6}}}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

// The tier-1 neighbour would be highlighted by the plain form; the shiny one must return both
// lists empty.
TEST_F(Tier2ShopTest, ShinyBrawlmantisHighlightsNothing) {
  MonsterRef me = of_tier(2, "brawlmantis_shiny_ability");
  RunRef run = board({of_tier(1), me});
  EXPECT_EQ(me->ability_instance->get_synergy_team_indices(*me, *run, "team", 1), SynergyIndices{});
}

class PuffloonHighlightTest : public HighlightTest {};

// Tier plays no part, so the tier-3 veteran in slot 1 counts. Slot 3 is left out for not being
// toxic, and slot 4 for being a puffloon although it is toxic.
TEST_P(PuffloonHighlightTest, ToxicCreaturesThatAreNoPuffloon) {
  EXPECT_EQ(highlights("puffloon_ability"), GetParam().expected) << GetParam().name;
}

// From team slot 2 only slot 5 (empty) and slot 1 are neighbours.
INSTANTIATE_TEST_SUITE_P(Zones, PuffloonHighlightTest,
                         ::testing::Values(HighlightCase{"team", "team", 2, {{1}, {0, 6}}},
                                           HighlightCase{"bench", "bench", 7, {{}, {0, 1, 6}}}),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace kelvari::testkit
