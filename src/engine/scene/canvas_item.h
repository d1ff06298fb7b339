#pragma once
// Canvas items: the nodes that are drawn. The base holds what every drawn
// thing shares and the renderer reads: visibility (inherited: a hidden parent
// hides its children), modulate (inherited) and self-modulate (own only), a z
// index (absolute or relative to the parent), a material, and a local
// transform that subclasses define (`Node2D` by position, rotation and scale;
// interface controls by their own layout).
//
// Transforms chain through canvas-item parents. A parent that is not a canvas
// item, a canvas layer, or `top_level` starts a new chain at the canvas origin.

#include <memory>
#include <string>

#include "engine/core/color.h"
#include "engine/core/math2d.h"
#include "engine/core/signal.h"
#include "engine/scene/node.h"

namespace kelvari {

class CanvasLayer;

// A drawing material: a shader chosen by name and its parameters by name. The
// renderer maps the name to a program; logic only sets parameters.
// How an item's colours combine with what is already drawn: MIX covers by alpha,
// ADD brightens (glows, sparks, flashes) and never darkens.
enum class BlendMode { MIX, ADD };

struct Material {
  std::string shader;  // empty: the plain canvas shader
  Dict params = Dict::object();
  BlendMode blend_mode = BlendMode::MIX;

  void set_param(const std::string& name, Variant value) { params[name] = std::move(value); }
  const Variant& param(const std::string& name) const;  // null when unset
};

class CanvasItem : public Node {
  KELVARI_NODE(CanvasItem, Node)

 public:
  static constexpr int Z_MIN = -4096;
  static constexpr int Z_MAX = 4096;

  CanvasItem();
  ~CanvasItem() override;

  // ---- Visibility ----
  bool visible() const { return _visible; }
  void set_visible(bool visible);
  void show() { set_visible(true); }
  void hide() { set_visible(false); }
  // Visible itself and through every canvas-item ancestor and canvas layer, and in a tree.
  bool is_visible_in_tree() const;

  // ---- Colour ----
  const Color& modulate() const { return _modulate; }
  void set_modulate(const Color& c) { _modulate = c; }
  const Color& self_modulate() const { return _self_modulate; }
  void set_self_modulate(const Color& c) { _self_modulate = c; }
  // Product of the modulates of this item and its canvas-item ancestors (not self-modulate).
  Color inherited_modulate() const;
  // What this item's own drawing is tinted with: inherited modulate x self-modulate.
  Color final_modulate() const { return inherited_modulate() * _self_modulate; }

  // ---- Draw order ----
  int z_index() const { return _z_index; }
  void set_z_index(int z);
  bool z_as_relative() const { return _z_as_relative; }
  void set_z_as_relative(bool relative);
  // The z index the renderer sorts by (relative indices summed up the chain).
  int effective_z_index() const;

  // ---- Transform ----
  // The item's own transform relative to its parent item.
  virtual Transform2D local_transform() const { return {}; }
  // Relative to the canvas (the layer) this item draws on.
  Transform2D global_transform() const;
  // As drawn on screen: the canvas layer's transform and, on the world layer,
  // the current camera applied.
  Transform2D screen_transform() const;
  bool top_level() const { return _top_level; }
  void set_top_level(bool on) { _top_level = on; }
  // The canvas-item parent the transform chains to (null when the chain starts here).
  CanvasItem* parent_item() const;
  // The nearest canvas layer above this item (null: the default world layer).
  CanvasLayer* canvas_layer() const;

  // ---- Material ----
  const std::shared_ptr<Material>& material() const { return _material; }
  void set_material(std::shared_ptr<Material> m) { _material = std::move(m); }
  bool use_parent_material() const { return _use_parent_material; }
  void set_use_parent_material(bool on) { _use_parent_material = on; }

  // ---- Renderer hooks ----
  // Marks the item's drawing stale; the renderer clears the mark when it redraws.
  void queue_redraw() { _redraw_queued = true; }
  bool redraw_queued() const { return _redraw_queued; }
  void clear_redraw() { _redraw_queued = false; }
  // Opaque per-item state the renderer may cache (GPU buffers, command lists).
  std::shared_ptr<void>& renderer_state() { return _renderer_state; }

  // Emitted on this item and on every item below it whose visibility in the
  // tree changed with it.
  Signal<> visibility_changed;

 protected:
  virtual void on_visibility_changed() {}

 private:
  friend class CanvasLayer;
  void propagate_visibility_changed();

  Color _modulate{1, 1, 1, 1};
  Color _self_modulate{1, 1, 1, 1};
  std::shared_ptr<Material> _material;
  std::shared_ptr<void> _renderer_state;
  int _z_index = 0;
  bool _visible = true;
  bool _z_as_relative = true;
  bool _top_level = false;
  bool _use_parent_material = false;
  bool _redraw_queued = true;
};

// A canvas item placed by position, rotation (radians) and scale.
class Node2D : public CanvasItem {
  KELVARI_NODE(Node2D, CanvasItem)

 public:
  const Vec2& position() const { return _position; }
  void set_position(const Vec2& p) { _position = p; }
  double rotation() const { return _rotation; }
  void set_rotation(double radians) { _rotation = radians; }
  double rotation_degrees() const;
  void set_rotation_degrees(double degrees);
  const Vec2& scale() const { return _scale; }
  void set_scale(const Vec2& s) { _scale = s; }

