#pragma once
// Background work off the main thread: a fixed set of threads takes tasks from
// one queue. A task is a function that touches only what it was handed; its
// result goes back through state the caller reads after `is_completed` or
// `wait`, on the caller's own thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kelvari {

class WorkerPool {
 public:
  using TaskId = int64_t;

  // 0 threads: one per core less one (the main thread), at least one.
  explicit WorkerPool(unsigned threads = 0);
  ~WorkerPool();  // finishes every queued task first
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // `description` names the task in a log line when it throws.
  TaskId add_task(std::function<void()> work, std::string description = {});
  // True once the task has run (or for an id that was never given or already waited for).
  bool is_completed(TaskId id) const;
  // Blocks until the task has run, then forgets it.
  void wait(TaskId id);
  // True while a task waits in the queue or runs: a test that drives a clock of
  // its own lets time pass as on the wall while the pool works.
  bool busy() const;
  unsigned thread_count() const { return static_cast<unsigned>(_threads.size()); }

 private:
  struct Job {
    TaskId id;
    std::function<void()> work;
    std::string description;
  };
  void loop();
  // Without threads (the web build) a task runs inside add_task.
  void run_queued();
  void run(Job& job);

  mutable std::mutex _mutex;
  std::condition_variable _wake;
  std::condition_variable _done;
  std::deque<Job> _queue;
  int _running = 0;
  std::unordered_map<TaskId, bool> _tasks;  // id -> completed
  TaskId _next = 1;
  bool _stopping = false;
  std::vector<std::thread> _threads;
};

// The process-wide pool, made on first use.
WorkerPool& worker_pool();

}  // namespace kelvari
