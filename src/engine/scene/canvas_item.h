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
struct Material {
  std::string shader;
  Dict params = Dict::object();

  void set_param(const std::string& name, Variant value) { params[name] = std::move(value); }
  const Variant& param(const std::string& name) const;  // null when unset
};

class CanvasItem : public Node {
  KELVARI_NODE(CanvasItem, Node)

 public:
  static constexpr int kZMin = -4096;
  static constexpr int kZMax = 4096;

  CanvasItem();
  ~CanvasItem() override;

  // ---- Visibility ----
  bool visible() const { return visible_; }
  void set_visible(bool visible);
  void show() { set_visible(true); }
  void hide() { set_visible(false); }
  // Visible itself and through every canvas-item ancestor and canvas layer, and in a tree.
  bool is_visible_in_tree() const;

  // ---- Colour ----
  const Color& modulate() const { return modulate_; }
  void set_modulate(const Color& c) { modulate_ = c; }
  const Color& self_modulate() const { return self_modulate_; }
  void set_self_modulate(const Color& c) { self_modulate_ = c; }
  // Product of the modulates of this item and its canvas-item ancestors (not self-modulate).
  Color inherited_modulate() const;
  // What this item's own drawing is tinted with: inherited modulate x self-modulate.
  Color final_modulate() const { return inherited_modulate() * self_modulate_; }

  // ---- Draw order ----
  int z_index() const { return z_index_; }
  void set_z_index(int z);
  bool z_as_relative() const { return z_as_relative_; }
  void set_z_as_relative(bool relative) { z_as_relative_ = relative; }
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
  bool top_level() const { return top_level_; }
  void set_top_level(bool on) { top_level_ = on; }
  // The canvas-item parent the transform chains to (null when the chain starts here).
  CanvasItem* parent_item() const;
  // The nearest canvas layer above this item (null: the default world layer).
  CanvasLayer* canvas_layer() const;

  // ---- Material ----
  const std::shared_ptr<Material>& material() const { return material_; }
  void set_material(std::shared_ptr<Material> m) { material_ = std::move(m); }
  bool use_parent_material() const { return use_parent_material_; }
  void set_use_parent_material(bool on) { use_parent_material_ = on; }

  // ---- Renderer hooks ----
  // Marks the item's drawing stale; the renderer clears the mark when it redraws.
  void queue_redraw() { redraw_queued_ = true; }
  bool redraw_queued() const { return redraw_queued_; }
  void clear_redraw() { redraw_queued_ = false; }
  // Opaque per-item state the renderer may cache (GPU buffers, command lists).
  std::shared_ptr<void>& renderer_state() { return renderer_state_; }

  // Emitted on this item and on every item below it whose visibility in the
  // tree changed with it.
  Signal<> visibility_changed;

 protected:
  virtual void on_visibility_changed() {}

 private:
  friend class CanvasLayer;
  void propagate_visibility_changed();

  Color modulate_{1, 1, 1, 1};
  Color self_modulate_{1, 1, 1, 1};
  std::shared_ptr<Material> material_;
  std::shared_ptr<void> renderer_state_;
  int z_index_ = 0;
  bool visible_ = true;
  bool z_as_relative_ = true;
  bool top_level_ = false;
  bool use_parent_material_ = false;
  bool redraw_queued_ = true;
};

// A canvas item placed by position, rotation (radians) and scale.
class Node2D : public CanvasItem {
  KELVARI_NODE(Node2D, CanvasItem)

 public:
  const Vec2& position() const { return position_; }
  void set_position(const Vec2& p) { position_ = p; }
  double rotation() const { return rotation_; }
  void set_rotation(double radians) { rotation_ = radians; }
  double rotation_degrees() const;
  void set_rotation_degrees(double degrees);
  const Vec2& scale() const { return scale_; }
  void set_scale(const Vec2& s) { scale_ = s; }

  Transform2D local_transform() const override { return Transform2D::make(position_, rotation_, scale_); }
  Vec2 global_position() const { return global_transform().origin; }
  void set_global_position(const Vec2& p);
  double global_rotation() const { return global_transform().get_rotation(); }
  Vec2 global_scale() const { return global_transform().get_scale(); }
  // Converts between this node's local space and the canvas.
  Vec2 to_local(const Vec2& canvas_point) const { return global_transform().affine_inverse().xform(canvas_point); }
  Vec2 to_global(const Vec2& local_point) const { return global_transform().xform(local_point); }

