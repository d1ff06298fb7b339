/*
 * Flattens the tree into a list of shown controls, sorts that list back to front and then draws it
 * entry by entry. Canvas state is set afresh for each control and put back to defaults at the end,
 * so nothing leaks into later drawing.
 */
#include "engine/ui/gui_draw.h"

#include <algorithm>

#include "engine/ui/control.h"

namespace kelvari {

void draw_controls(Canvas& canvas, Node& root) {
  struct Entry {
    Control* c;
    int layer, z;
    size_t order;
  };
  std::vector<Entry> list;
  std::vector<Node*> stack{&root};
  size_t order = 0;
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    // Skipping here also drops the whole subtree, since the children are pushed only further down.
    if (auto* item = dynamic_cast<CanvasItem*>(n); item && !item->visible()) continue;
    if (auto* layer = dynamic_cast<CanvasLayer*>(n); layer && !layer->visible()) continue;
    if (auto* c = dynamic_cast<Control*>(n)) {
      const CanvasLayer* layer = c->canvas_layer();
      list.push_back({c, layer ? layer->layer() : 0, c->effective_z_index(), order});
    }
    ++order;
    auto kids = n->children();
    // Pushed in reverse so that the first child is popped first, which numbers parents before
    // children and siblings in tree order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.z != b.z) return a.z < b.z;
    return a.order < b.order;
  });
  for (const Entry& e : list) {
    std::vector<Control*> clips;
    for (Control* a = e.c->parent_control(); a; a = a->parent_control())
      if (a->clip_contents()) clips.push_back(a);
    // Collected from the nearest ancestor outwards, so the outermost clip goes on first.
    for (auto it = clips.rbegin(); it != clips.rend(); ++it) canvas.push_clip((*it)->screen_rect());
    canvas.set_transform(e.c->screen_transform());
    canvas.set_modulate(e.c->final_modulate());
    canvas.set_material(e.c->material());
    e.c->draw(canvas);
    e.c->clear_redraw();
    for (size_t i = 0; i < clips.size(); ++i) canvas.pop_clip();
  }
  canvas.set_transform({});
  canvas.set_modulate({});
  canvas.set_material(nullptr);
}

}  // namespace kelvari
