/*
 * Draws a frame and a fill cropped to the current share of the maximum, with a child rectangle
 * marking the part just lost. set_values stretches that strip from the new fill edge to the old
 * right end, process narrows it from the right each frame, and sync_strip copies every change to
 * the child.
 */
#include "game/presentation/widgets/common/health_bar.h"

#include <algorithm>

#include "engine/render/canvas.h"
#include "engine/render/texture.h"

namespace kelvari {

const NodeClass& HealthBar::static_class() {
  static const NodeClass cls = NodeClass::define<HealthBar>("HealthBar", [](NodeClass&) {});
  return cls;
}

HealthBar::HealthBar() {
  set_mouse_filter(MouseFilter::IGNORE);
  // The art set's bar: a 104 x 12 frame with its 100 x 8 fill at (2, 2).
  _fill = FILL_TEXTURE;
  _fill_offset = {2, 2};
  _fill_size = {100, 8};
  _strip_rect = make_child<ColorRect>();
  _strip_rect->set_name("DamageStrip");
  _strip_rect->set_mouse_filter(MouseFilter::IGNORE);
  // One layer above the bar and its fill.
  _strip_rect->set_z_index(1);
  sync_strip();
  set_process(true);
}

void HealthBar::set_fill(std::string texture, Vec2 offset, Vec2 size) {
  _fill = std::move(texture);
  _fill_offset = offset;
  _fill_size = size;
  queue_redraw();
}

double HealthBar::ratio() const {
  // Avoids dividing by zero; such a bar draws empty.
  if (_max <= 0) return 0;
  return std::clamp(_value / _max, 0.0, 1.0);
}

double HealthBar::fill_edge() const { return _fill_offset.x + ratio() * _fill_size.x; }

void HealthBar::set_values(double value, double maximum) {
  if (_fill_size.x <= 0 || _fill_size.y <= 0) return;
  // Dropping from 100 to 60 of 100 with the default fill moves the edge from 102 to 62, and the
  // strip runs from 61 to 102, overlapping the fill by 1 px. A second hit during the drain keeps
  // the strip's current right end. Healing past that end gives width 0.
  const double old_right = std::max(_strip.position.x + _strip.size.x, fill_edge());
  _max = maximum;
  _value = maximum > 0 ? std::clamp(value, 0.0, maximum) : value;
  const double edge = fill_edge();
  const double start = std::max(_fill_offset.x, edge - 1);
  _strip = Rect2{{start, _fill_offset.y}, {std::max(0.0, old_right - start), _fill_size.y}};
  sync_strip();
  queue_redraw();
}

void HealthBar::process(double delta) {
  if (_strip.size.x <= 0) return;
  _strip.size.x = std::max(0.0, _strip.size.x - damage_rect_speed * delta);
  sync_strip();
}

void HealthBar::sync_strip() {
  _strip_rect->set_color(damage_rect_color);
  _strip_rect->set_rect(_strip);
  _strip_rect->set_visible(_strip.size.x > 0);
}

void HealthBar::draw_control(Canvas& canvas) {
  // Without the pictures (not yet in the art set) a plain frame and fill of the same size stand in.
  auto frame = _frame.empty() ? nullptr : TextureCache::instance().get(_frame);
  if (frame)
    canvas.draw_texture_rect(frame, Rect2{{0, 0}, size()});
  else
    canvas.draw_rect(Rect2{{0, 0}, size()}, Color{0.12, 0.10, 0.16, 1});
  if (_fill_size.x <= 0) return;
  const double w = ratio() * _fill_size.x;
  if (w <= 0) return;
  auto fill = _fill.empty() ? nullptr : TextureCache::instance().get(_fill);
  // Source and target share the width w, so the picture is cut off at the right, not squeezed.
  if (fill)
    canvas.draw_texture_rect_region(fill, Rect2{_fill_offset, {w, _fill_size.y}}, Rect2{{0, 0}, {w, _fill_size.y}});
  else
    canvas.draw_rect(Rect2{_fill_offset, {w, _fill_size.y}}, Color{0.85, 0.22, 0.25, 1});
}

}  // namespace kelvari
