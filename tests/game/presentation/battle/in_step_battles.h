#pragma once
// Battles of whole runs with the shipped content, each fought twice as the
// battle screen fights it: the committed battle through the round driver, then
// the watched battle the driver makes of the same boards, stepped in ticks of
// 1/30 s drawn from uneven frames, fast-forward, a pause, with whatever a test
// attaches to it. Every tick's digest of the watched battle must equal the
// committed one's, and so must the winner.

#include <cstdint>
#include <functional>
#include <string>

#include "game/battle/battle_simulation.h"
#include "game/presentation/battle/battle_tick_clock.h"

namespace kelvari::presentationtest {

// How the frames of one watched battle fall.
struct FrameRhythm {
  const char* name = "";
  double shortest = 1.0 / 60.0;  // seconds of real time; frames cycle from the
  double longest = 1.0 / 60.0;   // shortest to the longest and back
  double time_scale = 1.0;
  int pause_at_frame = 30;  // frames without ticks, as while paused
  int pause_frames = 20;
};
// The rhythms the pairs take in turn: 1/240 s to 1/10 s frames, the fastest speed.
const std::vector<FrameRhythm>& frame_rhythms();

struct WatchHooks {
  // The watched battle is made; its start phase is not yet played.
  std::function<void(const BattleSimulationRef& watched, int pair)> attach{};
  // After each start-phase beat.
  std::function<void(const StartBeatRef& beat)> beat{};
  // Plays the whole start phase in place of stepping it here (and then of
  // `beat`); it must leave the phase finished.
  std::function<void(const BattleSimulationRef& watched)> start_phase{};
  // After the ticks of one frame: the presentation's own frame of that length.
  std::function<void(double real_seconds, int frame)> frame{};
  // The watched battle is over (or gave up); the next pair follows.
  std::function<void()> detach{};
};

struct InStepTally {
  int pairs = 0;
  int ticks = 0;
  int mismatches = 0;
  int player_wins = 0;
};

// Fights `pairs` battles from runs of the random policy, the first seeded with
// `seed`, and adds a test failure for each battle that drifts.
InStepTally fight_in_step(int pairs, uint64_t seed, const WatchHooks& hooks = {});

// The battle screen's own clock, which the pairs step by.
using kelvari::TickClock;

}  // namespace kelvari::presentationtest
