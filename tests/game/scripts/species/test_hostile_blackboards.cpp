// Shipped species on boards whose blackboards hold hostile numbers: the
// counts a board carries are read within the bounds of their use, so the
// start phase ends and the counters never wrap.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "game/battle/battle_simulation.h"
#include "game/run/run_keys.h"
#include "species_fixture.h"

namespace kelvari::testkit {
namespace {

using HostileBlackboards = SpeciesTest;

// The repeat count sits in the board's own blackboard, and the berroon's pending berries show how
// many start steps it really took, so the count as read and the length of the phase are checked
// together.
TEST_F(HostileBlackboards, BonusStartRepeatsAreBoundedSoTheStartPhaseEnds) {
  const std::string key(run_keys::BONUS_START_OF_BATTLE_REPEATS);
  struct Case {
    Dict repeats;
    int64_t berries;  // one per start step of a level-1 berroon
  };
  // A berroon takes one step of its own plus the repeats: 2 gives 1 + 2 = 3. Huge counts, integer
  // or floating, stop at MAX_START_REPEATS; a negative number and the text "7" count as no repeats
  // and leave 1.
  const Case cases[] = {{2, 3},
                        {2147483646, 1 + run_keys::MAX_START_REPEATS},
                        {2147483647, 1 + run_keys::MAX_START_REPEATS},
                        {Dict(9223372036854775807LL), 1 + run_keys::MAX_START_REPEATS},
                        {1e300, 1 + run_keys::MAX_START_REPEATS},
                        {-5, 1},
                        {"7", 1}};
  for (const Case& c : cases) {
    RunRef side0 = board({make_species("berroon")});
    side0->blackboard[key] = c.repeats;
    auto sim = battle(side0, idle_board(), false);
    sim->begin_start_phase();
    // The cap turns an endless start phase into a failed check instead of a hanging test.
    int steps = 0;
    while (steps < 10000 && sim->next_start_step()) ++steps;
    sim->finish_start_phase();
    EXPECT_LT(steps, 10000) << c.repeats.dump();
    EXPECT_EQ(dict_int(side0->blackboard, run_keys::BERROON_PENDING_BERRIES), c.berries) << c.repeats.dump();
  }
}

TEST_F(HostileBlackboards, BerryCountersStayWithinTheirBounds) {
  const std::string pending(run_keys::BERROON_PENDING_BERRIES);
  const std::string charges(run_keys::BERROON_BERRY_CHARGES);
  struct Case {
    Dict pending, charges;
    int64_t charges_after;
    int counter;
  };
  constexpr int64_t TOP = std::numeric_limits<int64_t>::max();
  // Round start adds the pending berries to the charges: 2 + 3 = 5. A plain int64 sum of TOP + 5
  // would overflow, so the second row must stop at MAX_COUNTER. Opposite extremes end at 0.
  const Case cases[] = {
      {2, 3, 5, 5},
      {Dict(TOP), 5, run_keys::MAX_COUNTER, static_cast<int>(run_keys::MAX_COUNTER)},
      {Dict(TOP), Dict(TOP), run_keys::MAX_COUNTER, static_cast<int>(run_keys::MAX_COUNTER)},
      {1e300, -1e300, 0, 0},
  };
  for (const Case& c : cases) {
    MonsterRef berroon = make_species("berroon");
    RunRef run = board({berroon});
    run->blackboard[pending] = c.pending;
    run->blackboard[charges] = c.charges;
    // The counter is also read before the round starts, while the raw hostile values still lie in
    // the blackboard.
    EXPECT_GE(berroon->ability_instance->get_counter_value(*berroon, run.get()), 0) << c.pending.dump();
    berroon->ability_instance->on_round_start(*berroon, *run);
    EXPECT_EQ(dict_int(run->blackboard, charges), c.charges_after) << c.pending.dump();
    EXPECT_EQ(berroon->ability_instance->get_counter_value(*berroon, run.get()), c.counter) << c.pending.dump();
  }
}

}  // namespace
}  // namespace kelvari::testkit
