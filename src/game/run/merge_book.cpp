// The merge transaction, the followed purchase and the settle waiters.

#include "game/run/merge_book.h"

namespace kelvari {

bool MergeBook::open(bool suppress_rewards) {
  if (_open) return false;
  _open = true;
  _highest_level = 0;
  _reward_tier = 0;
  _suppress_rewards = suppress_rewards;
  return true;
}

void MergeBook::note_merge(int level, int tier) {
  // Only a strictly higher level replaces the tier: merges to level 2 (tier 1), 3 (tier 4) and 3
  // (tier 2) leave tier 4.
  if (level <= _highest_level) return;
  _highest_level = level;
  _reward_tier = tier;
}

std::optional<int> MergeBook::close() {
  if (!_open) return std::nullopt;
  _open = false;
  // Level 0, set by open, still stands here when no merge was noted.
  if (_highest_level <= 0 || _suppress_rewards) return std::nullopt;
  return _reward_tier;
}

void MergeBook::absorbed(const std::shared_ptr<MonsterInstance>& monster,
                         const std::shared_ptr<MonsterInstance>& survivor) {
  if (_bought == monster) _bought = survivor;
}

void MergeBook::wait_for(const std::shared_ptr<MonsterInstance>& source, std::function<void()> action) {
  if (action) _waiters.emplace_back(source, std::move(action));
}

std::vector<std::function<void()>> MergeBook::take_due(const MonsterInstance* survivor,
                                                       const std::function<bool(const MonsterInstance*)>& on_board) {
  std::vector<std::function<void()>> due;
  for (auto it = _waiters.begin(); it != _waiters.end();) {
    const std::shared_ptr<MonsterInstance> source = it->first.lock();
    // A creature that is gone locks to null, so on_board must accept null and answer false for it.
    if (source.get() == survivor || !on_board(source.get())) {
      // Due actions are moved out and left for the caller to run, so one that calls wait_for
      // cannot upset this loop.
      due.push_back(std::move(it->second));
      it = _waiters.erase(it);
    } else {
      ++it;
    }
  }
  return due;
}

}  // namespace kelvari
