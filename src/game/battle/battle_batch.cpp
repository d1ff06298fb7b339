#include "game/battle/battle_batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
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
  // Nothing outside this function sees the battle, so nothing listens to its units.
  sim->forward_creature_signals = false;
  sim->initialize(std::move(sides.first), std::move(sides.second));
  sim->resolve_start_phase();
  BattleOutcome out;
  out.ticks = sim->run_to_end();
  out.winner = sim->winner();
  out.health = sim->data->player_health;
  return out;
}

thread_local bool t_is_batch_worker = false;

// Threads that stay up from batch to batch. Starting fresh threads for every
// batch costs more than thread creation: each new thread starts on cold caches
// and an allocator cache of its own, and tools run many short batches.
class BatchWorkers {
 public:
  static BatchWorkers& instance() {
    static BatchWorkers workers;
    return workers;
  }

  ~BatchWorkers() {
    {
      const std::lock_guard<std::mutex> hold(_mutex);
      _stopping = true;
    }
    _wake.notify_all();
    for (std::thread& t : _threads) t.join();
  }

  // Runs `work` on `helpers` of the pool's threads and on the calling thread;
  // returns once every copy has returned. `work` must not throw.
  void run(size_t helpers, const std::function<void()>& work) {
    const std::lock_guard<std::mutex> one_batch(_batch_lock);
    {
      std::unique_lock<std::mutex> hold(_mutex);
      while (_threads.size() < helpers) {
        const size_t index = _threads.size();
        _threads.emplace_back([this, index] { loop(index); });
      }
      _work = &work;
      _wanted = helpers;
      _running = helpers;
      ++_generation;
    }
    _wake.notify_all();
    // The caller works too; a batch started from one of its battles runs inline.
    const bool was_worker = t_is_batch_worker;
    t_is_batch_worker = true;
    work();
    t_is_batch_worker = was_worker;
    std::unique_lock<std::mutex> hold(_mutex);
    _done.wait(hold, [&] { return _running == 0; });
    _work = nullptr;
  }

 private:
  BatchWorkers() = default;

  void loop(size_t index) {
    t_is_batch_worker = true;
    uint64_t seen = 0;
    std::unique_lock<std::mutex> hold(_mutex);
    for (;;) {
      _wake.wait(hold, [&] { return _stopping || (_generation != seen && index < _wanted); });
      if (_stopping) return;
      seen = _generation;
      const std::function<void()>* work = _work;
      hold.unlock();
      (*work)();
      hold.lock();
      if (--_running == 0) _done.notify_all();
    }
  }

  std::mutex _batch_lock;  // one batch at a time; other callers wait their turn
  std::mutex _mutex;
  std::condition_variable _wake;
  std::condition_variable _done;
  std::vector<std::thread> _threads;
  const std::function<void()>* _work = nullptr;
  size_t _wanted = 0;
  size_t _running = 0;
  uint64_t _generation = 0;
  bool _stopping = false;
};
}  // namespace

std::vector<BattleOutcome> run_battle_batch(const std::vector<BattleJob>& jobs, int threads) {
  std::vector<BattleOutcome> outcomes(jobs.size());
  size_t workers = std::min(jobs.size(), static_cast<size_t>(std::max(1, threads)));
  // A batch started from inside a battle of another batch runs on its thread.
  if (t_is_batch_worker) workers = 1;
#ifdef __EMSCRIPTEN__
  // The web build has one thread: the caller plays every battle.
  workers = std::min<size_t>(workers, 1);
#endif
  // Each worker starts on a run of jobs of its own, then helps with the runs
  // of the others. Boards built one after another sit side by side in memory,
  // so two workers on neighbouring jobs would write the same cache lines.
  struct alignas(64) Run {
    std::atomic<size_t> next{0};
    size_t end = 0;
  };
  const std::unique_ptr<Run[]> runs(new Run[std::max<size_t>(workers, 1)]);
  for (size_t w = 0; w < workers; ++w) {
    runs[w].next.store(jobs.size() * w / workers);
    runs[w].end = jobs.size() * (w + 1) / workers;
  }
  std::atomic<size_t> seats{0};
  std::exception_ptr failure;
  std::mutex failure_lock;
  const std::function<void()> work = [&] {
    const size_t seat = seats.fetch_add(1);
    try {
      for (size_t k = 0; k < workers; ++k) {
        Run& run = runs[(seat + k) % workers];
        for (size_t i = run.next.fetch_add(1); i < run.end; i = run.next.fetch_add(1)) outcomes[i] = run_one(jobs[i]);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
      for (size_t w = 0; w < workers; ++w) runs[w].next.store(runs[w].end);
    }
  };
  if (workers <= 1)
    work();
  else
    BatchWorkers::instance().run(workers - 1, work);
  if (failure) std::rethrow_exception(failure);
  return outcomes;
}

}  // namespace kelvari
