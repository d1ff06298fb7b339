/*
 * Computes pad focus links from where controls sit on screen. wire_geometric_neighbours takes a
 * snapshot of the ring's global rectangles, asks geometric_neighbour for a pick per member and
 * side, and stores each pick on the control as a path. The links follow that snapshot, so wire
 * again after the layout moves or the ring changes.
 */
#include "game/presentation/input/focus_neighbours.h"

#include <cmath>
#include <utility>

namespace kelvari {

FocusDirection focus_direction(Side side) {
  switch (side) {
    case SIDE_TOP:
      return FocusDirection::UP;
    case SIDE_BOTTOM:
      return FocusDirection::DOWN;
    case SIDE_LEFT:
      return FocusDirection::LEFT;
    default:
      return FocusDirection::RIGHT;
  }
}

int geometric_neighbour(const Rect2& from, const std::vector<Rect2>& candidates, FocusDirection direction,
                        int skip_index) {
  const Vec2 origin = from.position + from.size * 0.5;
  int best = -1;
  double best_score = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (static_cast<int>(i) == skip_index) continue;
    const Vec2 offset = candidates[i].position + candidates[i].size * 0.5 - origin;
    double forward = 0;
    double side = 0;
    switch (direction) {
      case FocusDirection::UP:
        forward = -offset.y;
        side = offset.x;
        break;
      case FocusDirection::DOWN:
        forward = offset.y;
        side = offset.x;
        break;
      case FocusDirection::LEFT:
        forward = -offset.x;
        side = offset.y;
        break;
      case FocusDirection::RIGHT:
        forward = offset.x;
        side = offset.y;
        break;
    }
    // Drops whatever lies behind or level with the origin, so in a row of cards with equal centres
    // UP and DOWN find nothing.
    if (forward <= 1.0) continue;
    // Going RIGHT, an offset of (100, 20) scores 3 x 20 + 100 = 160 and beats the nearer (60, 50),
    // which scores 210.
    const double score = 3.0 * std::abs(side) + forward;
    if (best < 0 || score < best_score) {
      best = static_cast<int>(i);
      best_score = score;
    }
  }
  return best;
}

// Members must not be null, and their layout has to be settled, since the rectangles are read here
// once.
void wire_geometric_neighbours(const std::vector<Control*>& ring) {
  std::vector<Rect2> rects;
  rects.reserve(ring.size());
  for (const Control* c : ring) rects.push_back(c->global_rect());
  constexpr std::pair<FocusDirection, Side> SIDES[] = {{FocusDirection::UP, SIDE_TOP},
                                                       {FocusDirection::DOWN, SIDE_BOTTOM},
                                                       {FocusDirection::LEFT, SIDE_LEFT},
                                                       {FocusDirection::RIGHT, SIDE_RIGHT}};
  for (size_t i = 0; i < ring.size(); ++i) {
    for (const auto& [direction, side] : SIDES) {
      const int pick = geometric_neighbour(rects[i], rects, direction, static_cast<int>(i));
      // The empty path also overwrites a link left by an earlier wiring.
      ring[i]->set_focus_neighbor(side, pick >= 0 ? ring[i]->path_to(ring[static_cast<size_t>(pick)]) : "");
    }
  }
}

}  // namespace kelvari
