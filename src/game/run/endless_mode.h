#pragma once
// EndlessMode: a run that reached its win target may play on; it ends when its
// lives are spent or after the battle of the last round.

namespace kelvari {

struct EndlessMode {
  static constexpr int END_ROUND = 40;
};

}  // namespace kelvari
