/*
 * Plays whole runs and takes over each shop turn through a hook that runs before every step. The
 * battle that ends the turn is first run to its end by the driver, leaving a list of digests, and
 * only then fought again from uneven frames and held against that list tick by tick. The order
 * matters, since the comparison reads the finished record and report. One tally spans all runs: it
 * picks each pair's rhythm and ends the loop once enough pairs are fought.
 */
#include "in_step_battles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "game/rounds/play_policy.h"
#include "game/rounds/round_driver.h"
#include "game/shop/shop_manager.h"
#include "game/storage/headless_services.h"
#include "support/screens/battle_digest.h"

namespace kelvari::presentationtest {

// Pairs take these by index modulo the list's size, so with six entries pair 7 gets the second. A
// hook that needs the same time scale has to index the list the same way.
const std::vector<FrameRhythm>& frame_rhythms() {
  static const std::vector<FrameRhythm> rhythms = {
      {"240 fps", 1.0 / 240.0, 1.0 / 240.0, 1.0},
      {"uneven 240 to 10 fps", 1.0 / 240.0, 1.0 / 10.0, 1.0},
      {"10 fps", 1.0 / 10.0, 1.0 / 10.0, 1.0},
      {"60 fps at the fastest speed", 1.0 / 60.0, 1.0 / 60.0, 4.0},
      {"uneven at the fastest speed", 1.0 / 240.0, 1.0 / 10.0, 4.0},
      {"30 fps fast", 1.0 / 30.0, 1.0 / 30.0, 1.35},
  };
  return rhythms;
}

namespace {

// Entry 0 is the state before any tick and entry n the state after tick n. The last tick may have
// no entry, as the driver can drop the battle during it; `ended` covers that moment.
struct Committed {
  std::vector<uint64_t> digests;  // after the start phase, then after every tick
  uint64_t ended = 0;             // at the moment the battle ended
  BattleReport report;
};

// The frame length of frame `n` of a rhythm: a triangle between its shortest and longest.
double frame_length(const FrameRhythm& r, int n) {
  // Over 32 frames t climbs from 0 to 1 and falls back: 0 at frame 0, 0.5 at 8, 1 at 16, 0.5 at
  // 24. Between 1/240 s and 1/10 s, frame 8 lasts about 0.052 s.
  if (r.shortest == r.longest) return r.shortest;
  constexpr int period = 16;
  const int phase = n % (2 * period);
  const double t = (phase < period ? phase : 2 * period - phase) / static_cast<double>(period);
  return r.shortest + (r.longest - r.shortest) * t;
}

class Pairs {
 public:
  Pairs(int wanted, const WatchHooks& hooks) : _wanted(wanted), _hooks(hooks) {}

  // Before each step of a run: a shop turn ends in a battle fought both ways.
  bool before_step(RoundDriver& driver, PlayPolicy& policy) {
    // False comes back only when enough pairs are fought. The driver's step is read again after
    // each call below, because opening or playing the shop can move it on; such a turn is passed
    // over without counting.
    if (_tally.pairs >= _wanted) return false;
    if (driver.step() != DriverStep::SHOP) return true;
    if (!driver.shop_open() && !driver.open_shop().ok()) return true;
    if (driver.step() != DriverStep::SHOP) return true;
    policy.play_shop(driver);
    if (driver.step() != DriverStep::SHOP || !driver.begin_battle(false).ok()) return true;
    Committed committed = commit(driver);
    if (driver.step() != DriverStep::BATTLE_OVER) return true;
    watch(driver, committed);
    ++_tally.pairs;
    return true;
  }

  const InStepTally& tally() const { return _tally; }

 private:
  Committed commit(RoundDriver& driver) {
    Committed c;
    const BattleSimulation* sim = driver.committed_battle();
    if (!sim) return c;
    c.digests.push_back(testkit::battle_tick_digest(*sim));
    // Taken inside the signal, while the simulation is sure to exist; after advance_battle()
    // returns it may be gone.
    ScopedConnection ended = sim->data->battle_ended.connect(
        [&c, sim](int) { c.ended = testkit::battle_tick_digest(*sim); });
    while (driver.step() == DriverStep::BATTLE && driver.committed_battle()) {
      // Digest before the tick that might commit and drop the battle.
      const BattleSimulation* now = driver.committed_battle();
      driver.advance_battle(1);
      // The old pointer is only compared until it proves to be the current battle still, and only
      // then read.
      if (driver.committed_battle() == now && now) c.digests.push_back(testkit::battle_tick_digest(*now));
    }
    c.report = driver.battle_result();
    return c;
  }

