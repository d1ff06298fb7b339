#pragma once
// What the profile asks of the backend beyond loading and saving: the live
// season and the master standing. The cloud provider implements it; the base
// answers are those of a provider without a backend.

#include "engine/core/dict.h"
#include "engine/core/task.h"

namespace kelvari {

class ProfileProvider {
 public:
  virtual ~ProfileProvider() = default;

  // {"ok", "number", "ends_at_unix"}.
  virtual Task<Dict> get_active_season() { co_return Dict{{"ok", false}, {"number", 0}, {"ends_at_unix", 0}}; }
  virtual bool offers_master_rank() const { return false; }
  // The player's place on the master leaderboard, 0 on failure.
  virtual Task<int> get_master_rank(int /*ranked_mmr*/) { co_return 0; }
  virtual bool offers_master_leaderboard_view() const { return false; }
  // {"me": {"rank", "ranked_mmr"}, "around": [...], "top": [...]}, or {} on failure.
  virtual Task<Dict> get_master_leaderboard_view() { co_return Dict::object(); }
};

}  // namespace kelvari
