/*
 * Keeps the pending list and the acknowledged count moving together, so a snapshot's number
 * outlives the drops before it.
 */
#include "game/run/ledger_trail.h"

#include <algorithm>
#include <utility>

namespace kelvari {

int64_t LedgerTrail::append(Dict snapshot) {
  _pending.push_back(std::move(snapshot));
  return static_cast<int64_t>(_pending.size());
}

void LedgerTrail::acknowledge(int64_t trail_end) {
  // With 5 acknowledged and 3 pending, an end of 7 drops 2 and an end of 20 drops 3. An end of 4
  // gives -1, raised to 0, so a repeated acknowledgement changes nothing.
  const int64_t drop = std::clamp<int64_t>(trail_end - _acknowledged, 0, static_cast<int64_t>(_pending.size()));
  if (drop == 0) return;
  _pending.erase(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(drop));
  _acknowledged += drop;
}

void LedgerTrail::take_over(LedgerTrail& from) {
  if (&from == this) return;
  _pending = std::exchange(from._pending, Dict::array());
  _acknowledged = from._acknowledged;
}

void LedgerTrail::restart_at(int64_t acknowledged) {
  _pending = Dict::array();
  _acknowledged = acknowledged;
}

void LedgerTrail::note_item_buy(const std::string& item_id, int64_t net_use, int64_t grant, bool is_potion) {
  const std::string ids = dict_str(_item_note, "i");
  _item_note["i"] = ids.empty() ? item_id : ids + "," + item_id;
  // For a potion, a net use of 1 adds 0 and one of -1 adds -1.
  _item_note["iu"] = dict_int(_item_note, "iu") + (is_potion ? std::min<int64_t>(net_use, 0) : net_use);
  _item_note["ig"] = dict_int(_item_note, "ig") + std::max<int64_t>(grant, 0);
}

}  // namespace kelvari
