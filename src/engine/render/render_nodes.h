#pragma once
// Node types that draw through the renderer: a nine-patch panel, a particle emitter,
// a rich-text label placed in 2D, and an item that the program draws into itself
// every frame (effects renderers, custom bars); the line is in line_2d.h. Scene
// files name them once register_render_node_classes() has run.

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
  const std::string& texture() const { return _texture; }
  void set_texture(const std::string& path) { _texture = path; }
  const Vec2& size() const { return _size; }
  void set_size(const Vec2& s) { _size = s; }
  // Margins as (left, top, right, bottom) in texture pixels.
  const Rect2& margins() const { return _margins; }
  void set_margins(const Rect2& m) { _margins = m; }
  bool draw_center() const { return _draw_center; }
  void set_draw_center(bool on) { _draw_center = on; }
  bool region_enabled() const { return _region_enabled; }
  void set_region_enabled(bool on) { _region_enabled = on; }
  const Rect2& region_rect() const { return _region_rect; }
  void set_region_rect(const Rect2& r) { _region_rect = r; }

  void draw(Canvas& canvas) override;

 private:
  std::string _texture;
  Vec2 _size{32, 32};
  Rect2 _margins;
  Rect2 _region_rect;
  bool _draw_center = true;
  bool _region_enabled = false;
};

// CPU particles. With `local_coords` off, particles stay where they were born when the
// emitter moves. `finished` is emitted once a one-shot burst has died out.
class Particles2D : public Node2D, public CanvasDrawable {
  KELVARI_NODE(Particles2D, Node2D)

 public:
  static constexpr uint32_t DEFAULT_SEED = 1;

  ParticleSettings& settings() { return _system.settings(); }
  const ParticleSettings& settings() const { return _system.settings(); }
  ParticleSystem& system() { return _system; }
  // The colour ramp as scene files write it: [{"offset": 0, "color": "#ffcc00"}, ...].
  Dict color_ramp() const;
  void set_color_ramp(const Dict& stops);
  // The scale curve as [[t, value], ...].
  Dict scale_curve() const;
  void set_scale_curve(const Dict& points);
  const std::string& texture() const { return _texture; }
  void set_texture(const std::string& path) { _texture = path; }
  bool emitting() const { return _system.emitting(); }
  void set_emitting(bool on);
  void restart();

  // Property accessors for scene files.
  int amount() const { return _system.settings().amount; }
  void set_amount(int n) { _system.settings().amount = n < 0 ? 0 : n; }
  double lifetime() const { return _system.settings().lifetime; }
  void set_lifetime(double s) { _system.settings().lifetime = s; }
  bool one_shot() const { return _system.settings().one_shot; }
  void set_one_shot(bool on) { _system.settings().one_shot = on; }
  // Every emitter starts from the same seed unless told otherwise; give sibling effects
  // different seeds so they do not move in step.
  int seed() const { return static_cast<int>(_system.seed()); }
  void set_seed(int seed) { _system.set_seed(static_cast<uint32_t>(seed)); }

  Signal<> finished;

  void draw(Canvas& canvas) override;

 protected:
  void on_enter_tree() override;
  void internal_process(double delta) override;
  bool has_internal_process() const override { return true; }

 private:
  ParticleSystem _system{DEFAULT_SEED};
  std::string _texture;
  bool _autostart = true;
  bool _was_finished = false;
};

// Rich text in 2D: markup, font and size, a wrap width, a typewriter count and an outline.
class RichText2D : public Node2D, public CanvasDrawable {
  KELVARI_NODE(RichText2D, Node2D)

 public:
  const std::string& text() const { return _text; }
  void set_text(const std::string& markup);
  const std::string& font() const { return _font; }
  void set_font(const std::string& path);
  int font_size() const { return _font_size; }
  void set_font_size(int size);
  double width() const { return _width; }
  void set_width(double w);
  int visible_characters() const { return _visible; }
  void set_visible_characters(int n) { _visible = n; }
  int outline_size() const { return _outline; }
  void set_outline_size(int px) { _outline = px < 0 ? 0 : px; }
  const Color& outline_color() const { return _outline_color; }
  void set_outline_color(const Color& c) { _outline_color = c; }
  const Color& default_color() const { return _default_color; }
  void set_default_color(const Color& c);

  const RichTextLayout& layout();
  int total_characters() { return layout().total_characters(); }

  void draw(Canvas& canvas) override;

 protected:
  void internal_process(double delta) override { _clock += delta; }
  bool has_internal_process() const override { return true; }

 private:
  std::string _text;
  std::string _font;
  std::shared_ptr<Font> _font_ref;  // keeps the layout's font alive
  RichTextLayout _layout;
  Color _outline_color{0.054902, 0.054902, 0.054902, 1};
  Color _default_color{0.86, 0.86, 0.9, 1.0};
  double _width = 0;
  double _clock = 0;
  int _font_size = 16;
  int _visible = -1;
  int _outline = 0;
  bool _dirty = true;
};

// An item the program draws into: the callback runs every frame with the canvas set to
// the item's transform, tint and material.
class Drawing2D : public Node2D, public CanvasDrawable {
  KELVARI_NODE(Drawing2D, Node2D)

 public:
  void set_draw_callback(std::function<void(Canvas&)> fn) { _callback = std::move(fn); }
  void draw(Canvas& canvas) override {
    if (_callback) _callback(canvas);
  }

 private:
  std::function<void(Canvas&)> _callback;
};

}  // namespace kelvari
