#pragma once
// Geometry of the six team slots, a grid of three columns by two rows: row 0
// holds slots 0, 1, 2 and row 1 slots 3, 4, 5. "Left" is the next higher slot of
// the same row and "above" the slot three higher, as the board is drawn facing
// the opponent. -1 stands for no slot; every neighbour query of a position that
// is not a team slot answers -1, so "no slot" never turns into a real one.

#include <vector>

namespace kelvari {
enum class TargetDir;
}

namespace kelvari::utils {

inline constexpr int COLUMNS = 3;
inline constexpr int ROWS = 2;
inline constexpr int TEAM_SLOTS = COLUMNS * ROWS;
inline constexpr int NO_SLOT = -1;

struct GridCoords {
  int column = 0;
  int row = 0;
  bool operator==(const GridCoords&) const = default;
};

inline bool is_team_slot(int index) { return index >= 0 && index < TEAM_SLOTS; }

GridCoords get_coords(int index);
int get_row(int index);
bool is_same_row(int a, int b);
// Horizontal or vertical neighbours (never diagonals); false for a negative index.
bool is_adjacent(int a, int b);

int get_index_left(int index);
int get_index_right(int index);
int get_index_above(int index);
int get_index_below(int index);

// The slots a targeting direction names from `index`: [index] for SELF, the one
// neighbour (possibly -1) for LEFT, RIGHT, ABOVE and BELOW, [left, right, above,
// below] for ALL_ADJACENT, and nothing for the whole-team and enemy directions,
// which callers resolve themselves. Callers skip -1 entries.
std::vector<int> get_indexes_in_direction(int index, TargetDir dir);

}  // namespace kelvari::utils
