#pragma once
// LedgerTrail: the ledger snapshots of one run record, queued in memory until
// the backend acknowledges them, and the note of item buys that the next
// snapshot reports. Snapshots are numbered from 0 over the record's life: the
// pending list holds the numbers from the acknowledged count up to one below
// the trail end. In memory only: never saved, never copied. RunData holds one
// and takes the snapshots (run_ledger.cpp); this class only keeps the count.

#include <cstdint>
#include <string>

#include "engine/core/dict.h"

namespace kelvari {

class LedgerTrail {
 public:
  // Queues a snapshot; gives the number of snapshots now pending.
  int64_t append(Dict snapshot);
  // The pending snapshots, oldest first (always a list).
  const Dict& pending() const { return _pending; }
  int64_t acknowledged() const { return _acknowledged; }
  // One past the number of the newest snapshot.
  int64_t end() const { return _acknowledged + static_cast<int64_t>(_pending.size()); }
  // Drops the snapshots numbered below `trail_end`, never more than are pending.
  void acknowledge(int64_t trail_end);
  // Takes over the pending snapshots and the numbering of `from`, whose
  // pending list is left empty. The numbering moves even when nothing is
  // pending: a write still in flight acknowledges by the old numbering, which
  // must stay the numbering of the record that continues the run.
  void take_over(LedgerTrail& from);
  // Empties the trail; its next snapshot is numbered `acknowledged`.
  void restart_at(int64_t acknowledged);

  // Item buys since the last snapshot: {"i": ids joined by ",", "iu": item
  // uses, "ig": uses granted}. A potion from the shelf spends no item slot;
  // only a refund it causes counts.
  void note_item_buy(const std::string& item_id, int64_t net_use, int64_t grant, bool is_potion);
  void clear_item_note() { _item_note = Dict::object(); }
  const Dict& item_note() const { return _item_note; }

 private:
  Dict _pending = Dict::array();
  int64_t _acknowledged = 0;
  Dict _item_note = Dict::object();
};

}  // namespace kelvari
