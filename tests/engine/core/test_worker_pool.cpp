// Background tasks: every task runs once, waits return after it ran, and a
// throwing task leaves the pool working.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/core/worker_pool.h"

namespace kelvari {
namespace {

TEST(WorkerPool, RunsEveryTaskOnceAndWaitsSeeTheirResults) {
  WorkerPool pool(3);
  EXPECT_EQ(pool.thread_count(), 3u);
  // Each task writes only its own element and the vector is not resized, so no lock is needed; the
  // wait makes the write visible here. Because tasks add to a zero, one that ran twice would show:
  // task 7 would leave 14.
  std::vector<int> results(200, 0);
  std::vector<WorkerPool::TaskId> ids;
  for (size_t i = 0; i < results.size(); ++i)
    ids.push_back(pool.add_task([&results, i] { results[i] += static_cast<int>(i); }, "square"));
  for (size_t i = 0; i < ids.size(); ++i) {
    pool.wait(ids[i]);
    EXPECT_EQ(results[i], static_cast<int>(i)) << "a waited task's writes are seen";
    EXPECT_TRUE(pool.is_completed(ids[i]));
  }
  pool.wait(ids[0]);  // waiting twice, or for an unknown id, returns at once
  pool.wait(987654);
}

TEST(WorkerPool, CompletionIsReportedOnlyAfterTheTaskRan) {
  // With a single thread the blocker holds up everything queued behind it, so the checks before
  // the release cannot race with the second task.
  WorkerPool pool(1);
  EXPECT_FALSE(pool.busy());
  std::atomic<bool> release{false};
  std::atomic<bool> ran{false};
  auto blocker = pool.add_task([&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  auto queued = pool.add_task([&] { ran = true; });
  EXPECT_FALSE(pool.is_completed(blocker));
  EXPECT_FALSE(pool.is_completed(queued));
  EXPECT_TRUE(pool.busy()) << "a task runs and one waits";
  // This has to come before the wait, which would otherwise never return.
  release = true;
  pool.wait(queued);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(pool.is_completed(blocker));
  EXPECT_FALSE(pool.busy()) << "both ran";
}

TEST(WorkerPool, AThrowingTaskCompletesAndThePoolGoesOn) {
  WorkerPool pool(2);
  auto bad = pool.add_task([] { throw std::runtime_error("broken body"); }, "OpponentCache parse x");
  // The wait must return even though the body threw, and the exception must not reach this thread.
  pool.wait(bad);
  std::atomic<int> count{0};
  std::vector<WorkerPool::TaskId> ids;
  for (int i = 0; i < 50; ++i) ids.push_back(pool.add_task([&] { ++count; }));
  for (auto id : ids) pool.wait(id);
  EXPECT_EQ(count.load(), 50);
}

TEST(WorkerPool, DestroyingThePoolFinishesQueuedTasks) {
  // The counter is declared outside the block because tasks still add to it while the pool is
  // being destroyed.
  std::atomic<int> count{0};
  {
    WorkerPool pool(2);
    for (int i = 0; i < 100; ++i) pool.add_task([&] { ++count; });
  }
  EXPECT_EQ(count.load(), 100);
}

}  // namespace
}  // namespace kelvari
