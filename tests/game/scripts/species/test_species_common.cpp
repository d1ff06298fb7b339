// The helpers every species script shares: placeholder fillers, the random
// draws of battle and shop, ally counting and blackboard counters.

#include <gtest/gtest.h>

#include "game/records/glossary.h"
#include "game/run/run_data.h"
#include "game/scripts/species/species_common.h"
#include "species_fixture.h"

namespace kelvari::testkit {
namespace {

using SpeciesCommon = SpeciesTest;

TEST_F(SpeciesCommon, PercentagesAreCutToWholeNumbers) {
  // The inputs guard both directions: 0.29 * 100 is 28.999999999999996 as a double, so a bare
  // truncation would read 28%, while 0.255 must lose its half and stay at 25%, not round up to
  // 26%.
  const std::pair<double, const char*> cases[] = {{0.2, "20%"},   {0.24, "24%"}, {0.29, "29%"},
                                                  {0.255, "25%"}, {1.5, "150%"}, {0.0, "0%"}};
  for (const auto& [fraction, text] : cases) EXPECT_EQ(species::pct(fraction), text) << fraction;
}

TEST_F(SpeciesCommon, SpeciesNamesAreColouredAndJoinedLinesSkipBlanks) {
  EXPECT_EQ(species::species_name("sunsage"), Glossary::colored(Glossary::COLOR_KELVARI, "Sunsage"));
  // An id with no record falls back to the id itself as the name, in the same colour.
  EXPECT_EQ(species::species_name("no_such_kelvari"), Glossary::colored(Glossary::COLOR_KELVARI, "no_such_kelvari"));
  EXPECT_EQ(species::join_lines({"one", "", "two"}), "one\ntwo");
  EXPECT_EQ(species::describe("", "monster.ability.level_evolve", {{"level", 3}}), "Evolves at level 3.");
}

TEST_F(SpeciesCommon, BattleDrawsComeFromTheBattleGenerator) {
  auto sim = battle(board({make_species("mosslug")}), idle_board());
  const uint64_t before = sim->rng.state();
  EXPECT_EQ(species::battle_draw(*sim, 0), 0u);
  EXPECT_EQ(sim->rng.state(), before) << "nothing to choose from draws nothing";
  // The copy predicts the draw without touching the battle's own generator. The result must be one
  // raw number modulo the count, and comparing states afterwards catches an extra or missing step.
  Pcg32 copy = sim->rng;
  const uint32_t expected = copy.next_u32() % 7;
  EXPECT_EQ(species::battle_draw(*sim, 7), expected);
  EXPECT_EQ(sim->rng.state(), copy.state());
}

TEST_F(SpeciesCommon, ShopDrawsUseAFreshRunSeededGeneratorEachTime) {
  RunRef a = board({}, 42);
  RunRef b = board({}, 42);
  std::vector<size_t> first;
  std::vector<size_t> second;
  for (int i = 0; i < 8; ++i) {
    first.push_back(species::shop_draw(*a, 1000));
    second.push_back(species::shop_draw(*b, 1000));
  }
  EXPECT_EQ(first, second) << "the same run seed draws alike";
  // This holds for the seed and range used here; with a small range two honest draws could be
  // equal by chance.
  EXPECT_NE(first[0], first[1]) << "each draw takes the next generator of the run";
  EXPECT_EQ(species::shop_draw(*a, 0), 0u);
}

TEST_F(SpeciesCommon, LivingAlliesOfATypeLeaveOutItselfEnemiesAndTheKnockedOut) {
  auto every_type = catalog.add_species("every_type", "", 3, {"all"});
  every_type->stats_lv1 = idle_stats();
  auto sim = battle(board({make_species("magmite"), make_species("scorchimp"), make_species("mosslug"),
                           make_species("magmite"), MonsterInstance::create(every_type)}),
                    board({make_species("magmite")}), false);
  // Slot 3 would otherwise count as a second magmite. That leaves slot 1 by its own type and slot
  // 4 by "all", with slot 0 excluded as the asker and slot 2 as grass.
  ASSERT_TRUE(sim->handle_unit_death(unit(*sim, 0, 3)));
  const auto allies = species::living_allies_of_type(*sim, unit(*sim, 0, 0), "fire");
  EXPECT_EQ(unit_tags(allies), "t0s1 t0s4");
}

TEST_F(SpeciesCommon, CountersAddUpOnAnyBlackboard) {
  Dict blackboard;  // null until the first write
  // Reading with a default must not store it: the add on the next line starts from 0 and gives 2,
  // not 7.
  EXPECT_EQ(species::counter(blackboard, "hits", 5), 5);
  EXPECT_EQ(species::add_to_counter(blackboard, "hits", 2), 2);
  // Counters have no floor at zero: 2 - 3 gives -1.
  EXPECT_EQ(species::add_to_counter(blackboard, "hits", -3), -1);
  EXPECT_EQ(species::counter(blackboard, "hits"), -1);
}

}  // namespace
}  // namespace kelvari::testkit
