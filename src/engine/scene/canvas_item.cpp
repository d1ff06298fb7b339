/*
 * Stores visibility, tint, z index and transform per item and works out the inherited result on
 * request by walking up the parents, so no inherited value is cached here and none can go stale.
 * Changes to visibility travel the other way: they are pushed down to the shown descendants as
 * callbacks and signals. Several setters also tell the scene tree that the canvas changed, which
 * they can do only while the node is in one. Cameras register with that tree as they enter or are
 * enabled, and screen_transform asks it for the current one. Each node class describes its
 * properties by name in a static table built on first use.
 */
#include "engine/scene/canvas_item.h"

#include <algorithm>
#include <numbers>

#include "engine/core/log.h"
#include "engine/scene/scene_tree.h"

namespace kelvari {

// A missing name yields one shared static null, so the returned reference is valid either way. A
// reference to a found value points into params and lasts only as long as that entry does.
const Variant& Material::param(const std::string& name) const {
  static const Variant none;
  if (const Dict* v = dict_get(params, name)) return *v;
  return none;
}

namespace {

Dict material_to_dict(const CanvasItem& item) {
  const auto& m = item.material();
  // Null stands for "no material" and is what material_from_dict turns back into an empty pointer.
  if (!m) return nullptr;
  Dict d{{"shader", m->shader}, {"params", m->params}};
  // The mode is written only when it differs from the "mix" that material_from_dict assumes for an
  // absent key.
  if (m->blend_mode == BlendMode::ADD) d["blend_mode"] = "add";
  return d;
}

void material_from_dict(CanvasItem& item, const Dict& d) {
  // Anything that is not an object, null included, clears the material.
  if (!d.is_object()) {
    item.set_material(nullptr);
    return;
  }
  // Every item gets its own copy, so one instance's parameters never leak into another's.
  auto m = std::make_shared<Material>();
  m->shader = dict_str(d, "shader");
  m->params = dict_object(d, "params");
  const std::string blend = dict_str(d, "blend_mode", "mix");
  if (blend == "add") {
    m->blend_mode = BlendMode::ADD;
  } else if (blend != "mix") {
    // The material is still applied: its blend mode simply stays at the MIX it was constructed
    // with.
    log_warning("scene", "unknown blend mode '" + blend + "'; mixing by alpha");
  }
  item.set_material(std::move(m));
}

}  // namespace

// ---- CanvasItem ----

const NodeClass& CanvasItem::static_class() {
  static const NodeClass cls = NodeClass::define<CanvasItem>("CanvasItem", [](NodeClass& c) {
    c.property<CanvasItem>("visible", &CanvasItem::visible, &CanvasItem::set_visible);
    c.property<CanvasItem>("modulate", &CanvasItem::modulate, &CanvasItem::set_modulate);
    c.property<CanvasItem>("self_modulate", &CanvasItem::self_modulate, &CanvasItem::set_self_modulate);
    c.property<CanvasItem>("z_index", &CanvasItem::z_index, &CanvasItem::set_z_index);
    c.property<CanvasItem>("z_as_relative", &CanvasItem::z_as_relative, &CanvasItem::set_z_as_relative);
    c.property<CanvasItem>("top_level", &CanvasItem::top_level, &CanvasItem::set_top_level);
    c.property<CanvasItem>("use_parent_material", &CanvasItem::use_parent_material,
                           &CanvasItem::set_use_parent_material);
    c.property<CanvasItem>("material", material_to_dict, material_from_dict);
    c.method<CanvasItem>("show", &CanvasItem::show);
    c.method<CanvasItem>("hide", &CanvasItem::hide);
    c.signal<CanvasItem>("visibility_changed", &CanvasItem::visibility_changed);
  });
  return cls;
}

CanvasItem::CanvasItem() = default;
CanvasItem::~CanvasItem() = default;

void CanvasItem::set_visible(bool visible) {
  // Returning early keeps visibility_changed from firing when nothing changed.
  if (_visible == visible) return;
  _visible = visible;
  queue_redraw();
  propagate_visibility_changed();
}

// Tells this item first, even if it has just been hidden, then walks down with an explicit stack.
// A descendant whose own flag is off is skipped with its whole subtree, because it was hidden
// before and still is. If A is hidden and holds B (shown) and C (hidden, with D below it), then A
// and B are told while C and D are not.
void CanvasItem::propagate_visibility_changed() {
  if (tree()) tree()->canvas_changed();
  on_visibility_changed();
  visibility_changed.emit();
  // Descendants that are shown themselves now appear or disappear with this item.
  std::vector<Node*> stack = children();
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (auto* item = dynamic_cast<CanvasItem*>(n)) {
      if (!item->_visible) continue;
      item->on_visibility_changed();
      item->visibility_changed.emit();
    }
    // Items under a canvas layer take their visibility from that layer, as is_visible_in_tree
    // does, so this item's change does not reach them.
    if (dynamic_cast<CanvasLayer*>(n)) continue;
    for (Node* c : n->children()) stack.push_back(c);
  }
}

