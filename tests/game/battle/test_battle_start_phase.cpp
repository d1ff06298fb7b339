// The start phase: passive groups, the trigger order, repeats and injected
// steps, skips, health re-snapshots and the recorded beats.

#include <gtest/gtest.h>

#include "battle_fixture.h"
#include "game/run/run_keys.h"
#include "game/run/run_trinkets.h"

namespace kelvari::testkit {
namespace {

// Drives the start phase and checks who acts, in what order, and what each step records as a beat.
// Most battles here are built with a final false, so the phase has not run yet and the test can
// install its Probe callbacks first; those callbacks stand in for the abilities of units and
// passives. watch() then begins the phase with recording on, pulls steps until a null beat, and
// finishes it, while starts() gives the order of acting units from the shared event log. Tests
// that omit the false get a battle whose phase has already run.
class BattleStartPhaseTest : public BattleTest {
 protected:
  MonsterRef starter(int priority = 0, bool always_show = false) {
    return creature(idle_stats(), "battle_probe_starter", Dict{{"priority", priority}, {"always_show", always_show}});
  }
  // Runs the stepwise phase with recording and answers every beat.
  std::vector<StartBeatRef> watch(BattleSimulation& sim) {
    std::vector<StartBeatRef> beats;
    sim.begin_start_phase(true);
    while (StartBeatRef beat = sim.next_start_step()) beats.push_back(beat);
    sim.finish_start_phase();
    return beats;
  }
  std::vector<std::string> starts() const {
    std::vector<std::string> out;
    // Keeps the entries of acting units and cuts the six-character prefix: "start:t0s5" becomes
    // "t0s5".
    for (const auto& e : Probe::events)
      if (e.rfind("start:", 0) == 0) out.push_back(e.substr(6));
    return out;
  }
};

TEST_F(BattleStartPhaseTest, UnitsActByPriorityThenSideThenSlot) {
  // Index is slot: unfilled entries stay null, so the starter at index 5 becomes t0s5.
  MonsterList team0(6);
  team0[0] = starter(0);
  team0[5] = starter(10);
  team0[2] = creature(idle_stats());  // no battle-start action: no step
  MonsterList team1(6);
  team1[2] = starter(10);
  auto sim = battle(board(team0), board(team1), false);
  const auto beats = watch(*sim);
  // The two units of priority 10 go first, side 0 before side 1 although its slot is higher;
  // priority 0 follows.
  EXPECT_EQ(starts(), (std::vector<std::string>{"t0s5", "t1s2", "t0s0"}));
  ASSERT_EQ(beats.size(), 3u);
  EXPECT_EQ(beats[0]->source_kind, "unit");
  EXPECT_EQ(beats[0]->source_unit, sim->get_unit(0, 5));
  EXPECT_EQ(beats[0]->source_id, sim->get_unit(0, 5)->data()->id);
}

TEST_F(BattleStartPhaseTest, RepeatsWithInjectedSteps) {
  auto side0 = board({starter(10), starter(0)});
  // Two bonus repeats make three runs of each start ability, with repeat_index 0, 1 and 2.
  side0->blackboard[std::string(run_keys::BONUS_START_OF_BATTLE_REPEATS)] = 2;
  auto sim = battle(side0, board({}), false);
  bool injected = false;
  Probe::on_battle_start = [&](BattleSimulation& s, BattleUnit& u) {
    // The callback runs again on every repeat of t0s0, so the flag keeps the injection to the
    // first run.
    if (tag(u) != "t0s0" || injected) return;
    injected = true;
    s.execute_unit_start_ability(*s.get_unit(0, 1), false);
  };
  const auto beats = watch(*sim);
  // The injected t0s1 run comes right after the step that asked for it, ahead of the remaining
  // repeats of t0s0. It runs once, without bonus repeats, and does not use up the three runs t0s1
  // has in its own turn.
  EXPECT_EQ(starts(), (std::vector<std::string>{"t0s0", "t0s1", "t0s0", "t0s0", "t0s1", "t0s1", "t0s1"}));
  std::vector<int> repeats;
  for (const auto& b : beats) repeats.push_back(b->repeat_index);
  EXPECT_EQ(repeats, (std::vector<int>{0, 0, 1, 2, 0, 1, 2}));
}

TEST_F(BattleStartPhaseTest, KnockedOutUnitsAreSkippedButFinishTheirOwnSteps) {
  auto side0 = board({starter(10), starter(5), starter(0)});
  side0->blackboard[std::string(run_keys::BONUS_START_OF_BATTLE_REPEATS)] = 1;
  auto sim = battle(side0, board({}), false);
  // With one bonus repeat each unit has two runs. t0s1 is down before its turn and gets none,
  // while t0s2 knocks itself out in its first run and still completes the second.
  Probe::on_battle_start = [](BattleSimulation& s, BattleUnit& u) {
    if (tag(u) == "t0s0") s.handle_unit_death(*s.get_unit(0, 1));
    if (tag(u) == "t0s2") s.handle_unit_death(u);
  };
  sim->resolve_start_phase();
  EXPECT_EQ(starts(), (std::vector<std::string>{"t0s0", "t0s0", "t0s2", "t0s2"}));
  EXPECT_TRUE(sim->full_refresh_owed()) << "the refresh owed to start-phase knockouts waits for the first tick";
}

TEST_F(BattleStartPhaseTest, PassivesActInGroupsPerSide) {
  auto side0 = board({});
  auto side1 = board({});
  passive(*side0, "battle_probe_start_passive", "trinket", "bell");
  passive(*side0, "battle_probe_start_passive", "trainer", "bell");
  passive(*side0, "battle_probe_start_passive", "trinket", "");
  passive(*side0, "battle_probe_start_passive", "trinket", "bell");
  passive(*side1, "battle_probe_start_passive", "", "");
  auto sim = battle(side0, side1, false);
  const auto beats = watch(*sim);
  ASSERT_EQ(beats.size(), 4u);
  // A group is a side, a kind and an id, in order of first appearance. The two "bell" trinkets
  // join although others stand between them, the trainer "bell" stays apart, and the passive
  // without a kind is reported as a trinket.
  const std::vector<std::tuple<std::string, std::string, int, int>> expected = {
      {"trinket", "bell", 0, 2}, {"trainer", "bell", 0, 1}, {"trinket", "", 0, 1}, {"trinket", "", 1, 1}};
  for (size_t i = 0; i < beats.size(); ++i) {
    EXPECT_EQ(std::make_tuple(beats[i]->source_kind, beats[i]->source_id, beats[i]->team_id, beats[i]->copy_count),
              expected[i])
        << i;
    EXPECT_FALSE(beats[i]->is_visible());
  }
  EXPECT_EQ(Probe::events.size(), 5u) << "every passive of a group acts in its step";
}

TEST_F(BattleStartPhaseTest, TrinketsGainedByPassivesUpdateTheBagAfterTheSide) {
  auto side0 = board({});
  passive(*side0, "battle_probe_start_passive", "trinket", "box");
  auto sim = battle(side0, board({}), false);
  std::vector<int> updates;
  sim->team_trinkets_updated.connect([&](int team, const auto&, const auto&) { updates.push_back(team); });
  // Pushes into the held list directly, past add_trinkets_to_team, so the one update must come
  // from the start phase itself.
  Probe::on_passive_battle_start = [](RunData& run, BattleSimulation&) { run.trinkets().held.push_back("gift"); };
  const auto beats = watch(*sim);
  ASSERT_EQ(beats.size(), 1u);
  EXPECT_TRUE(beats[0]->bag_changed);
  // No unit changed, so the bag alone is enough to make the beat visible.
  EXPECT_TRUE(beats[0]->is_visible());
  EXPECT_EQ(updates, std::vector<int>{0});
}

TEST_F(BattleStartPhaseTest, BeatsListWhatAStepVisiblyChanged) {
  auto side0 = board({starter(10), creature(idle_stats()), starter(5, true), starter(1)});
  auto side1 = board({creature(idle_stats())});
  auto sim = battle(side0, side1, false);
  // Priorities 10, 5 and 1 fix the beats: slot 0 changes an ally and knocks out a foe, slot 2 does
  // nothing but is always shown, and slot 3 spawns.
  Probe::on_battle_start = [](BattleSimulation& s, BattleUnit& u) {
    if (tag(u) == "t0s0") {
      s.get_unit(0, 1)->add_modifier(Stat::DAMAGE, 5, &u);
      s.get_unit(0, 1)->add_modifier(Stat::COOLDOWN, -1, &u);
      s.handle_unit_death(*s.get_unit(1, 0), &u);
    }
    // Spawns from a deep copy, so the new unit does not share its creature with slot 1.
    if (tag(u) == "t0s3") s.spawn_unit(0, 4, s.get_unit(0, 1)->source_monster->duplicate_deep(), false);
  };
  const auto beats = watch(*sim);
  ASSERT_EQ(beats.size(), 3u);

  const StartBeat& hit = *beats[0];
  ASSERT_EQ(hit.targets.size(), 2u);
  const StartBeatTarget* ally = hit.target_for(sim->get_unit(0, 1).get());
  ASSERT_NE(ally, nullptr);
  // A shorter cooldown is an improvement, so the -1 counts as positive just like the +5 damage.
  EXPECT_EQ(ally->sign, 1);
  EXPECT_EQ(ally->kinds, std::vector<std::string>{"stat"});
  // COOLDOWN is listed first although the damage was added first: the list does not follow the
  // order of the changes.
  EXPECT_EQ(ally->stats, (std::vector<StatKey>{Stat::COOLDOWN, Stat::DAMAGE}))
      << "a heard improvement counts even when the final value could not move";
  const StartBeatTarget* foe = hit.target_for(sim->get_unit(1, 0).get());
  ASSERT_NE(foe, nullptr);
  EXPECT_EQ(foe->sign, -1);
  EXPECT_EQ(foe->kinds, std::vector<std::string>{"knockout"});
  EXPECT_EQ(hit.cast_anim, "attack");

  EXPECT_TRUE(beats[1]->is_visible()) << "always shown";
  EXPECT_TRUE(beats[1]->targets.empty());
  EXPECT_EQ(beats[2]->spawned_units.size(), 1u);
  EXPECT_EQ(beats[2]->cast_anim, "support");
}

TEST_F(BattleStartPhaseTest, HealthGrantedAtBattleStartShowsInThePool) {
  auto side0 = board({});
  passive(*side0, "battle_probe_start_passive", "trinket", "heart");
  // Must be set before battle(), which runs the start phase itself here.
  Probe::on_passive_battle_start = [this](RunData& run, BattleSimulation&) {
    passive(run, "battle_hp_bonus_passive", "trinket", "heart_bonus");
  };
  auto sim = battle(side0, board({}));
  // An empty side starts at 300. The bonus passive joins during the phase, so the pool has to be
  // read again afterwards to show the added 50, in both current and maximum health.
  EXPECT_EQ(sim->data->player_health[0], 350.0);
  EXPECT_EQ(sim->data->max_health[0], 350.0);
}

TEST_F(BattleStartPhaseTest, RelayedStartRunsAreRecordedOnlyOnTheWatchedRun) {
  auto side0 = board({starter(0), creature(idle_stats())});
  auto sim = battle(side0, board({}));
  std::vector<StartBeatRef> relayed;
  sim->start_relay_beat.connect([&](const StartBeatRef& b) { relayed.push_back(b); });
  // Installed after the start phase has run, so the two explicit calls below are the only ones
  // that add HEAL.
  Probe::on_battle_start = [](BattleSimulation& s, BattleUnit& u) {
    s.get_unit(0, 1)->add_modifier(Stat::HEAL, 2, &u);
  };
  BattleUnit& u = *sim->get_unit(0, 0);
  sim->execute_unit_start_ability(u);
  EXPECT_TRUE(relayed.empty());
  // Recording is off by default; the same call now also sends its beat through start_relay_beat.
  sim->record_relay_beats = true;
  sim->execute_unit_start_ability(u);
  ASSERT_EQ(relayed.size(), 1u);
  ASSERT_EQ(relayed[0]->targets.size(), 1u);
  EXPECT_EQ(relayed[0]->targets[0].stats, (std::vector<StatKey>{Stat::HEAL}));
  // Both runs acted, 2 + 2, though just the second was recorded: recording must not change the
  // result.
  EXPECT_EQ(sim->get_unit(0, 1)->get_modifier_total(Stat::HEAL), 4.0);
}

}  // namespace
}  // namespace kelvari::testkit
