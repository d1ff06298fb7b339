// Knockouts with protect charges, revives, spawns and trinket grants.

#include <gtest/gtest.h>

#include "battle_fixture.h"
#include "game/run/run_trinkets.h"

namespace kelvari::testkit {
namespace {

// Runs knockouts, revives, spawns and trinket grants against a live battle of two idle creatures
// on side 0 and one on side 1. SetUp builds that battle for each test and then empties the shared
// Probe::events log, so a test can compare the whole log with what its own calls caused. The tests
// call the simulation directly, without ticking it, and check three things together: the hooks
// units heard, the signals sent, and the state left behind. The log is shared, so a test that acts
// in rounds clears it between them.
class BattleRosterTest : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    side0 = board({creature(idle_stats()), creature(idle_stats())});
    side1 = board({creature(idle_stats())});
    sim = battle(side0, side1);
    Probe::events.clear();
  }
  RunRef side0, side1;
  BattleSimulationRef sim;
};

TEST_F(BattleRosterTest, KnockoutHooksRunVictimTeammatesEveryone) {
  BattleUnit& victim = *sim->get_unit(0, 0);
  // Set directly rather than through handle_unit_death, and before the log is read, so this unit
  // adds no knockout events of its own.
  sim->get_unit(0, 1)->set_dead(true);  // knocked out units still hear knockouts
  std::vector<std::pair<int, int>> signals;
  sim->data->unit_knocked_out.connect([&](int t, int s) { signals.emplace_back(t, s); });
  EXPECT_TRUE(sim->handle_unit_death(victim));
  EXPECT_TRUE(victim.is_dead());
  EXPECT_TRUE(sim->full_refresh_owed());
  EXPECT_EQ(signals, (std::vector<std::pair<int, int>>{{0, 0}}));
  // The victim's own hook comes first, then its teammates', then the hook every unit hears, the
  // victim included. In "ally_ko:t0s1<t0s0" the listener stands before the sign and the victim
  // after it.
  EXPECT_EQ(Probe::events, (std::vector<std::string>{"ko:t0s0", "ally_ko:t0s1<t0s0", "any_ko:t0s0<t0s0",
                                                     "any_ko:t0s1<t0s0", "any_ko:t1s0<t0s0"}));
}

TEST_F(BattleRosterTest, ProtectChargesAbsorbKnockoutsSilently) {
  BattleUnit& u = *sim->get_unit(1, 0);
  // Each absorbed call spends one charge and returns false: 2 to 1, then 1 to 0. The third call
  // finds none left and knocks the unit out.
  u.protect = 2;
  int signals = 0;
  sim->data->unit_knocked_out.connect([&](int, int) { ++signals; });
  EXPECT_FALSE(sim->handle_unit_death(u));
  EXPECT_FALSE(sim->handle_unit_death(u));
  EXPECT_FALSE(u.is_dead());
  EXPECT_EQ(u.protect, 0);
  EXPECT_EQ(signals, 0);
  EXPECT_TRUE(Probe::events.empty());
  // An absorbed knockout changes nothing on the board, so it must not owe a refresh either.
  EXPECT_FALSE(sim->full_refresh_owed());
  EXPECT_TRUE(sim->handle_unit_death(u));
  EXPECT_EQ(signals, 1);
}

TEST_F(BattleRosterTest, TrailsAreRequestedOnlyOutsideTheStartPhase) {
  int trails = 0;
  sim->knockout_trail_requested.connect([&](const BattleUnitRef&, const BattleUnitRef&) { ++trails; });
  BattleUnit& source = *sim->get_unit(0, 0);
  sim->handle_unit_death(*sim->get_unit(1, 0), &source);
  EXPECT_EQ(trails, 1);

  // The final false leaves the start phase unrun, so the hook set below is in place before
  // resolve_start_phase reaches the starter.
  auto fresh = battle(board({creature(idle_stats(), "battle_probe_starter")}), board({creature(idle_stats())}), false);
  int fresh_trails = 0;
  fresh->knockout_trail_requested.connect([&](const BattleUnitRef&, const BattleUnitRef&) { ++fresh_trails; });
  Probe::on_battle_start = [](BattleSimulation& s, BattleUnit& u) { s.handle_unit_death(*s.get_unit(1, 0), &u); };
  fresh->resolve_start_phase();
  // Shows that the hook really ran; without it, zero trails could also mean that no knockout
  // happened.
  EXPECT_TRUE(fresh->get_unit(1, 0)->is_dead());
  EXPECT_EQ(fresh_trails, 0);
}

