#pragma once
// The creature at a shop-highlight index: the run's team (0-5) followed by its
// bench (6-9); nullptr for an empty slot or an index past the bench.

#include "game/run/run_data.h"

namespace kelvari::tier2 {

inline const MonsterInstance* board_entry(const RunData& run, int index) {
  if (index < 0) return nullptr;
  const auto at = static_cast<size_t>(index);
  if (index < RunData::TEAM_SIZE) return at < run.team.size() ? run.team[at].get() : nullptr;
  const size_t bench_at = at - RunData::TEAM_SIZE;
  return bench_at < run.bench.size() ? run.bench[bench_at].get() : nullptr;
}

inline constexpr int BOARD_SIZE = RunData::TEAM_SIZE + RunData::BENCH_SIZE;

}  // namespace kelvari::tier2
