/*
 * Turns relay signals into a visible, placed hover card. The relay connections last from entering
 * the tree to leaving it, and each show request runs the same chain: fill the box, measure it,
 * size the tooltip to it, then ask for a position. The default position is worked out from the
 * control the player points at or has focused, moved into the parent's coordinates.
 */
#include "game/presentation/widgets/inspect/game_tooltip.h"

#include <algorithm>

#include "engine/ui/gui.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/input/input_manager.h"
#include "game/run/run_manager.h"

namespace kelvari {

const NodeClass& GameTooltip::static_class() {
  static const NodeClass cls = NodeClass::define<GameTooltip>("GameTooltip", [](NodeClass&) {});
  return cls;
}

GameTooltip::GameTooltip() {
  set_name("GameTooltip");
  // Only the card's tap area takes the pointer; the rest lets it through to
  // what lies below, so a card beside the board never blocks a slot.
  set_mouse_filter(MouseFilter::IGNORE);
  _box = make_child<DescriptionBox>("DescriptionBox");
  _box->set_mouse_filter(MouseFilter::IGNORE);
  set_visible(false);
}

void GameTooltip::on_enter_tree() {
  Control::on_enter_tree();
  set_visible(false);
  TooltipManager* relay = TooltipManager::find();
  if (!relay) return;
  NodeRef<GameTooltip> self(this);
  _relay.add(relay->requested_show.connect([self](const CardData& data, const std::string& text, bool used) {
    if (self) self->on_show(data, text, used);
  }));
  _relay.add(relay->requested_hide.connect([self] {
    if (self) self->set_visible(false);
  }));
  _relay.add(relay->requested_hide_on_unhover.connect([self] {
    if (self) self->on_hide_on_unhover();
  }));
}

void GameTooltip::on_exit_tree() {
  // Entering the tree connects again, so connections kept here would answer each request twice
  // after a re-entry.
  _relay.clear();
  Control::on_exit_tree();
}

void GameTooltip::on_show(const CardData& data, const std::string& description_override, bool is_used) {
  // The override wins over the live run; with neither, the box is refreshed with a null run.
  RunData* run = run_data_override.get();
  if (!run)
    if (const RunManager* manager = RunManager::find()) run = manager->data().get();
  _box->refresh(data, description_override, false, is_used, run);
  // Measured after the refresh, because the new content decides the size that the placement works
  // with.
  const Vec2 card = _box->combined_minimum_size();
  _box->set_position({});
  _box->set_size(card);
  set_size(card);
  set_position(placement ? placement(card) : default_placement(card));
  set_visible(true);
}

void GameTooltip::on_hide_on_unhover() {
  if (visible()) {
    const Gui* g = gui();
    if (g && _box->has_tap_target_at(g->mouse_position())) return;
  }
  set_visible(false);
}

Vec2 GameTooltip::place_beside(const Rect2& avoid, Vec2 size, const Rect2& screen, double gap) {
  const double left = screen.position.x, top = screen.position.y;
  const double right = screen.end().x - size.x, bottom = screen.end().y - size.y;
  // The inner max keeps the clamp bounds in order when the box is larger than the screen; it then
  // sticks to the top or left edge.
  auto clamp_y = [&](double y) { return std::clamp(y, top, std::max(top, bottom)); };
  auto clamp_x = [&](double x) { return std::clamp(x, left, std::max(left, right)); };
  const double beside_y = clamp_y(avoid.center().y - size.y / 2);
  const double beside_x = clamp_x(avoid.center().x - size.x / 2);
  // On a 640 by 360 screen, a 180 by 100 box for a 30 by 30 slot at (600, 100) fails here, since
  // 636 is past 460, and goes left to (414, 65).
  if (avoid.end().x + gap <= right) return {avoid.end().x + gap, beside_y};
  if (avoid.position.x - gap - size.x >= left) return {avoid.position.x - gap - size.x, beside_y};
  if (avoid.end().y + gap <= bottom) return {beside_x, avoid.end().y + gap};
  if (avoid.position.y - gap - size.y >= top) return {beside_x, avoid.position.y - gap - size.y};
  return {clamp_x(avoid.end().x + gap), clamp_y(avoid.position.y)};
}

Rect2 GameTooltip::anchor_rect() const {
  const Gui* g = gui();
  if (!g) return {};
  const InputManager* input = InputManager::find();
  const Control* anchor = input && input->is_using_controller() ? g->focus_owner() : g->hovered();
  // The card itself is never what it describes.
  if (anchor && !is_ancestor_of(anchor) && anchor != this) return anchor->global_rect();
  return {g->mouse_position(), {1, 1}};
}

Vec2 GameTooltip::default_placement(Vec2 card_size) const {
  const Vec2 area = parent_area_size();
  const Rect2 screen{{}, area};
  const Vec2 origin = parent_control() ? parent_control()->global_position() : Vec2{};
  Rect2 avoid = anchor_rect();
  // The anchor is global while the result is relative to the parent, so the parent's origin comes
  // off first.
  avoid.position = avoid.position - origin;
  return place_beside(avoid, card_size, screen);
}

}  // namespace kelvari
