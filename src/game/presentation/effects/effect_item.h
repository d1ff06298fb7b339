#pragma once
// The canvas items the pooled renderers draw with. An item keeps a list of
// draw commands that its renderer clears and records anew every frame it is in
// use; the scene renderer replays them like any other drawing. The list is
// plain data, so a headless test reads what a frame would draw (commands,
// transform, tint, source region, z) without a window.
//
// Recording never allocates once an item has been used at its largest: the
// command and point lists only grow.

#include <memory>
#include <span>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math2d.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/texture.h"
#include "engine/scene/canvas_item.h"
#include "engine/text/text_layout.h"

namespace kelvari::effects {

enum class DrawKind { TEXTURE_RECT, TEXTURE_REGION, TEXT, POLYGON, CIRCLE, TRIANGLES };

struct DrawCommand {
  DrawKind kind = DrawKind::TEXTURE_RECT;
  std::shared_ptr<Texture> texture;  // texture commands
  Rect2 rect;                        // destination (texture commands)
  Rect2 source;                      // source region in texture pixels (TEXTURE_REGION)
  Color color{1, 1, 1, 1};           // tint or fill; per-vertex colours for TRIANGLES
  Vec2 position;                     // text: left end of the baseline; circle: centre
  double radius = 0;                 // circles
  int outline = 0;                   // text: outline width, 0 for the fill
  const TextLayout* layout = nullptr;
  size_t first = 0;  // polygons and triangles: range in the item's points
  size_t count = 0;
};

class EffectItem : public CanvasItem, public CanvasDrawable {
  KELVARI_NODE(EffectItem, CanvasItem)

 public:
  // The item's transform relative to its parent item (or the canvas).
  void set_transform(const Transform2D& t) { _transform = t; }
  const Transform2D& transform() const { return _transform; }
  Transform2D local_transform() const override { return _transform; }

  // Empties the commands (storage kept).
  void clear();
  // Room for this many commands and points, so that the first frames of a long
  // ribbon need not grow the lists.
  void reserve(size_t commands, size_t points);
  void draw_texture_rect(const std::shared_ptr<Texture>& texture, const Rect2& rect, const Color& tint);
  void draw_texture_region(const std::shared_ptr<Texture>& texture, const Rect2& rect, const Rect2& source,
                           const Color& tint);
  // One line of shaped text with the left end of its baseline at `baseline_left`.
  // The layout must outlive the command (the popups keep theirs while shown).
  void draw_text(const TextLayout& layout, Vec2 baseline_left, const Color& color, int outline = 0);
  // A convex polygon, filled (drawn as a fan from its first point).
  void draw_polygon(std::span<const Vec2> points, const Color& color);
  void draw_circle(Vec2 centre, double radius, const Color& color);
  // Every three points make one triangle, each point with its own colour.
  void draw_triangles(std::span<const Vec2> points, std::span<const Color> colors);

  std::span<const DrawCommand> commands() const { return {_commands.data(), _used}; }
  std::span<const Vec2> points(const DrawCommand& c) const { return {_points.data() + c.first, c.count}; }
  std::span<const Color> colors(const DrawCommand& c) const { return {_colors.data() + c.first, c.count}; }

  void draw(Canvas& canvas) override;

 private:
  DrawCommand& next_command(DrawKind kind);
  size_t add_points(std::span<const Vec2> points, std::span<const Color> colors, const Color& fill);

  Transform2D _transform;
  // Commands past `_used` are spare slots kept from earlier frames.
  std::vector<DrawCommand> _commands;
  size_t _used = 0;
  std::vector<Vec2> _points;
  std::vector<Color> _colors;
  // Triangles of the shapes being drawn: the canvas's own polygon and circle
  // calls build theirs in lists of their own every time.
  std::vector<Vec2> _fan;
};

// Idle items of one renderer: taken last in, first out and shown; when none is
// left a new one is made under the same parent at the same z index, so an
// effect is never refused. Returned items are hidden and cleared; the list
// grows to the most items ever in use at once and never shrinks. Items are
// held weakly: one freed behind the pool's back is skipped.
class ItemPool {
 public:
  ItemPool() = default;
  // Makes `count` hidden items under `parent` at `z`, each with room for `points`.
  void fill(Node& parent, int count, int z, size_t points = 0);
  EffectItem* take();
  void give_back(EffectItem* item);
  // Frees every idle item and forgets them.
  void release();
  size_t idle() const { return _idle.size(); }
  Node* parent() const { return _parent.get(); }
  int z_index() const { return _z; }

 private:
  EffectItem* make();

  NodeRef<Node> _parent;
  std::vector<NodeRef<EffectItem>> _idle;
  int _z = 0;
  size_t _points = 0;
};

// Frees an item in use (the renderers' exit path), wherever it hangs.
void release_item(EffectItem* item);

}  // namespace kelvari::effects
