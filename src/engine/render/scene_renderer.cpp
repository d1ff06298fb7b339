/*
 * Flattens a node tree into a list of visible items, sorts it by layer and z, then replays it into
 * draw lists. The walk carries layer, overlay, cache and clip state down to descendants; the
 * replay sets transform, modulate, material and clip on a canvas before each item draws. Items in
 * overlay layers go to a second list when one is given. The leading run of cacheable batches is
 * recorded in the canvas list as its cached prefix.
 */
#include "engine/render/scene_renderer.h"

#include <algorithm>

namespace kelvari {

namespace {

struct Entry {
  CanvasItem* item;
  int layer;
  int z;
  std::optional<Rect2> clip;  // canvas pixels
  bool overlay;               // in a window-overlay layer
  bool cached;                // in a layer that may be kept in a render target
};

// The canvas-space bounding box of a local rectangle under a transform.
Rect2 bounds(const Transform2D& t, const Rect2& r) {
  const Vec2 corners[4] = {t.xform(r.position), t.xform({r.end().x, r.position.y}), t.xform(r.end()),
                           t.xform({r.position.x, r.end().y})};
  Vec2 lo = corners[0], hi = corners[0];
  for (const Vec2& c : corners) {
    lo = {std::min(lo.x, c.x), std::min(lo.y, c.y)};
    hi = {std::max(hi.x, c.x), std::max(hi.y, c.y)};
  }
  return {lo, hi - lo};
}

// Rectangles that don't meet give a zero size, not a negative one: x spans 0..10 and 20..30 give
// lo 20 and hi 10, so the width is 0.
Rect2 intersect(const Rect2& a, const Rect2& b) {
  const Vec2 lo{std::max(a.position.x, b.position.x), std::max(a.position.y, b.position.y)};
  const Vec2 hi{std::min(a.end().x, b.end().x), std::min(a.end().y, b.end().y)};
  return {lo, {std::max(0.0, hi.x - lo.x), std::max(0.0, hi.y - lo.y)}};
}

void collect(Node& node, int layer, bool overlay, bool cached, const std::optional<Rect2>& clip,
             std::vector<Entry>& out) {
  for (Node* child : node.children()) {
    int child_layer = layer;
    bool child_overlay = overlay;
    bool child_cached = cached;
    std::optional<Rect2> child_clip = clip;
    if (auto* cl = dynamic_cast<CanvasLayer*>(child)) {
      if (!cl->visible()) continue;
      child_layer = cl->layer();
      child_overlay = cl->window_overlay();
      child_cached = cl->cache_when_unchanged();
      child_clip.reset();  // a layer starts a canvas of its own
    } else if (auto* item = dynamic_cast<CanvasItem*>(child)) {
      if (!item->visible()) continue;  // a hidden item hides its whole subtree
      out.push_back(Entry{item, child_layer, item->effective_z_index(), clip, overlay, cached});
      if (auto* drawable = dynamic_cast<CanvasDrawable*>(item)) {
        if (auto own = drawable->clip_children()) {
          const Rect2 r = bounds(item->screen_transform(), *own);
          // Nested clips can only narrow: a child rectangle is cut down to the one inherited from
          // above.
          child_clip = clip ? intersect(*clip, r) : r;
        }
      }
    }
    // Nodes that are neither layers nor canvas items get here too, passing the inherited state on
    // unchanged.
    collect(*child, child_layer, child_overlay, child_cached, child_clip, out);
  }
}

std::vector<Entry> sorted_entries(Node& root) {
  std::vector<Entry> entries;
  collect(root, 0, false, false, std::nullopt, entries);
  // The sort must be stable: entries with equal layer and z keep the tree order in which collect
  // pushed them.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    return a.z < b.z;
  });
  return entries;
}

// Climbs while an item defers to its parent's material. Null comes back when the chain runs out of
// parents, and draw then sets no material.
const std::shared_ptr<Material>* material_of(const CanvasItem& item) {
  const CanvasItem* at = &item;
  while (at && at->use_parent_material()) at = at->parent_item();
  return at ? &at->material() : nullptr;
}

}  // namespace