// Climbs until an item on the way is hidden or a canvas layer is met. The nearest layer's own flag
// settles the answer, so a hidden item above that layer does not hide what is below it. Plain
// nodes on the way are passed over.
bool CanvasItem::is_visible_in_tree() const {
  if (!is_inside_tree()) return false;
  for (const Node* n = this; n; n = n->parent()) {
    if (auto* item = dynamic_cast<const CanvasItem*>(n)) {
      if (!item->_visible) return false;
    } else if (auto* layer = dynamic_cast<const CanvasLayer*>(n)) {
      return layer->visible();
    }
  }
  return true;
}

Color CanvasItem::inherited_modulate() const {
  Color c = _modulate;
  // Ancestors multiply from the left, outermost first. top_level cuts the transform chain but not
  // this one, so a top-level item is still tinted by its parents.
  for (const CanvasItem* p = parent_item(); p; p = p->parent_item()) c = p->_modulate * c;
  return c;
}

void CanvasItem::set_z_index(int z) {
  _z_index = std::clamp(z, Z_MIN, Z_MAX);
  if (tree()) tree()->canvas_changed();
}

void CanvasItem::set_z_as_relative(bool relative) {
  _z_as_relative = relative;
  if (tree()) tree()->canvas_changed();
}

// Adds the parent's effective index until an item with an absolute index or no parent item ends
// the recursion. The clamp applies at every level: a child at 200 under a parent at 4000 gives
// 4096 rather than 4200, and a grandchild at -10 then gets 4086.
int CanvasItem::effective_z_index() const {
  int z = _z_index;
  if (_z_as_relative)
    if (const CanvasItem* p = parent_item()) z += p->effective_z_index();
  return std::clamp(z, Z_MIN, Z_MAX);
}

CanvasItem* CanvasItem::parent_item() const {
  // Plain nodes in between are transparent; a canvas layer ends the chain.
  for (Node* n = parent(); n; n = n->parent()) {
    if (auto* item = dynamic_cast<CanvasItem*>(n)) return item;
    if (dynamic_cast<CanvasLayer*>(n)) return nullptr;
  }
  return nullptr;
}

Transform2D CanvasItem::global_transform() const {
  Transform2D t = local_transform();
  const CanvasItem* at = this;
  // The flag is tested before the parent is fetched, so a top-level ancestor still contributes its
  // own transform but nothing above it does.
  while (!at->_top_level) {
    const CanvasItem* p = at->parent_item();
    if (!p) break;
    t = p->local_transform() * t;
    at = p;
  }
  return t;
}

// A point passes through the item's global transform, then the camera, then the layer. Items with
// no layer use the camera whenever there is a current one; items on a layer use it only if that
// layer follows the camera.
Transform2D CanvasItem::screen_transform() const {
  const CanvasLayer* layer = canvas_layer();
  Transform2D canvas = layer ? layer->transform() : Transform2D{};
  if (!layer || layer->follow_camera()) {
    if (SceneTree* t = tree())
      if (Camera2D* cam = t->current_camera()) canvas = canvas * cam->canvas_transform(t->viewport_size());
  }
  return canvas * global_transform();
}

