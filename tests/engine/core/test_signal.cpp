/*
 * Checks how a Signal delivers values to callbacks and to coroutines that await next(). Emission
 * is synchronous, so each test emits and compares what was recorded straight afterwards, without
 * advancing a scheduler. The cases in between change the listener list, or destroy the signal,
 * while an emit is running.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/scheduler.h"
#include "engine/core/signal.h"

using namespace kelvari;

TEST(Signal, ListenersRunInConnectionOrder) {
  Signal<int> sig;
  std::vector<std::string> calls;
  sig.connect([&](int v) { calls.push_back("a" + std::to_string(v)); });
  sig.connect([&](int v) { calls.push_back("b" + std::to_string(v)); });
  sig.emit(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1"}));
}

TEST(Signal, ChangesDuringAnEmit) {
  Signal<> sig;
  std::vector<std::string> calls;
  Connection second;
  Connection third;
  // The handles are captured by reference because they are assigned only after the lambdas that
  // use them have been built.
  sig.connect([&] {
    calls.push_back("first");
    second.disconnect();                            // skipped in this very emit
    sig.connect([&] { calls.push_back("late"); });  // first heard next time
  });
  second = sig.connect([&] { calls.push_back("second"); });
  third = sig.connect([&] {
    calls.push_back("third");
    third.disconnect();  // disconnecting oneself is fine
  });
  sig.emit();
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
  calls.clear();
  sig.emit();
  // By the second emit "second" and "third" are gone, and "late" has joined behind "first".
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));  // the one connected now waits
}

// The emit walks the live list: many connections made during it (the list
// grows and moves) and a nested emit must leave the walk intact.
TEST(Signal, GrowingListAndNestedEmit) {
  Signal<int> sig;
  std::vector<int> calls;
  sig.connect([&](int depth) {
    calls.push_back(10 + depth);
    if (depth == 0) {
      for (int i = 0; i < 64; ++i) sig.connect([](int) {});
      sig.emit(1);
    }
  });
  sig.connect([&](int depth) { calls.push_back(20 + depth); });
  sig.emit(0);
  // emit(0) logs 10, and the nested emit(1) runs to its end with 11 and 21 before the outer walk
  // goes on to 20. The count below is the 2 original listeners plus the 64 added.
  EXPECT_EQ(calls, (std::vector<int>{10, 11, 21, 20}));
  EXPECT_EQ(sig.listener_count(), 66u);
}

TEST(Signal, OneShotAndScopedConnections) {
  Signal<int> sig;
  int once = 0, scoped = 0;
  sig.connect_once([&](int) { ++once; });
  {
    ScopedConnection c = sig.connect([&](int) { ++scoped; });
    sig.emit(0);
  }
  // Nobody hears this emit: the one-shot left after the first, and the scoped connection ended
  // with its block.
  sig.emit(0);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(scoped, 1);
  EXPECT_EQ(sig.listener_count(), 0u);
}

TEST(Signal, ListenerMayDestroyTheSignal) {
  auto sig = std::make_unique<Signal<>>();
  int after = 0;
  sig->connect([&] { sig.reset(); });
  sig->connect([&] { ++after; });  // still runs: the emit works on its own snapshot
  sig->emit();
  EXPECT_EQ(after, 1);
  EXPECT_EQ(sig, nullptr);
}

namespace {
// The task resumes inside emit itself, so it is already done when emit returns.
Task<int> await_value(Signal<int>& sig, std::vector<int>& out) {
  const int v = co_await sig.next();
  out.push_back(v);
  co_return v;
}
Task<void> await_pair(Signal<int, std::string>& sig, std::string& out) {
  // A signal with several arguments yields them together, in the order of its type list: emit(3,
  // "x") gives n = 3 and s = "x".
  auto [n, s] = co_await sig.next();
  out = s + std::to_string(n);
}
}  // namespace

TEST(Signal, TaskAwaitsTheNextEmission) {
  Signal<int> sig;
  std::vector<int> got;
  Task<int> t = await_value(sig, got);
  EXPECT_FALSE(t.done());
  sig.emit(4);
  sig.emit(5);  // only the next emission is awaited
  ASSERT_TRUE(t.done());
  EXPECT_EQ(t.result(), 4);
  EXPECT_EQ(got, std::vector<int>{4});

  Signal<int, std::string> pair;
  std::string text;
  Task<void> p = await_pair(pair, text);
  pair.emit(3, "x");
  EXPECT_EQ(text, "x3");
}

TEST(Signal, DestroyedSignalCancelsItsWaiters) {
  auto sig = std::make_unique<Signal<int>>();
  std::vector<int> got;
  Task<int> t = await_value(*sig, got);
  // The waiter finishes as cancelled, and the code after its co_await does not run, so nothing
  // reaches got.
  sig.reset();
  EXPECT_TRUE(t.done());
  EXPECT_TRUE(t.cancelled());
  EXPECT_TRUE(got.empty());
}
