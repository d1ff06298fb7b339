// The scheduler's frame in two halves, with a frame loop's own work between.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/scheduler.h"

namespace kelvari {
namespace {

TEST(SchedulerFrameHalves, WorkBetweenTheHalvesHappensAtThisFramesTime) {
  Scheduler s;
  std::vector<std::string> order;
  s.begin_frame(0.1);
  // Loop work: a timer started now counts from this frame's time.
  s.add_timer(0.2, {}, [&] { order.push_back("timer"); });
  s.call_deferred([&] { order.push_back("deferred"); });
  EXPECT_TRUE(order.empty());
  s.run_deferred();
  EXPECT_EQ(order, (std::vector<std::string>{"deferred"}));
  s.advance_frame(0.1);
  EXPECT_EQ(order.size(), 1u);
  s.advance_frame(0.1);
  EXPECT_EQ(order, (std::vector<std::string>{"deferred", "timer"}));
  EXPECT_EQ(s.frame(), 3u);
  EXPECT_NEAR(s.time(Clock::GAME), 0.3, 1e-12);
}

}  // namespace
}  // namespace kelvari
