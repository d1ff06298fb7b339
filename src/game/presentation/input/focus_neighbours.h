#pragma once
// The neighbour rule screens with a pad ring of their own share: from a
// control's centre, the best member in a direction scores lowest by three
// times its distance across the direction plus its distance along it.

#include <vector>

#include "engine/core/math2d.h"
#include "engine/ui/control.h"

namespace kelvari {

// The four directions a pad moves focus in (screen y grows downward).
enum class FocusDirection { UP, DOWN, LEFT, RIGHT };

FocusDirection focus_direction(Side side);

// The candidate that scores lowest from `from` in `direction` (3 x side
// distance + forward distance between rectangle centres; a forward distance
// of 1 px or less never counts; the earlier candidate wins a tie), or -1.
int geometric_neighbour(const Rect2& from, const std::vector<Rect2>& candidates, FocusDirection direction,
                        int skip_index = -1);
// Points every direction of every member at its geometric neighbour; a
// direction without one is left to the toolkit's own search.
void wire_geometric_neighbours(const std::vector<Control*>& ring);

}  // namespace kelvari
