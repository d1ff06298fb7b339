/*
 * Runs queued functions on a fixed set of threads, or inside `add_task` when there are none. One
 * mutex guards the queue, the running count and the completion map; `_wake` tells workers of new
 * jobs or shutdown, and `_done` tells waiters that a job has ended.
 */
#include "engine/core/worker_pool.h"

#include <algorithm>
#include <exception>

#include "engine/core/log.h"

namespace kelvari {

WorkerPool::WorkerPool(unsigned threads) {
#ifdef __EMSCRIPTEN__
  // The web build has one thread: every task runs on the caller's, at once.
  (void)threads;
#else
  // `hardware_concurrency` may return 0, hence the floor of 2: unknown gives 1 thread, 8 gives 7.
  if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency()) - 1;
  for (unsigned i = 0; i < threads; ++i) _threads.emplace_back([this] { loop(); });
#endif
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(_mutex);
    // Set under the lock, so a worker about to sleep cannot miss the notification.
    _stopping = true;
  }
  _wake.notify_all();
  for (auto& t : _threads) t.join();
}

WorkerPool::TaskId WorkerPool::add_task(std::function<void()> work, std::string description) {
  TaskId id;
  {
    std::lock_guard lock(_mutex);
    id = _next++;
    // Entered before the job can run, because an id absent from the map counts as completed.
    _tasks[id] = false;
    _queue.push_back({id, std::move(work), std::move(description)});
  }
  if (_threads.empty()) {
    run_queued();
    return id;
  }
  _wake.notify_one();
  return id;
}

bool WorkerPool::is_completed(TaskId id) const {
  std::lock_guard lock(_mutex);
  auto it = _tasks.find(id);
  return it == _tasks.end() || it->second;
}

bool WorkerPool::busy() const {
  std::lock_guard lock(_mutex);
  return !_queue.empty() || _running > 0;
}

void WorkerPool::wait(TaskId id) {
  std::unique_lock lock(_mutex);
  _done.wait(lock, [&] {
    auto it = _tasks.find(id);
    return it == _tasks.end() || it->second;
  });
  _tasks.erase(id);
}

void WorkerPool::loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [&] { return _stopping || !_queue.empty(); });
      if (_queue.empty()) return;  // stopping, and nothing left to run
      job = std::move(_queue.front());
      _queue.pop_front();
      // Counted under the same lock as the pop, so `busy` never sees the job in neither place.
      ++_running;
    }
    run(job);
  }
}

void WorkerPool::run_queued() {
  for (;;) {
    Job job;
    {
      std::lock_guard lock(_mutex);
      if (_queue.empty()) return;
      job = std::move(_queue.front());
      _queue.pop_front();
      ++_running;
    }
    run(job);
  }
}

// Catches everything, since an exception leaving a thread would end the process. A failed job is
// still marked completed, so its waiters wake.
void WorkerPool::run(Job& job) {
  try {
    job.work();
  } catch (const std::exception& e) {
    log_error("WorkerPool", job.description + " failed: " + e.what());
  } catch (...) {
    log_error("WorkerPool", job.description + " failed");
  }
  {
    std::lock_guard lock(_mutex);
    auto it = _tasks.find(job.id);
    if (it != _tasks.end()) it->second = true;
    --_running;
  }
  // Waiters may want different ids, so all are woken to check their own.
  _done.notify_all();
}

WorkerPool& worker_pool() {
  static WorkerPool pool;
  return pool;
}

}  // namespace kelvari