 private:
  Vec2 position_;
  Vec2 scale_{1, 1};
  double rotation_ = 0.0;
};

// A separate drawing layer: items below it draw on it, in layer order (higher
// on top), with the layer's own offset, rotation and scale. Layer 0 without a
// CanvasLayer node is the world, the only layer the camera moves.
class CanvasLayer : public Node {
  KELVARI_NODE(CanvasLayer, Node)

 public:
  int layer() const { return layer_; }
  void set_layer(int layer) { layer_ = layer; }
  const Vec2& offset() const { return offset_; }
  void set_offset(const Vec2& o) { offset_ = o; }
  double rotation() const { return rotation_; }
  void set_rotation(double radians) { rotation_ = radians; }
  const Vec2& scale() const { return scale_; }
  void set_scale(const Vec2& s) { scale_ = s; }
  bool visible() const { return visible_; }
  void set_visible(bool visible);
  // Whether the world camera moves this layer too (off by default: HUD layers stay put).
  bool follow_camera() const { return follow_camera_; }
  void set_follow_camera(bool on) { follow_camera_ = on; }

  Transform2D transform() const { return Transform2D::make(offset_, rotation_, scale_); }

 private:
  Vec2 offset_;
  Vec2 scale_{1, 1};
  double rotation_ = 0.0;
  int layer_ = 1;
  bool visible_ = true;
  bool follow_camera_ = false;
};

// The world camera: the canvas is drawn so that the camera's position (plus
// offset) sits at the centre of the viewport, scaled by zoom. The enabled
// camera that entered the tree last is the current one.
class Camera2D : public Node2D {
  KELVARI_NODE(Camera2D, Node2D)

 public:
  const Vec2& zoom() const { return zoom_; }
  void set_zoom(const Vec2& z) { zoom_ = z; }
  const Vec2& offset() const { return offset_; }
  void set_offset(const Vec2& o) { offset_ = o; }
  bool enabled() const { return enabled_; }
  void set_enabled(bool on);
  void make_current();
  bool is_current() const;

  // Canvas to viewport, for a viewport of the given size.
  Transform2D canvas_transform(Vec2 viewport_size) const;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  Vec2 zoom_{1, 1};
  Vec2 offset_;
  bool enabled_ = true;
};

// A textured sprite: the texture by resource path (the renderer resolves it),
// split into hframes x vframes cells of which `frame` is shown, or a region
// of it.
class Sprite2D : public Node2D {
  KELVARI_NODE(Sprite2D, Node2D)

 public:
  const std::string& texture() const { return texture_; }
  void set_texture(const std::string& path);
  int hframes() const { return hframes_; }
  void set_hframes(int n) { hframes_ = n < 1 ? 1 : n; }
  int vframes() const { return vframes_; }
  void set_vframes(int n) { vframes_ = n < 1 ? 1 : n; }
  int frame() const { return frame_; }
  // Clamped to the cell count.
  void set_frame(int frame);
  bool centered() const { return centered_; }
  void set_centered(bool on) { centered_ = on; }
  const Vec2& offset() const { return offset_; }
  void set_offset(const Vec2& o) { offset_ = o; }
  bool flip_h() const { return flip_h_; }
  void set_flip_h(bool on) { flip_h_ = on; }
  bool flip_v() const { return flip_v_; }
  void set_flip_v(bool on) { flip_v_ = on; }
  bool region_enabled() const { return region_enabled_; }
  void set_region_enabled(bool on) { region_enabled_ = on; }
  const Rect2& region_rect() const { return region_rect_; }
  void set_region_rect(const Rect2& r) { region_rect_ = r; }

  Signal<> texture_changed;
  Signal<> frame_changed;

 private:
  std::string texture_;
  Rect2 region_rect_;
  Vec2 offset_;
  int hframes_ = 1;
  int vframes_ = 1;
  int frame_ = 0;
  bool centered_ = true;
  bool flip_h_ = false;
  bool flip_v_ = false;
  bool region_enabled_ = false;
};

}  // namespace kelvari