TEST_F(BattleRosterTest, ReviveBringsBackOnlyTheKnockedOut) {
  BattleUnit& u = *sim->get_unit(0, 1);
  std::vector<std::pair<int, int>> revived;
  sim->data->unit_revived.connect([&](int t, int s) { revived.emplace_back(t, s); });
  // Reviving a living unit does nothing: no refresh owed and no signal.
  sim->revive_unit(u);
  EXPECT_FALSE(sim->full_refresh_owed());
  EXPECT_TRUE(revived.empty());
  // The charge is given first and set_dead skips the absorbing step of handle_unit_death, so the
  // unit is down with a charge in hand, and the revive must leave it at 1.
  u.protect = 1;
  u.set_dead(true);
  sim->revive_unit(u);
  EXPECT_FALSE(u.is_dead());
  EXPECT_EQ(u.protect, 1);
  EXPECT_TRUE(sim->full_refresh_owed());
  EXPECT_EQ(revived, (std::vector<std::pair<int, int>>{{0, 1}}));
}

TEST_F(BattleRosterTest, PersistentSpawnsTakeOnlyEmptyBoardSlots) {
  struct Case {
    const char* name;
    int slot;
    bool persistent;
    bool stays;
  };
  const Case cases[] = {
      {"empty slot", 3, true, true},
      {"temporary copy", 4, false, false},
      {"knocked-out creature's slot", 0, true, false},
      {"beyond the board", 7, true, false},
  };
  // Slot 0 now holds a knocked-out creature that is still in the run's team, which the third case
  // depends on.
  sim->handle_unit_death(*sim->get_unit(0, 0));
  const MonsterRef knocked_out = side0->team[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MonsterRef spawned = creature(idle_stats());
    BattleUnitRef seen;
    // The listener writes to a local of this loop pass, so it must fire once and go; a lasting one
    // would outlive `seen`.
    sim->data->unit_spawned.connect_once([&](const BattleUnitRef& u) { seen = u; });
    Probe::events.clear();
    BattleUnitRef unit = sim->spawn_unit(0, c.slot, spawned, c.persistent);
    EXPECT_EQ(seen, unit);
    // The cases share one battle and the spawned units pile up, so the newest is at the back.
    EXPECT_EQ(sim->data->battle_units.back(), unit);
    EXPECT_EQ(Probe::events, std::vector<std::string>{"init:" + tag(*unit)});
    // The bound is tested first, so slot 7 never indexes the team.
    const bool on_board = c.slot < RunData::TEAM_SIZE && side0->team[static_cast<size_t>(c.slot)] == spawned;
    EXPECT_EQ(on_board, c.stays);
  }
  EXPECT_EQ(side0->team[0], knocked_out) << "a knocked-out creature is never written over";
  EXPECT_EQ(sim->get_unit(0, 0)->source_monster, knocked_out) << "lookups find the first unit of a slot";
  EXPECT_EQ(sim->get_unit(0, -1), nullptr);
}

TEST_F(BattleRosterTest, GrantingTrinketsAnnouncesOnceWithEveryCopy) {
  std::vector<std::string> bag_updates;
  std::vector<std::string> floaters;
  sim->team_trinkets_updated.connect(
      [&](int team, const std::vector<std::string>& ids, const std::vector<std::string>&) {
        bag_updates.push_back(std::to_string(team) + ":" + std::to_string(ids.size()));
      });
  sim->trinket_granted.connect([&](int team, int slot, const std::string& id) {
    floaters.push_back(std::to_string(team) + ":" + std::to_string(slot) + ":" + id);
  });
  // A knocked-out unit can still be the source of a grant and still hears about it.
  sim->get_unit(0, 1)->set_dead(true);
  sim->add_trinkets_to_team(0, {}, nullptr);
  EXPECT_TRUE(bag_updates.empty());

  sim->add_trinkets_to_team(0, {"acorn", "bell", "acorn"}, sim->get_unit(0, 1).get());
  EXPECT_EQ(side0->trinkets().held, (std::vector<std::string>{"acorn", "bell", "acorn"}));
  // One update for the whole grant, with the repeated acorn counted: team 0, three ids.
  EXPECT_EQ(bag_updates, std::vector<std::string>{"0:3"});
  EXPECT_EQ(floaters, (std::vector<std::string>{"0:1:acorn", "0:1:bell", "0:1:acorn"}));
  // Units form the outer order: slot 0 hears all three grants before slot 1 hears its first.
  EXPECT_EQ(Probe::events,
            (std::vector<std::string>{"trinket_gained:t0s0", "trinket_gained:t0s0", "trinket_gained:t0s0",
                                      "trinket_gained:t0s1", "trinket_gained:t0s1", "trinket_gained:t0s1"}));

  Probe::events.clear();
  sim->add_trinket_to_team(1, "comb");
  EXPECT_EQ(Probe::events, std::vector<std::string>{"trinket_gained:t1s0"});
  EXPECT_EQ(floaters.size(), 3u) << "no floater without a source unit";
}

}  // namespace
}  // namespace kelvari::testkit
