#pragma once
// Values the recording test passives answer, set per test.

#include <functional>

namespace kelvari {
class RunData;
}

namespace kelvari::runtest {

struct Knobs {
  int hp_flat = 10;
  double hp_percent = 0.1;
  int item_tier_bonus = 0;
  double item_discount = 0.0;
  bool items_disabled = false;
  int choice_bonus = 0;
  int take_all_tier = -1;
  std::function<void(RunData&)> during_shop_wait;
};

Knobs& knobs();

}  // namespace kelvari::runtest
