#include "game/battle/battle_batch.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "game/battle/battle_simulation.h"
#include "game/run/run_data.h"

namespace kelvari {

namespace {
BattleOutcome run_one(const BattleJob& job) {
  BattleSides sides = job.make_sides ? job.make_sides() : BattleSides{job.side0, job.side1};
  if (!sides.first || !sides.second) throw std::invalid_argument("a battle job has no boards");
  auto sim = BattleSimulation::create();
  sim->initialize(std::move(sides.first), std::move(sides.second));
  sim->resolve_start_phase();
  BattleOutcome out;
  out.ticks = sim->run_to_end();
  out.winner = sim->winner();
  out.health = sim->data->player_health;
  return out;
}
}  // namespace

std::vector<BattleOutcome> run_battle_batch(const std::vector<BattleJob>& jobs, int threads) {
  std::vector<BattleOutcome> outcomes(jobs.size());
  const size_t workers = std::min(jobs.size(), static_cast<size_t>(std::max(1, threads)));
  // Workers take the next job by number, so no two touch the same outcome.
  std::atomic<size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  auto work = [&] {
    try {
      for (size_t i = next.fetch_add(1); i < jobs.size(); i = next.fetch_add(1)) outcomes[i] = run_one(jobs[i]);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
      next.store(jobs.size());
    }
  };
  if (workers <= 1) {
    work();
  } else {
    std::vector<std::jthread> pool;
    pool.reserve(workers - 1);
    for (size_t w = 1; w < workers; ++w) pool.emplace_back(work);
    work();
  }
  if (failure) std::rethrow_exception(failure);
  return outcomes;
}

}  // namespace kelvari
