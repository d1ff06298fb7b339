#pragma once
// Node types that draw through the renderer: a nine-patch panel, a particle emitter,
// a rich-text label placed in 2D, and an item that the program draws into itself
// every frame (effects renderers, custom bars). Scene files name them once
// register_render_node_classes() has run.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/render/particles.h"
#include "engine/render/rich_text_layout.h"
#include "engine/render/scene_renderer.h"

namespace kelvari {

void register_render_node_classes();

// A texture drawn as a nine-patch over `size`, from its top-left corner.
class NinePatchSprite : public Node2D, public CanvasDrawable {
  KELVARI_NODE(NinePatchSprite, Node2D)

 public:
  const std::string& texture() const { return texture_; }
  void set_texture(const std::string& path) { texture_ = path; }
  const Vec2& size() const { return size_; }
  void set_size(const Vec2& s) { size_ = s; }
  // Margins as (left, top, right, bottom) in texture pixels.
  const Rect2& margins() const { return margins_; }
  void set_margins(const Rect2& m) { margins_ = m; }
  bool draw_center() const { return draw_center_; }
  void set_draw_center(bool on) { draw_center_ = on; }
  bool region_enabled() const { return region_enabled_; }
  void set_region_enabled(bool on) { region_enabled_ = on; }
  const Rect2& region_rect() const { return region_rect_; }
  void set_region_rect(const Rect2& r) { region_rect_ = r; }

  void draw(Canvas& canvas) override;

 private:
  std::string texture_;
  Vec2 size_{32, 32};
  Rect2 margins_;
  Rect2 region_rect_;
  bool draw_center_ = true;
  bool region_enabled_ = false;
};

// CPU particles. With `local_coords` off, particles stay where they were born when the
// emitter moves. `finished` is emitted once a one-shot burst has died out.
class Particles2D : public Node2D, public CanvasDrawable {
  KELVARI_NODE(Particles2D, Node2D)

 public:
  ParticleSettings& settings() { return system_.settings(); }
  const ParticleSettings& settings() const { return system_.settings(); }
  ParticleSystem& system() { return system_; }
  // The colour ramp as scene files write it: [{"offset": 0, "color": "#ffcc00"}, ...].
  Dict color_ramp() const;
  void set_color_ramp(const Dict& stops);
  // The scale curve as [[t, value], ...].
  Dict scale_curve() const;
  void set_scale_curve(const Dict& points);
  const std::string& texture() const { return texture_; }
  void set_texture(const std::string& path) { texture_ = path; }
  bool emitting() const { return system_.emitting(); }
  void set_emitting(bool on);
  void restart();

  // Property accessors for scene files.
  int amount() const { return system_.settings().amount; }
  void set_amount(int n) { system_.settings().amount = n < 0 ? 0 : n; }
  double lifetime() const { return system_.settings().lifetime; }
  void set_lifetime(double s) { system_.settings().lifetime = s; }
  bool one_shot() const { return system_.settings().one_shot; }
  void set_one_shot(bool on) { system_.settings().one_shot = on; }

  Signal<> finished;

  void draw(Canvas& canvas) override;

 protected:
  void on_enter_tree() override;
  void internal_process(double delta) override;
  bool has_internal_process() const override { return true; }

 private:
  ParticleSystem system_{unseeded_rng().next_u32()};
  std::string texture_;
  bool autostart_ = true;
  bool was_finished_ = false;
};

// Rich text in 2D: markup, font and size, a wrap width, a typewriter count and an outline.
class RichText2D : public Node2D, public CanvasDrawable {
  KELVARI_NODE(RichText2D, Node2D)

 public:
  const std::string& text() const { return text_; }
  void set_text(const std::string& markup);
  const std::string& font() const { return font_; }
  void set_font(const std::string& path);
  int font_size() const { return font_size_; }
  void set_font_size(int size);
  double width() const { return width_; }
  void set_width(double w);
  int visible_characters() const { return visible_; }
  void set_visible_characters(int n) { visible_ = n; }
  int outline_size() const { return outline_; }
  void set_outline_size(int px) { outline_ = px < 0 ? 0 : px; }
  const Color& outline_color() const { return outline_color_; }
  void set_outline_color(const Color& c) { outline_color_ = c; }
  const Color& default_color() const { return default_color_; }
  void set_default_color(const Color& c);

  const RichTextLayout& layout();
  int total_characters() { return layout().total_characters(); }

  void draw(Canvas& canvas) override;

 protected:
  void internal_process(double delta) override { clock_ += delta; }
  bool has_internal_process() const override { return true; }

 private:
  std::string text_;
  std::string font_;
  std::shared_ptr<Font> font_ref_;  // keeps the layout's font alive
  RichTextLayout layout_;
  Color outline_color_{0.054902, 0.054902, 0.054902, 1};
  Color default_color_{0.86, 0.86, 0.9, 1.0};
  double width_ = 0;
  double clock_ = 0;
  int font_size_ = 16;
  int visible_ = -1;
  int outline_ = 0;
  bool dirty_ = true;
};

// An item the program draws into: the callback runs every frame with the canvas set to
// the item's transform, tint and material.
class Drawing2D : public Node2D, public CanvasDrawable {
  KELVARI_NODE(Drawing2D, Node2D)

 public:
  void set_draw_callback(std::function<void(Canvas&)> fn) { callback_ = std::move(fn); }
  void draw(Canvas& canvas) override {
    if (callback_) callback_(canvas);
  }

 private:
  std::function<void(Canvas&)> callback_;
};

}  // namespace kelvari
