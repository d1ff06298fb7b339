/*
 * Turns slot numbers into columns and rows and finds neighbouring slots by index arithmetic. The
 * single-neighbour queries check both the start and the result, so their answer is a team slot or
 * NO_SLOT.
 */
#include "game/model/grid.h"

#include "game/model/ability.h"

namespace kelvari::utils {

GridCoords get_coords(int index) { return {index % COLUMNS, index / COLUMNS}; }

int get_row(int index) { return index / COLUMNS; }

bool is_same_row(int a, int b) { return get_row(a) == get_row(b); }

bool is_adjacent(int a, int b) {
  // Without this check -1 would become column -1, row 0 and count as a neighbour of slot 0.
  if (a < 0 || b < 0) return false;
  const GridCoords pa = get_coords(a);
  const GridCoords pb = get_coords(b);
  const int dc = pa.column - pb.column;
  const int dr = pa.row - pb.row;
  return dc * dc + dr * dr == 1;
}

int get_index_left(int index) {
  if (!is_team_slot(index)) return NO_SLOT;
  const int left = index + 1;
  // The row check stops wrapping: slot 2 plus one is slot 3, a valid slot but in the other row.
  return is_team_slot(left) && is_same_row(left, index) ? left : NO_SLOT;
}

int get_index_right(int index) {
  if (!is_team_slot(index)) return NO_SLOT;
  const int right = index - 1;
  return is_team_slot(right) && is_same_row(right, index) ? right : NO_SLOT;
}

int get_index_above(int index) {
  if (!is_team_slot(index)) return NO_SLOT;
  const int above = index + COLUMNS;
  // A step of a whole row keeps the column, so the range check is enough.
  return is_team_slot(above) ? above : NO_SLOT;
}

int get_index_below(int index) {
  if (!is_team_slot(index)) return NO_SLOT;
  const int below = index - COLUMNS;
  return is_team_slot(below) ? below : NO_SLOT;
}

std::vector<int> get_indexes_in_direction(int index, TargetDir dir) {
  switch (dir) {
    case TargetDir::SELF:
      // SELF returns the index unchecked, even when it is NO_SLOT.
      return {index};
    case TargetDir::LEFT:
      return {get_index_left(index)};
    case TargetDir::RIGHT:
      return {get_index_right(index)};
    case TargetDir::ABOVE:
      return {get_index_above(index)};
    case TargetDir::BELOW:
      return {get_index_below(index)};
    case TargetDir::ALL_ADJACENT:
      return {get_index_left(index), get_index_right(index), get_index_above(index), get_index_below(index)};
    default:
      return {};
  }
}

}  // namespace kelvari::utils
