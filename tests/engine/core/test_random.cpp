/*
 * The text hash, the Pcg32 generator and the draws built on it are held to exact values or to a
 * second generator run in step. Equal seeds must give equal sequences, so even a change in the
 * number of draws per call matters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/random.h"

using namespace kelvari;

// Saves and replays move between devices: these values must never change.
TEST(Determinism, GoldenTextHashes) {
  EXPECT_EQ(fnv1a32(""), 2166136261u);
  EXPECT_EQ(fnv1a32("a"), 0xe40c292cu);
  EXPECT_EQ(fnv1a32("foobar"), 0xbf9cf968u);
  EXPECT_EQ(fnv1a32("héllo"), fnv1a32("h\xc3\xa9llo"));  // UTF-8 bytes
}

TEST(Determinism, GoldenGeneratorValues) {
  Pcg32 rng(42u, 54u);  // the reference stream of the PCG paper's demo
  const uint32_t expected[] = {0xa15c02b7, 0x7b47f409, 0xba1d3330, 0x83d2f293, 0xbfa4784b, 0xcbed606e};
  for (uint32_t e : expected) EXPECT_EQ(rng.next_u32(), e);

  Pcg32 a(12345), b(12345), c(12346);
  EXPECT_EQ(a.next_u32(), b.next_u32());
  EXPECT_NE(Pcg32(12345).next_u32(), c.next_u32());
}

TEST(Determinism, DerivedDraws) {
  Pcg32 rng(7);
  for (int i = 0; i < 1000; ++i) {
    const double f = rng.randf();
    ASSERT_GE(f, 0.0);
    ASSERT_LT(f, 1.0);
    // The bounds are given in reverse on purpose: 5 and 3 must mean 3 to 5, both included.
    const int64_t r = rng.randi_range(5, 3);
    ASSERT_GE(r, 3);
    ASSERT_LE(r, 5);
  }
  Pcg32 x(99), y(99);
  // One real takes exactly one 32-bit draw. Dividing by 2^32 keeps the largest draw below 1.
  EXPECT_EQ(x.randf(), static_cast<double>(y.next_u32()) / 4294967296.0);
}

TEST(Determinism, ShuffleIsFisherYatesFromTheBack) {
  std::vector<int> items{0, 1, 2, 3, 4};
  Pcg32 rng(2024);
  Pcg32 mirror(2024);
  std::vector<int> expected = items;
  // For five items i runs from 4 down to 1, four draws in all, each picking a place from 0 to i. A
  // shuffle from the front would use the same draws but give another order.
  for (size_t i = expected.size() - 1; i >= 1; --i) std::swap(expected[i], expected[mirror.next_u32() % (i + 1)]);
  rng.shuffle(items);
  EXPECT_EQ(items, expected);
  std::vector<int> one{1};
  rng.shuffle(one);  // draws nothing for a single element
  EXPECT_EQ(one, std::vector<int>{1});
}
