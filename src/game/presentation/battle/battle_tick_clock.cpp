#include "game/presentation/battle/battle_tick_clock.h"

#include <algorithm>

#include "game/battle/battle_simulation.h"

namespace kelvari {

int TickClock::ticks_for(double real_seconds, double time_scale) {
  _carry += std::max(0.0, real_seconds) * std::max(0.0, time_scale);
  int ticks = 0;
  // A hair of rounding in the carry must not cost a tick.
  constexpr double slack = 1e-9;
  while (_carry + slack >= BattleSimulation::TICK_DELTA && ticks < MAX_TICKS_PER_FRAME) {
    _carry -= BattleSimulation::TICK_DELTA;
    ++ticks;
  }
  // Never clamped: a slow frame's backlog is worked off over the next frames.
  _carry = std::max(0.0, _carry);
  return ticks;
}

}  // namespace kelvari
