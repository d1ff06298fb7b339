/*
 * Plays one battle along two paths and checks that they stay equal. watched_battle prepares the
 * run with listeners and a stepped start phase; runs_agree then advances both runs in lockstep and
 * compares their state hashes, so the first difference is reported with its tick.
 */
#include "battle_replay.h"

#include "chaos_content.h"

namespace kelvari::testkit {

BattleSimulationRef watched_battle(RunRef side0, RunRef side1, long& seen) {
  auto sim = BattleSimulation::create();
  sim->initialize(std::move(side0), std::move(side1));
  sim->record_relay_beats = true;
  // The listeners are connected before the start phase begins, so they hear its signals as well,
  // and they go on counting in later updates.
  BattleData& d = *sim->data;
  long* counter = &seen;
  d.action_triggered.connect([counter](const ActionUnitData& u, const EffectsSummary&) { *counter += u.slot; });
  d.health_changed.connect([counter](int, double, double) { ++*counter; });
  d.status_damage_taken.connect([counter](int, int, const std::string&) { ++*counter; });
  d.unit_spawned.connect(
      [counter](const BattleUnitRef& u) { *counter += static_cast<int>(u->get_stat(Stat::DAMAGE)); });
  sim->knockout_trail_requested.connect([counter](const BattleUnitRef&, const BattleUnitRef&) { ++*counter; });
  sim->start_relay_beat.connect([counter](const StartBeatRef& b) { *counter += b->is_visible() ? 1 : 0; });
  sim->begin_start_phase(true);
  while (StartBeatRef beat = sim->next_start_step()) seen += static_cast<int>(beat->targets.size());
  sim->finish_start_phase();
  return sim;
}

::testing::AssertionResult runs_agree(BattleSimulation& a, BattleSimulation& b, const std::string& context) {
  if (battle_state_hash(a) != battle_state_hash(b))
    return ::testing::AssertionFailure() << "runs differ after the start phase, " << context;
  int ticks = 0;
  // Asking only the first run is enough: battle_over is part of the hash, so a run that ended on
  // another tick has already failed the comparison.
  while (!a.data->battle_over && ticks < BattleSimulation::MAX_TICKS) {
    a.update(BattleSimulation::TICK_DELTA);
    b.update(BattleSimulation::TICK_DELTA);
    ++ticks;
    if (battle_state_hash(a) != battle_state_hash(b))
      return ::testing::AssertionFailure() << "runs differ at tick " << ticks << ", " << context;
  }
  if (!a.data->battle_over || !b.data->battle_over)
    return ::testing::AssertionFailure() << "no end after " << ticks << " ticks, " << context;
  if (a.winner() != b.winner()) return ::testing::AssertionFailure() << "winners differ, " << context;
  return ::testing::AssertionSuccess();
}

}  // namespace kelvari::testkit
