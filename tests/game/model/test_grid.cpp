/*
 * Checks the slot arithmetic of a team grid with two rows of three: neighbours, coordinates,
 * adjacency and the slots lying in a given direction. Slots 0 to 2 form row 0 and slots 3 to 5
 * form row 1, and -1 stands for no slot.
 */
#include <gtest/gtest.h>

#include "game/model/ability.h"
#include "game/model/grid.h"

using namespace kelvari::utils;

TEST(Grid, NeighboursOfEverySlot) {
  struct Row {
    int index, left, right, above, below;
  };
  // Left is the next higher index and above is three higher. Slot 4 thus has 5 on its left, 3 on
  // its right, 1 below and nothing above, and slot 2 is the left end of its row.
  const Row rows[] = {
      {0, 1, -1, 3, -1},
      {1, 2, 0, 4, -1},
      {2, -1, 1, 5, -1},
      {3, 4, -1, -1, 0},
      {4, 5, 3, -1, 1},
      {5, -1, 4, -1, 2},
      // Anything that is not a team slot has no neighbours at all.
      {-1, -1, -1, -1, -1},
      {-4, -1, -1, -1, -1},
      {6, -1, -1, -1, -1},
      {10, -1, -1, -1, -1},
      {21, -1, -1, -1, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    EXPECT_EQ(get_index_left(r.index), r.left);
    EXPECT_EQ(get_index_right(r.index), r.right);
    EXPECT_EQ(get_index_above(r.index), r.above);
    EXPECT_EQ(get_index_below(r.index), r.below);
  }
}

TEST(Grid, CoordinatesRowsAndAdjacency) {
  EXPECT_EQ(get_coords(4), (GridCoords{1, 1}));
  // The column comes first, then the row.
  EXPECT_EQ(get_coords(2), (GridCoords{2, 0}));
  EXPECT_EQ(get_row(5), 1);
  // The row is a plain division by three with no range check, so 10 gives 3 although no such row
  // exists.
  EXPECT_EQ(get_row(10), 3);
  EXPECT_TRUE(is_same_row(0, 2));
  EXPECT_FALSE(is_same_row(2, 3));
  struct Pair {
    int a, b;
    bool adjacent;
  };
  // Consecutive numbers are not enough: 2 and 3 sit in different rows. A slot is not adjacent to
  // itself, nor to anything outside the grid.
  const Pair pairs[] = {{0, 1, true},   {1, 4, true},   {0, 4, false},  {2, 3, false}, {-1, 0, false},
                        {0, -1, false}, {2, 10, false}, {5, 10, false}, {3, 3, false}};
  for (const Pair& p : pairs) {
    SCOPED_TRACE(::testing::Message() << p.a << "," << p.b);
    EXPECT_EQ(is_adjacent(p.a, p.b), p.adjacent);
    EXPECT_EQ(is_adjacent(p.b, p.a), p.adjacent);
  }
}

TEST(Grid, IndexesInADirection) {
  using kelvari::TargetDir;
  struct Case {
    int index;
    TargetDir dir;
    std::vector<int> slots;
  };
  // ALL_ADJACENT returns four entries in the order left, right, above, below, with -1 kept for a
  // missing neighbour, so callers must skip those. A single direction returns one entry, which may
  // also be -1. NONE, MIRROR and the directions naming whole groups return an empty list.
  const Case cases[] = {
      {0, TargetDir::ALL_ADJACENT, {1, -1, 3, -1}},
      {4, TargetDir::ALL_ADJACENT, {5, 3, -1, 1}},
      {-1, TargetDir::ALL_ADJACENT, {-1, -1, -1, -1}},
      {2, TargetDir::SELF, {2}},
      {2, TargetDir::LEFT, {-1}},
      {2, TargetDir::ABOVE, {5}},
      {3, TargetDir::RIGHT, {-1}},
      {4, TargetDir::BELOW, {1}},
      {1, TargetDir::NONE, {}},
      {1, TargetDir::ALL_ALLIES, {}},
      {1, TargetDir::ALL_ENEMIES, {}},
      {1, TargetDir::ALL_MONSTERS, {}},
      {1, TargetDir::MIRROR, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.index << " dir " << static_cast<int>(c.dir));
    EXPECT_EQ(get_indexes_in_direction(c.index, c.dir), c.slots);
  }
}
