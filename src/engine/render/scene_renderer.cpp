#include "engine/render/scene_renderer.h"

#include <algorithm>

namespace kelvari {

namespace {

struct Entry {
  CanvasItem* item;
  int layer;
  int z;
  size_t order;
};

void collect(Node& node, int layer, std::vector<Entry>& out) {
  for (Node* child : node.children()) {
    int child_layer = layer;
    if (auto* cl = dynamic_cast<CanvasLayer*>(child)) {
      if (!cl->visible()) continue;
      child_layer = cl->layer();
    } else if (auto* item = dynamic_cast<CanvasItem*>(child)) {
      if (!item->visible()) continue;  // a hidden item hides its whole subtree
      out.push_back(Entry{item, child_layer, item->effective_z_index(), out.size()});
    }
    collect(*child, child_layer, out);
  }
}

const std::shared_ptr<Material>* material_of(const CanvasItem& item) {
  const CanvasItem* at = &item;
  while (at && at->use_parent_material()) at = at->parent_item();
  return at ? &at->material() : nullptr;
}

}  // namespace

std::vector<CanvasItem*> SceneRenderer::draw_order(Node& root) {
  std::vector<Entry> entries;
  collect(root, 0, entries);
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    return a.z < b.z;
  });
  std::vector<CanvasItem*> out;
  out.reserve(entries.size());
  for (const Entry& e : entries) out.push_back(e.item);
  return out;
}

void SceneRenderer::draw(Node& root, DrawList& list, double time) {
  Canvas canvas(list);
  canvas.set_time(time);
  for (CanvasItem* item : draw_order(root)) {
    canvas.set_transform(item->screen_transform());
    canvas.set_modulate(item->final_modulate());
    const std::shared_ptr<Material>* material = material_of(*item);
    canvas.set_material(material ? *material : nullptr);
    draw_item(*item, canvas);
    item->clear_redraw();
  }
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
    source = {(sprite.frame() % sprite.hframes()) * cw, (sprite.frame() / sprite.hframes()) * ch, cw, ch};
  }
  Vec2 origin = sprite.offset();
  if (sprite.centered()) origin -= Vec2{std::floor(source.size.x / 2), std::floor(source.size.y / 2)};
  canvas.draw_texture_rect_region(texture, {origin, source.size}, source, {}, sprite.flip_h(),
                                  sprite.flip_v());
}

}  // namespace kelvari
