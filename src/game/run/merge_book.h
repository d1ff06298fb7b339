#pragma once
// MergeBook: what the run manager remembers while merges resolve. A merge
// transaction spans one player action and the cascade it starts: it notes
// the highest level reached and the tier of the creature that reached it, and
// owes one level-up gift at its end unless it was opened without rewards.
// The book also follows the creature a purchase brought in through the merges
// it takes part in, and holds the actions that wait for a creature's merges
// to settle. In memory only: never saved. RunManager holds one
// (run_manager_merge.cpp acts on it).

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kelvari {

class MonsterInstance;

class MergeBook {
 public:
  // --- The transaction. ---
  // Opens one; false while one is open (the open one goes on).
  bool open(bool suppress_rewards);
  bool is_open() const { return _open; }
  // A merge in the open transaction reached `level`; the creature is of `tier`.
  void note_merge(int level, int tier);
  // Closes the open transaction: the tier filter of the level-up gift it owes,
  // or nothing (none open, no merge, or rewards suppressed).
  std::optional<int> close();

  // --- The bought creature. ---
  void follow_bought(std::shared_ptr<MonsterInstance> monster) { _bought = std::move(monster); }
  // The followed creature was absorbed into `survivor`.
  void absorbed(const std::shared_ptr<MonsterInstance>& absorbed, const std::shared_ptr<MonsterInstance>& survivor);
  // The followed creature, which is followed no more.
  std::shared_ptr<MonsterInstance> take_bought() { return std::exchange(_bought, nullptr); }

  // --- Actions waiting for a creature's merges to settle. ---
  void wait_for(const std::shared_ptr<MonsterInstance>& source, std::function<void()> action);
  // The actions due now, in the order they were added: those of `survivor`
  // and those whose creature is gone or, by `on_board`, off the board.
  std::vector<std::function<void()>> take_due(const MonsterInstance* survivor,
                                              const std::function<bool(const MonsterInstance*)>& on_board);

 private:
  bool _open = false;
  bool _suppress_rewards = false;
  int _highest_level = 0;
  int _reward_tier = 0;
  std::shared_ptr<MonsterInstance> _bought;
  std::vector<std::pair<std::weak_ptr<MonsterInstance>, std::function<void()>>> _waiters;
};

}  // namespace kelvari
