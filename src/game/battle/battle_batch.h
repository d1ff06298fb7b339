#pragma once
// Committed battles side by side on a pool of worker threads, for bots,
// balance tools and server-side checks that run thousands of battles. Each
// battle runs whole on one thread over its own boards, and the outcomes come
// back in the order of the jobs, so a batch gives the same answers on any
// number of threads as one battle after another would.

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kelvari {

class RunData;

using BattleSides = std::pair<std::shared_ptr<RunData>, std::shared_ptr<RunData>>;

// One battle: the two sides' run records, team 0 first. The battle changes
// them as a committed battle does, so every job needs boards of its own.
// Give either the boards or `make_sides`, which the worker calls to build
// them; built that way, a battle's records are made, used and freed by one
// thread, so battles on different threads never share a cache line (boards
// built on one thread for many end up side by side in memory).
struct BattleJob {
  std::shared_ptr<RunData> side0;
  std::shared_ptr<RunData> side1;
  std::function<BattleSides()> make_sides{};
};

struct BattleOutcome {
  int winner = -1;  // -1 when the tick cap stopped the battle
  int ticks = 0;
  std::array<double, 2> health{0.0, 0.0};
};

// Runs every job on `threads` workers (at least one; never more than jobs):
// the calling thread and threads kept up between batches. Batches from
// several threads run one after another.
std::vector<BattleOutcome> run_battle_batch(const std::vector<BattleJob>& jobs, int threads);

}  // namespace kelvari
