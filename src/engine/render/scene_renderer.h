#pragma once
// Draws a node tree: every visible canvas item, by canvas layer (lowest first), then by
// z index, then in tree order, each under its screen transform (camera and layer
// included), its final modulate and its material (or its parent's, when it uses the
// parent's). Sprites draw from their properties; any other item that implements
// CanvasDrawable draws itself.

#include <optional>
#include <vector>

#include "engine/render/canvas.h"
#include "engine/scene/canvas_item.h"

namespace kelvari {

// Implemented by canvas items that draw themselves, in their own local space.
class CanvasDrawable {
 public:
  virtual ~CanvasDrawable() = default;
  virtual void draw(Canvas& canvas) = 0;
  // A rectangle in the item's local space that its descendants are clipped to (scroll
  // containers, clipped panels); none by default. The item's own drawing is not clipped.
  virtual std::optional<Rect2> clip_children() const { return std::nullopt; }
};

// Where the window-overlay layers go: a list of their own, drawn in window
// pixels after the canvas blit, and the mapping of canvas points to those pixels.
struct OverlayDraw {
  DrawList* list = nullptr;
  Transform2D canvas_to_window;
};

class SceneRenderer {
 public:
  // The visible items under `root`, in draw order.
  static std::vector<CanvasItem*> draw_order(Node& root);
  // Appends the tree's drawing to `list`; `time` is what animated text and shaders see.
  // With `overlay`, the window-overlay layers go to its list instead, mapped to
  // window pixels; without, they draw on the canvas like the rest.
  static void draw(Node& root, DrawList& list, double time = 0, const OverlayDraw* overlay = nullptr);
  // One item's own drawing (no children), under the canvas state already set.
  static void draw_item(CanvasItem& item, Canvas& canvas);
};

// Draws a sprite node the way Sprite2D describes: texture from the cache, a cell of its
// hframes x vframes grid or its region, centred or not, offset and flipped.
void draw_sprite(const Sprite2D& sprite, Canvas& canvas);

}  // namespace kelvari
