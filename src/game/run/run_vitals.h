#pragma once
// RunVitals: the lives of one run and the base health curve the player's
// total starts from. A plain value: RunData holds one and adds what depends
// on the rest of the run (passives, the team, events). It has a header of its
// own so that a change to the lives rules rebuilds only what reads them.

#include <cstdint>

namespace kelvari {

class RunVitals {
 public:
  static constexpr int STARTING_LIVES = 10;
  static constexpr int SECOND_CHANCE_LIVES = 1;
  static constexpr int64_t BASE_HP = 300;
  static constexpr int LATE_HP_START_ROUND = 10;
  static constexpr double LATE_HP_STEP = 0.25;

  int lives = 0;
  int lives_lost = 0;
  bool has_used_second_chance = false;

  // The player's health before any modifier in round `round` (whole hundreds).
  static int64_t base_hp(int round);
  // Lives a lost battle of round `round` costs.
  static int loss_for_round(int round);
  // Takes up to `amount` lives (never below zero); gives the lives taken.
  int lose(int amount);
  // True when the second chance is spent and a loss in `round` takes the rest.
  bool next_loss_ends_run(int round) const;
  // The most lives a run can have lost with `lives_left` lives left.
  static int max_lost(int lives_left, bool used_second_chance);

  bool operator==(const RunVitals&) const = default;
};

}  // namespace kelvari