  Transform2D local_transform() const override { return Transform2D::make(_position, _rotation, _scale); }
  Vec2 global_position() const { return global_transform().origin; }
  void set_global_position(const Vec2& p);
  double global_rotation() const { return global_transform().get_rotation(); }
  Vec2 global_scale() const { return global_transform().get_scale(); }
  // Converts between this node's local space and the canvas.
  Vec2 to_local(const Vec2& canvas_point) const { return global_transform().affine_inverse().xform(canvas_point); }
  Vec2 to_global(const Vec2& local_point) const { return global_transform().xform(local_point); }

 private:
  Vec2 _position;
  Vec2 _scale{1, 1};
  double _rotation = 0.0;
};

// A separate drawing layer: items below it draw on it, in layer order (higher
// on top), with the layer's own offset, rotation and scale. Layer 0 without a
// CanvasLayer node is the world, the only layer the camera moves.
class CanvasLayer : public Node {
  KELVARI_NODE(CanvasLayer, Node)

 public:
  int layer() const { return _layer; }
  void set_layer(int layer);
  const Vec2& offset() const { return _offset; }
  void set_offset(const Vec2& o) { _offset = o; }
  double rotation() const { return _rotation; }
  void set_rotation(double radians) { _rotation = radians; }
  const Vec2& scale() const { return _scale; }
  void set_scale(const Vec2& s) { _scale = s; }
  bool visible() const { return _visible; }
  void set_visible(bool visible);
  // Whether the world camera moves this layer too (off by default: HUD layers stay put).
  bool follow_camera() const { return _follow_camera; }
  void set_follow_camera(bool on) { _follow_camera = on; }
  // Drawn at the window's own resolution after the canvas is scaled into it,
  // above everything on the canvas: what must keep its pixel size on screen
  // whatever the stretch (the drawn pointer). Its items are placed in canvas
  // coordinates like any other; a capture of the canvas leaves them out.
  bool window_overlay() const { return _window_overlay; }
  void set_window_overlay(bool on) { _window_overlay = on; }
  // A layer that seldom changes (a painted background) may be kept drawn in a render
  // target and copied in while it draws exactly what it drew last frame. It only pays
  // when the layer is the lowest one drawn: nothing lies under it then, so the copy
  // gives the very pixels of drawing it.
  bool cache_when_unchanged() const { return _cache_when_unchanged; }
  void set_cache_when_unchanged(bool on) { _cache_when_unchanged = on; }

  Transform2D transform() const { return Transform2D::make(_offset, _rotation, _scale); }

 private:
  Vec2 _offset;
  Vec2 _scale{1, 1};
  double _rotation = 0.0;
  int _layer = 1;
  bool _visible = true;
  bool _follow_camera = false;
  bool _window_overlay = false;
  bool _cache_when_unchanged = false;
};

// The world camera: the canvas is drawn so that the camera's position (plus
// offset) sits at the centre of the viewport, scaled by zoom. The enabled
// camera that entered the tree last is the current one.
class Camera2D : public Node2D {
  KELVARI_NODE(Camera2D, Node2D)

 public:
  const Vec2& zoom() const { return _zoom; }
  void set_zoom(const Vec2& z) { _zoom = z; }
  const Vec2& offset() const { return _offset; }
  void set_offset(const Vec2& o) { _offset = o; }
  bool enabled() const { return _enabled; }
  void set_enabled(bool on);
  void make_current();
  bool is_current() const;

  // Canvas to viewport, for a viewport of the given size.
  Transform2D canvas_transform(Vec2 viewport_size) const;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  Vec2 _zoom{1, 1};
  Vec2 _offset;
  bool _enabled = true;
};

// A textured sprite: the texture by resource path (the renderer resolves it),
// split into hframes x vframes cells of which `frame` is shown, or a region
// of it.
class Sprite2D : public Node2D {
  KELVARI_NODE(Sprite2D, Node2D)

 public:
  const std::string& texture() const { return _texture; }
  void set_texture(const std::string& path);
  int hframes() const { return _hframes; }
  void set_hframes(int n) { _hframes = n < 1 ? 1 : n; }
  int vframes() const { return _vframes; }
  void set_vframes(int n) { _vframes = n < 1 ? 1 : n; }
  int frame() const { return _frame; }
  // Clamped to the cell count.
  void set_frame(int frame);
  bool centered() const { return _centered; }
  void set_centered(bool on) { _centered = on; }
  const Vec2& offset() const { return _offset; }
  void set_offset(const Vec2& o) { _offset = o; }
  bool flip_h() const { return _flip_h; }
  void set_flip_h(bool on) { _flip_h = on; }
  bool flip_v() const { return _flip_v; }
  void set_flip_v(bool on) { _flip_v = on; }
  bool region_enabled() const { return _region_enabled; }
  void set_region_enabled(bool on) { _region_enabled = on; }
  const Rect2& region_rect() const { return _region_rect; }
  void set_region_rect(const Rect2& r) { _region_rect = r; }

  Signal<> texture_changed;
  Signal<> frame_changed;

 private:
  std::string _texture;
  Rect2 _region_rect;
  Vec2 _offset;
  int _hframes = 1;
  int _vframes = 1;
  int _frame = 0;
  bool _centered = true;
  bool _flip_h = false;
  bool _flip_v = false;
  bool _region_enabled = false;
};

}  // namespace kelvari