CanvasLayer* CanvasItem::canvas_layer() const {
  for (Node* n = parent(); n; n = n->parent())
    if (auto* layer = dynamic_cast<CanvasLayer*>(n)) return layer;
  return nullptr;
}

// ---- Node2D ----

const NodeClass& Node2D::static_class() {
  static const NodeClass cls = NodeClass::define<Node2D>("Node2D", [](NodeClass& c) {
    c.property<Node2D>("position", &Node2D::position, &Node2D::set_position);
    c.property<Node2D>("rotation", &Node2D::rotation, &Node2D::set_rotation);
    c.property<Node2D>("rotation_degrees", &Node2D::rotation_degrees, &Node2D::set_rotation_degrees);
    c.property<Node2D>("scale", &Node2D::scale, &Node2D::set_scale);
    // Each axis is a property of its own, so setting one by name leaves the other as it was.
    c.property<Node2D>(
        "position:x", [](const Node2D& n) { return n._position.x; }, [](Node2D& n, double x) { n._position.x = x; });
    c.property<Node2D>(
        "position:y", [](const Node2D& n) { return n._position.y; }, [](Node2D& n, double y) { n._position.y = y; });
  });
  return cls;
}

// Radians are the stored form: setting 90 degrees stores about 1.5708, and reading converts back.
double Node2D::rotation_degrees() const { return _rotation * 180.0 / std::numbers::pi; }
void Node2D::set_rotation_degrees(double degrees) { _rotation = degrees * std::numbers::pi / 180.0; }

void Node2D::set_global_position(const Vec2& p) {
  // The canvas point is taken back into the parent's space, because _position is relative to the
  // parent. With a parent at (100, 0) scaled by 2, the target (140, 0) is stored as (20, 0). The
  // parent's transform must be invertible, so neither axis may be scaled to zero.
  const CanvasItem* parent = top_level() ? nullptr : parent_item();
  _position = parent ? parent->global_transform().affine_inverse().xform(p) : p;
}

// ---- CanvasLayer ----

const NodeClass& CanvasLayer::static_class() {
  static const NodeClass cls = NodeClass::define<CanvasLayer>("CanvasLayer", [](NodeClass& c) {
    c.property<CanvasLayer>("layer", &CanvasLayer::layer, &CanvasLayer::set_layer);
    c.property<CanvasLayer>("offset", &CanvasLayer::offset, &CanvasLayer::set_offset);
    c.property<CanvasLayer>("rotation", &CanvasLayer::rotation, &CanvasLayer::set_rotation);
    c.property<CanvasLayer>("scale", &CanvasLayer::scale, &CanvasLayer::set_scale);
    c.property<CanvasLayer>("visible", &CanvasLayer::visible, &CanvasLayer::set_visible);
    c.property<CanvasLayer>("follow_camera", &CanvasLayer::follow_camera, &CanvasLayer::set_follow_camera);
    c.property<CanvasLayer>("window_overlay", &CanvasLayer::window_overlay, &CanvasLayer::set_window_overlay);
    c.property<CanvasLayer>("cache_when_unchanged", &CanvasLayer::cache_when_unchanged,
                            &CanvasLayer::set_cache_when_unchanged);
  });
  return cls;
}

void CanvasLayer::set_layer(int layer) {
  _layer = layer;
  if (tree()) tree()->canvas_changed();
}

void CanvasLayer::set_visible(bool visible) {
  if (_visible == visible) return;
  _visible = visible;
  // A child hidden by its own flag stays hidden whatever the layer does, so it is not told.
  for (Node* c : children())
    if (auto* item = dynamic_cast<CanvasItem*>(c); item && item->visible()) item->propagate_visibility_changed();
}