  void watch(RoundDriver& driver, const Committed& committed) {
    const FrameRhythm& rhythm = frame_rhythms()[static_cast<size_t>(_tally.pairs) % frame_rhythms().size()];
    SCOPED_TRACE("pair " + std::to_string(_tally.pairs) + ", round " + std::to_string(committed.report.round) +
                 ", " + rhythm.name);
    const BattleSimulationRef watched = driver.make_watched_battle();
    ASSERT_TRUE(watched);
    if (_hooks.attach) _hooks.attach(watched, _tally.pairs);
    uint64_t ended = 0;
    ScopedConnection on_end = watched->data->battle_ended.connect(
        [&ended, sim = watched.get()](int) { ended = testkit::battle_tick_digest(*sim); });
    if (_hooks.start_phase) {
      _hooks.start_phase(watched);
    } else {
      while (StartBeatRef beat = watched->next_start_step()) {
        if (_hooks.beat) _hooks.beat(beat);
      }
      watched->finish_start_phase();
    }
    EXPECT_FALSE(watched->is_start_phase_running()) << "the start phase was finished";
    size_t tick = 0;
    bool drifted = testkit::battle_tick_digest(*watched) != committed.digests.at(0);
    if (drifted) ADD_FAILURE() << "the start phases differ";
    TickClock clock;
    // If the driver drops a battle on its 90th tick, the list holds entries 0 to 89 and this is
    // 89. The loop's + 1 lets the watched battle play tick 90 too.
    const size_t committed_ticks = committed.digests.size() - 1;
    for (int frame = 0; !drifted && !watched->data->battle_over && tick < committed_ticks + 1; ++frame) {
      const double length = frame_length(rhythm, frame);
      // While paused the clock is not asked at all, so the paused time does not turn into ticks
      // afterwards. By default this covers frames 30 to 49.
      const bool paused = frame >= rhythm.pause_at_frame && frame < rhythm.pause_at_frame + rhythm.pause_frames;
      const int ticks = paused ? 0 : clock.ticks_for(length, rhythm.time_scale);
      for (int i = 0; i < ticks && !watched->data->battle_over; ++i) {
        watched->update(BattleSimulation::TICK_DELTA);
        ++tick;
        ++_tally.ticks;
        // The ending tick is left to the checks after the loop, since the list may have no entry
        // for it.
        if (watched->data->battle_over) break;
        if (tick > committed_ticks || testkit::battle_tick_digest(*watched) != committed.digests[tick]) {
          ADD_FAILURE() << "the battles part at tick " << tick;
          drifted = true;
          break;
        }
      }
      if (_hooks.frame) _hooks.frame(length, frame);
      // Keeps a battle that never ends from looping forever; the check that it is over then fails.
      if (frame > 2 * BattleSimulation::MAX_TICKS) break;
    }
    if (!drifted) {
      EXPECT_TRUE(watched->data->battle_over) << "the watched battle never ended";
      EXPECT_EQ(static_cast<int>(tick), committed.report.ticks) << "the battles end on different ticks";
      EXPECT_EQ(ended, committed.ended) << "the battles differ on their last tick";
      const bool watched_won = watched->data->player_health[1] <= 0.0;
      EXPECT_EQ(watched_won, committed.report.won) << "the winners differ";
      if (watched_won) ++_tally.player_wins;
    }
    if (drifted || ::testing::Test::HasFailure()) ++_tally.mismatches;
    // Runs after a drift as well, so every attached battle is also detached.
    if (_hooks.detach) _hooks.detach();
  }

  int _wanted;
  // Held by reference, so the hooks must outlive this object.
  const WatchHooks& _hooks;
  InStepTally _tally;
};

}  // namespace

InStepTally fight_in_step(int pairs, uint64_t seed, const WatchHooks& hooks) {
  LogCapture quiet;
  HeadlessGame game;
  EXPECT_TRUE(game.content_loaded());
  RoundDriver driver(game.manager());
  Pairs fights(pairs, hooks);
  // Tries at most 200 runs, each with the next seed. The tally can therefore hold fewer pairs than
  // asked for, which callers have to check.
  for (uint64_t run = seed; fights.tally().pairs < pairs && run < seed + 200; ++run) {
    // The shared generator is seeded along with the policy, so that a run's number repeats its
    // random draws.
    unseeded_rng().seed(run);
    const auto policy = make_play_policy("random", run);
    PlayRunOptions options;
    options.before_step = [&](RoundDriver& d, int) { return fights.before_step(d, *policy); };
    play_whole_run(driver, *policy, options);
    if (driver.step() != DriverStep::NO_RUN) driver.resume();
  }
  return fights.tally();
}

}  // namespace kelvari::presentationtest
