#pragma once
// GiftSteal: the steal variant of trinket gifts. While a passive of the run
// grants stealing, the player who picks one trinket of a gift also takes a
// second one. Which one is fixed when the gift is generated (a seeded order
// saved with the pending reward), so it does not depend on when the player
// chooses; a steal gift offers at most one trinket with a drawback and never
// steals one.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/dict.h"
#include "game/records/trinket_record.h"

namespace kelvari {

class RunAccess;

class GiftSteal {
 public:
  static constexpr std::string_view STEAL_ORDER_KEY = "steal_order";

  GiftSteal() = delete;

  // A run exists and one of its active passives grants stealing.
  static bool is_steal_gift(const RunAccess* run);
  // The seeded order of a gift's options; empty for fewer than two options or
  // a gift that does not steal.
  static std::vector<std::string> make_steal_order(const RunAccess* run, const std::vector<std::string>& option_ids);
  // The trinket stolen in addition to `picked_id`, or "".
  static std::string resolve(const Dict& reward, const std::string& picked_id);
  // The offered trinkets of a steal gift: the pool in order, at most one drawback.
  static std::vector<TrinketRef> cap_drawbacks(const std::vector<TrinketRef>& pool, int count);
};

}  // namespace kelvari
