// Hostile boards through a whole battle, not only through the reader: boards
// of shipped species and trinkets whose saved forms carry extreme values end
// their battle within a bounded number of steps, the sanitizer pass finds
// nothing to report, and the committed and the watched run still agree.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "game/battle/hostile_boards.h"
#include "species_fixture.h"

namespace kelvari::testkit {
namespace {

class HostileBattles : public SpeciesTest {
 protected:
  std::vector<std::string> species_ids() {
    std::vector<std::string> ids;
    for (const SpeciesRef& s : database().get_all_species()) ids.push_back(s->id);
    return ids;
  }
  std::vector<std::string> trinket_ids() {
    std::vector<std::string> ids;
    for (const TrinketRef& t : database().trinkets_db) ids.push_back(t->id);
    return ids;
  }
};

TEST_F(HostileBattles, EndWithinBoundsAndTheCommittedAndWatchedRunsAgree) {
  const std::vector<std::string> species = species_ids();
  const std::vector<std::string> trinkets = trinket_ids();
  ASSERT_FALSE(species.empty());
  Pcg32 rng(20261231);
  const hostile::Choose choose = [&rng](uint32_t bound) { return rng.next_u32() % bound; };
  int battles = 0;
  for (int i = 0; i < 300; ++i) {
    const Dict a = hostile::board(choose, species, trinkets);
    const Dict b = hostile::board(choose, species, trinkets);
    // A board whose seed is unreadable draws a fresh one from the global
    // generator each time it is read; both runs of one battle must draw alike.
    unseeded_rng().seed(static_cast<uint64_t>(i) + 1);
    const hostile::Outcome committed = hostile::fight(a, b, false);
    ASSERT_TRUE(committed.read) << i;
    EXPECT_LT(committed.start_steps, hostile::MAX_START_STEPS) << a.dump() << "\n" << b.dump();
    EXPECT_TRUE(committed.over) << "no winner after " << committed.ticks << " ticks: " << a.dump() << "\n" << b.dump();
    EXPECT_FALSE(std::isnan(committed.health[0]) || std::isnan(committed.health[1])) << i;
    unseeded_rng().seed(static_cast<uint64_t>(i) + 1);
    const hostile::Outcome watched = hostile::fight(a, b, true);
    EXPECT_EQ(watched.winner, committed.winner) << a.dump() << "\n" << b.dump();
    EXPECT_EQ(watched.ticks, committed.ticks) << i;
    EXPECT_EQ(watched.start_steps, committed.start_steps) << i;
    EXPECT_EQ(watched.health[0], committed.health[0]) << i;
    EXPECT_EQ(watched.health[1], committed.health[1]) << i;
    ++battles;
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(battles, 300);
}

}  // namespace
}  // namespace kelvari::testkit
