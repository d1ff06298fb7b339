// The lives rules and the base health curve.

#include "game/run/run_vitals.h"

#include <algorithm>

#include "engine/core/numbers.h"

namespace kelvari {

int64_t RunVitals::base_hp(int round) {
  if (round <= 0) return BASE_HP;
  const double c = round - 1;
  const double b = 15.0;
  const double l = 100.0;
  // Solved so that at c = 11 (round 12) the three terms add up to exactly 26400, whatever b and l
  // are, before the late factor.
  const double a = (26400.0 - 1331.0 * b - 11.0 * l) / 121.0;
  double raw = static_cast<double>(BASE_HP) + a * c * c + b * c * c * c + l * c;
  // The start round already counts as one step: round 10 multiplies by 1.25, round 12 by 1.75.
  if (round >= LATE_HP_START_ROUND) raw = raw * (1.0 + LATE_HP_STEP * (round - LATE_HP_START_ROUND + 1));
  return round_to_int(raw / 100.0) * 100;
}

int RunVitals::loss_for_round(int round) {
  if (round >= 5) return 3;
  if (round >= 3) return 2;
  return 1;
}

int RunVitals::lose(int amount) {
  // Both clamps matter: a negative amount takes nothing, and losing 3 with 2 lives left takes 2
  // and records 2.
  const int taken = std::min(std::max(0, amount), std::max(0, lives));
  lives -= taken;
  lives_lost += taken;
  return taken;
}

bool RunVitals::next_loss_ends_run(int round) const { return has_used_second_chance && lives <= loss_for_round(round); }

int RunVitals::max_lost(int lives_left, bool used_second_chance) {
  const int granted = STARTING_LIVES + (used_second_chance ? SECOND_CHANCE_LIVES : 0);
  return std::max(0, granted - std::max(0, lives_left));
}

}  // namespace kelvari