// ---- Camera2D ----

const NodeClass& Camera2D::static_class() {
  static const NodeClass cls = NodeClass::define<Camera2D>("Camera2D", [](NodeClass& c) {
    c.property<Camera2D>("zoom", &Camera2D::zoom, &Camera2D::set_zoom);
    c.property<Camera2D>("offset", &Camera2D::offset, &Camera2D::set_offset);
    c.property<Camera2D>("enabled", &Camera2D::enabled, &Camera2D::set_enabled);
  });
  return cls;
}

void Camera2D::set_enabled(bool on) {
  if (_enabled == on) return;
  _enabled = on;
  // Outside a tree only the flag changes; on_enter_tree reads it later and registers then.
  if (SceneTree* t = tree()) {
    if (on)
      t->register_camera(this);
    else
      t->unregister_camera(this);
  }
}

// Registers again even if the camera is already enabled, where set_enabled would return early.
void Camera2D::make_current() {
  _enabled = true;
  if (SceneTree* t = tree()) t->register_camera(this);
}

bool Camera2D::is_current() const { return tree() && tree()->current_camera() == this; }

// The product applies right to left: move the focus to the origin, zoom, then shift to the
// viewport centre. With focus (100, 50), zoom 2 and an 800 x 600 viewport, the point (110, 50)
// becomes (10, 0), (20, 0) and then (420, 300). The camera's own rotation and scale play no part.
Transform2D Camera2D::canvas_transform(Vec2 viewport_size) const {
  const Vec2 focus = global_position() + _offset;
  const Transform2D scale{{_zoom.x, 0}, {0, _zoom.y}, {}};
  return Transform2D::translation(viewport_size * 0.5) * scale * Transform2D::translation(-focus);
}

void Camera2D::on_enter_tree() {
  if (_enabled) tree()->register_camera(this);
}

// tree() can be used here because Node::exit_tree clears the pointer only after this callback.
void Camera2D::on_exit_tree() { tree()->unregister_camera(this); }

// ---- Sprite2D ----

const NodeClass& Sprite2D::static_class() {
  static const NodeClass cls = NodeClass::define<Sprite2D>("Sprite2D", [](NodeClass& c) {
    c.property<Sprite2D>("texture", &Sprite2D::texture, &Sprite2D::set_texture);
    c.property<Sprite2D>("hframes", &Sprite2D::hframes, &Sprite2D::set_hframes);
    c.property<Sprite2D>("vframes", &Sprite2D::vframes, &Sprite2D::set_vframes);
    c.property<Sprite2D>("frame", &Sprite2D::frame, &Sprite2D::set_frame);
    c.property<Sprite2D>("centered", &Sprite2D::centered, &Sprite2D::set_centered);
    c.property<Sprite2D>("offset", &Sprite2D::offset, &Sprite2D::set_offset);
    c.property<Sprite2D>("flip_h", &Sprite2D::flip_h, &Sprite2D::set_flip_h);
    c.property<Sprite2D>("flip_v", &Sprite2D::flip_v, &Sprite2D::set_flip_v);
    c.property<Sprite2D>("region_enabled", &Sprite2D::region_enabled, &Sprite2D::set_region_enabled);
    c.property<Sprite2D>("region_rect", &Sprite2D::region_rect, &Sprite2D::set_region_rect);
  });
  return cls;
}

void Sprite2D::set_texture(const std::string& path) {
  if (_texture == path) return;
  _texture = path;
  queue_redraw();
  texture_changed.emit();
}

void Sprite2D::set_frame(int frame) {
  // Frames count from 0, so a 4 x 2 sheet allows 0 to 7. Set hframes and vframes first: on the
  // default 1 x 1 grid every frame clamps to 0.
  frame = std::clamp(frame, 0, _hframes * _vframes - 1);
  if (frame == _frame) return;
  _frame = frame;
  queue_redraw();
  frame_changed.emit();
}

}  // namespace kelvari
