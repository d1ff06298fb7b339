#pragma once
// GiftGrants: the bookkeeping of trinket grants while they are under way. A
// gift offer remembers which once-per-gift trinkets it has consumed (and
// which of those wait to be marked used); a gift grant may nest, and while it
// lasts, trinkets marked used are deferred to its end and trinket copiers it
// brought in do not hear the grant's own arrivals; a grant batch defers the
// refresh of ongoing passives to its end. In memory only: never saved, never
// copied. RunData holds one (run_trinkets.cpp acts on it).

#include <string>
#include <vector>

#include "game/model/passive.h"

namespace kelvari {

class GiftGrants {
 public:
  // --- One gift offer. ---
  // A new offer: nothing consumed, nothing queued.
  void start_offer();
  // Claims a once-per-gift trinket for this offer; false when it was claimed.
  bool claim_once(const std::string& id);
  // The same, and queues the trinket to be marked used later.
  bool claim_once_queued(const std::string& id);
  std::vector<std::string> take_consume_queue();
  // The tier of the gift being offered, 0 outside an offer.
  int offering_tier = 0;

  // --- Nested gift grants. ---
  void begin_grant() { ++_grant_depth; }
  // Ends one level. When the outermost grant ends, forgets its new copiers
  // and gives the trinkets whose use was deferred, in order; else nothing.
  std::vector<std::string> end_grant();
  bool granting() const { return _grant_depth > 0; }
  void note_new_copier(const PassiveRef& passive) { _new_copiers.push_back(passive); }
  const std::vector<PassiveRef>& new_copiers() const { return _new_copiers; }
  void defer_use(const std::string& id) { _deferred_used.push_back(id); }

  // --- Grant batches. ---
  void begin_batch() { ++_batch_depth; }
  // Ends one level; true when the outermost batch ended owing a refresh.
  bool end_batch();
  bool batching() const { return _batch_depth > 0; }
  void owe_refresh() { _refresh_owed = true; }

 private:
  std::vector<std::string> _consumed;
  std::vector<std::string> _consume_queue;
  int _grant_depth = 0;
  std::vector<std::string> _deferred_used;
  std::vector<PassiveRef> _new_copiers;
  int _batch_depth = 0;
  bool _refresh_owed = false;
};

}  // namespace kelvari
