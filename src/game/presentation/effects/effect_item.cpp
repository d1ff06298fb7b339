/*
 * Stores draw calls as plain commands and later replays them on a canvas, and lends out the items
 * that do so from a pool. Recording calls claim a slot through next_command; polygons and
 * triangles also append their vertices to two parallel arrays and keep a start index and a count,
 * so those ranges hold until clear. The replay expands polygons and circles into triangle lists.
 * The pool makes its items under one parent node, which fill has to set before take can make any.
 */
#include "game/presentation/effects/effect_item.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/render/canvas.h"

namespace kelvari::effects {

const NodeClass& EffectItem::static_class() {
  static const NodeClass cls = NodeClass::define<EffectItem>("EffectItem", [](NodeClass&) {});
  return cls;
}

// Only the count returns to zero: old slots keep their contents, texture references included,
// until next_command reuses them.
void EffectItem::clear() {
  _used = 0;
  _points.clear();
  _colors.clear();
}

void EffectItem::reserve(size_t commands, size_t points) {
  _commands.reserve(commands);
  _points.reserve(points);
  _colors.reserve(points);
}

// A reused slot still holds an earlier frame's values. The rect, source and position are not reset
// here, so a recorder must set whichever of them draw reads for its kind. The reference is good
// only until the next call, which may grow the vector.
DrawCommand& EffectItem::next_command(DrawKind kind) {
  if (_used == _commands.size()) _commands.emplace_back();
  DrawCommand& c = _commands[_used++];
  c.kind = kind;
  c.texture.reset();
  c.layout = nullptr;
  c.outline = 0;
  c.radius = 0;
  c.first = c.count = 0;
  c.color = {1, 1, 1, 1};
  return c;
}

// Keeps both arrays equally long, so one range serves points and colours alike. Three points given
// with one colour get that colour, then the fill twice.
size_t EffectItem::add_points(std::span<const Vec2> points, std::span<const Color> colors, const Color& fill) {
  const size_t first = _points.size();
  for (size_t i = 0; i < points.size(); ++i) {
    _points.push_back(points[i]);
    _colors.push_back(i < colors.size() ? colors[i] : fill);
  }
  return first;
}

void EffectItem::draw_texture_rect(const std::shared_ptr<Texture>& texture, const Rect2& rect, const Color& tint) {
  DrawCommand& c = next_command(DrawKind::TEXTURE_RECT);
  c.texture = texture;
  c.rect = rect;
  c.source = texture ? Rect2{0, 0, double(texture->width()), double(texture->height())} : Rect2{};
  c.color = tint;
}

void EffectItem::draw_texture_region(const std::shared_ptr<Texture>& texture, const Rect2& rect, const Rect2& source,
                                     const Color& tint) {
  DrawCommand& c = next_command(DrawKind::TEXTURE_REGION);
  c.texture = texture;
  c.rect = rect;
  c.source = source;
  c.color = tint;
}

void EffectItem::draw_text(const TextLayout& layout, Vec2 baseline_left, const Color& color, int outline) {
  DrawCommand& c = next_command(DrawKind::TEXT);
  c.layout = &layout;
  c.position = baseline_left;
  c.color = color;
  c.outline = outline;
}

void EffectItem::draw_polygon(std::span<const Vec2> points, const Color& color) {
  DrawCommand& c = next_command(DrawKind::POLYGON);
  c.color = color;
  c.first = add_points(points, {}, color);
  c.count = points.size();
}

void EffectItem::draw_circle(Vec2 centre, double radius, const Color& color) {
  DrawCommand& c = next_command(DrawKind::CIRCLE);
  c.position = centre;
  c.radius = radius;
  c.color = color;
}

void EffectItem::draw_triangles(std::span<const Vec2> points, std::span<const Color> colors) {
  DrawCommand& c = next_command(DrawKind::TRIANGLES);
  c.first = add_points(points, colors, Color{1, 1, 1, 1});
  c.count = points.size();
}

void EffectItem::draw(Canvas& canvas) {
  for (const DrawCommand& c : commands()) {
    switch (c.kind) {
      case DrawKind::TEXTURE_RECT:
        if (c.texture) canvas.draw_texture_rect(c.texture, c.rect, c.color);
        break;
      case DrawKind::TEXTURE_REGION:
        if (c.texture) canvas.draw_texture_rect_region(c.texture, c.rect, c.source, c.color);
        break;
      case DrawKind::TEXT:
        // The canvas call takes the top of the layout, so the first line's baseline is subtracted:
        // a baseline wanted at y 100 with an offset of 12 starts the layout at 88.
        if (c.layout && !c.layout->lines.empty())
          canvas.draw_text_layout(*c.layout, {c.position.x, c.position.y - c.layout->lines[0].baseline}, c.color,
                                  c.outline);
        break;
      case DrawKind::POLYGON: {
        const std::span<const Vec2> p = points(c);
        _fan.clear();
        // Five points give the triangles 0-1-2, 0-2-3 and 0-3-4; fewer than three give none. The
        // test adds to i because subtracting from an unsigned size of 0 would wrap around.
        for (size_t i = 1; i + 1 < p.size(); ++i) _fan.insert(_fan.end(), {p[0], p[i], p[i + 1]});
        canvas.draw_triangles(_fan, std::span<const Color>(&c.color, 1));
        break;
      }
      case DrawKind::CIRCLE: {
        if (c.radius <= 0) break;
        // As many sides as the canvas gives a circle of this size.
        const int sides = std::clamp(static_cast<int>(c.radius * 1.5), 12, 64);
        _fan.clear();
        Vec2 prev = c.position + Vec2{c.radius, 0};
        for (int i = 1; i <= sides; ++i) {
          const double a = 2.0 * std::numbers::pi * i / sides;
          const Vec2 next = c.position + Vec2{std::cos(a), std::sin(a)} * c.radius;
          _fan.insert(_fan.end(), {c.position, prev, next});
          prev = next;
        }
        canvas.draw_triangles(_fan, std::span<const Color>(&c.color, 1));
        break;
      }
      case DrawKind::TRIANGLES:
        canvas.draw_triangles(points(c), colors(c));
        break;
    }
  }
}

// ---- ItemPool ----

EffectItem* ItemPool::make() {
  Node* parent = _parent.get();
  if (!parent) return nullptr;
  auto* item = parent->make_child<EffectItem>();
  item->set_z_index(_z);
  if (_points) item->reserve(2, _points);
  item->hide();
  return item;
}

void ItemPool::fill(Node& parent, int count, int z, size_t points) {
  _parent = NodeRef<Node>(&parent);
  _z = z;
  _points = points;
  _idle.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    if (EffectItem* item = make()) _idle.emplace_back(item);
}

// Returns null when nothing idle is left and make finds no parent, either because fill was never
// called or because the parent is gone.
EffectItem* ItemPool::take() {
  EffectItem* item = nullptr;
  while (!item && !_idle.empty()) {
    item = _idle.back().get();
    _idle.pop_back();
  }
  if (!item) item = make();
  if (item) item->show();
  return item;
}

void ItemPool::give_back(EffectItem* item) {
  if (!item) return;
  item->hide();
  item->clear();
  _idle.emplace_back(item);
}

// Items still lent out are not in this list; their holders free them through release_item.
void ItemPool::release() {
  for (const NodeRef<EffectItem>& ref : _idle) release_item(ref.get());
  _idle.clear();
}

void release_item(EffectItem* item) {
  if (!item) return;
  if (Node* parent = item->parent()) parent->remove_child(item);  // destroyed here
}

}  // namespace kelvari::effects