std::vector<CanvasItem*> SceneRenderer::draw_order(Node& root) {
  const std::vector<Entry> entries = sorted_entries(root);
  std::vector<CanvasItem*> out;
  out.reserve(entries.size());
  for (const Entry& e : entries) out.push_back(e.item);
  return out;
}

void SceneRenderer::draw(Node& root, DrawList& list, double time, const OverlayDraw* overlay) {
  Canvas canvas(list);
  canvas.set_time(time);
  std::optional<Canvas> window;
  if (overlay && overlay->list) {
    window.emplace(*overlay->list);
    window->set_time(time);
  }
  // Cached layers count only while they open the list: a layer drawn over others would
  // be copied over them, not blended.
  bool in_prefix = list.batches.empty();
  // Acts once, at the first canvas entry that isn't cached, or after the loop if there was none.
  // If the list already held batches on entry, it does nothing and cached_prefix stays as it was.
  auto close_prefix = [&] {
    if (!in_prefix) return;
    in_prefix = false;
    list.cached_prefix = list.batches.size();
    canvas.end_batch();
  };
  for (const Entry& e : sorted_entries(root)) {
    CanvasItem* item = e.item;
    const bool to_window = e.overlay && window;
    // Entries bound for the window list leave the prefix open, since they add nothing to the
    // canvas list.
    if (!to_window && !e.cached) close_prefix();
    Canvas& c = to_window ? *window : canvas;
    c.set_transform(to_window ? overlay->canvas_to_window * item->screen_transform() : item->screen_transform());
    c.set_modulate(item->final_modulate());
    const std::shared_ptr<Material>* material = material_of(*item);
    c.set_material(material ? *material : nullptr);
    // Clips were collected in canvas pixels, so an overlay entry's clip is mapped to window pixels
    // like its transform.
    const std::optional<Rect2> clip =
        e.clip && to_window ? std::optional<Rect2>(bounds(overlay->canvas_to_window, *e.clip)) : e.clip;
    if (clip) c.push_clip(*clip);
    draw_item(*item, c);
    if (clip) c.pop_clip();
    item->clear_redraw();
  }
  close_prefix();
}

void SceneRenderer::draw_item(CanvasItem& item, Canvas& canvas) {
  if (auto* sprite = dynamic_cast<Sprite2D*>(&item)) {
    draw_sprite(*sprite, canvas);
  } else if (auto* drawable = dynamic_cast<CanvasDrawable*>(&item)) {
    drawable->draw(canvas);
  }
}

void draw_sprite(const Sprite2D& sprite, Canvas& canvas) {
  if (sprite.texture().empty()) return;
  const std::shared_ptr<Texture> texture = TextureCache::instance().get(sprite.texture());
  if (!texture) return;
  Rect2 source;
  if (sprite.region_enabled()) {
    source = sprite.region_rect();
  } else {
    const double cw = static_cast<double>(texture->width()) / sprite.hframes();
    const double ch = static_cast<double>(texture->height()) / sprite.vframes();
    // Frames run left to right, then down: a 128x64 texture with 4 hframes and 2 vframes has 32x32
    // cells, and frame 5 is column 1, row 1, at (32, 32).
    source = {(sprite.frame() % sprite.hframes()) * cw, (sprite.frame() / sprite.hframes()) * ch, cw, ch};
  }
  Vec2 origin = sprite.offset();
  // Flooring keeps odd sizes on whole pixels: a 15-pixel cell shifts by 7, not 7.5.
  if (sprite.centered()) origin -= Vec2{std::floor(source.size.x / 2), std::floor(source.size.y / 2)};
  canvas.draw_texture_rect_region(texture, {origin, source.size}, source, {}, sprite.flip_h(), sprite.flip_v());
}

}  // namespace kelvari
