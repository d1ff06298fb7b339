/*
 * Both nestings work by depth counters: what is put off inside is handed out once, by the end call
 * that brings its counter to zero.
 */
#include "game/run/gift_grants.h"

#include <algorithm>
#include <utility>

namespace kelvari {

void GiftGrants::start_offer() {
  _consumed.clear();
  _consume_queue.clear();
}

bool GiftGrants::claim_once(const std::string& id) {
  if (std::find(_consumed.begin(), _consumed.end(), id) != _consumed.end()) return false;
  _consumed.push_back(id);
  return true;
}

bool GiftGrants::claim_once_queued(const std::string& id) {
  if (!claim_once(id)) return false;
  _consume_queue.push_back(id);
  return true;
}

std::vector<std::string> GiftGrants::take_consume_queue() { return std::exchange(_consume_queue, {}); }

std::vector<std::string> GiftGrants::end_grant() {
  // The floor at 0 keeps an unmatched end from leaving a negative depth, which would hide the next
  // begin.
  _grant_depth = std::max(0, _grant_depth - 1);
  if (_grant_depth > 0) return {};
  _new_copiers.clear();
  return std::exchange(_deferred_used, {});
}

bool GiftGrants::end_batch() {
  _batch_depth = std::max(0, _batch_depth - 1);
  if (_batch_depth > 0 || !_refresh_owed) return false;
  _refresh_owed = false;
  return true;
}

}  // namespace kelvari
