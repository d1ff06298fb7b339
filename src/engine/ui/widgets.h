#pragma once
// Small drawn controls: a panel (its style box), a coloured rectangle,
// pictures (stretched, tiled or kept at their size; nine-patch frames) and a
// progress bar.

#include <string>

#include "engine/ui/control.h"

namespace kelvari {

class Panel : public Control {
  KELVARI_NODE(Panel, Control)

 public:
  void draw_control(Canvas& canvas) override;
};

class ColorRect : public Control {
  KELVARI_NODE(ColorRect, Control)

 public:
  const Color& color() const { return _color; }
  void set_color(const Color& c) {
    _color = c;
    queue_redraw();
  }
  void draw_control(Canvas& canvas) override;

 private:
  Color _color{1, 1, 1, 1};
};

// A picture (scene files and themes call it "TextureRect").
class ImageRect : public Control {
  KELVARI_NODE(ImageRect, Control)

 public:
  enum class Stretch { SCALE, TILE, KEEP, KEEP_CENTERED, KEEP_ASPECT, KEEP_ASPECT_CENTERED, KEEP_ASPECT_COVERED };

  ImageRect() { set_mouse_filter(MouseFilter::PASS); }
  explicit ImageRect(std::string name) : ImageRect() { set_name(std::move(name)); }
  const std::string& texture() const { return _texture; }
  void set_texture(std::string path);
  // Without it the control is at least as large as its picture.
  bool expand() const { return _expand; }
  void set_expand(bool on);
  Stretch stretch_mode() const { return _stretch; }
  void set_stretch_mode(Stretch s) {
    _stretch = s;
    queue_redraw();
  }
  bool flip_h() const { return _flip_h; }
  void set_flip_h(bool on) {
    _flip_h = on;
    queue_redraw();
  }
  bool flip_v() const { return _flip_v; }
  void set_flip_v(bool on) {
    _flip_v = on;
    queue_redraw();
  }
  Vec2 texture_size() const;

  Vec2 get_minimum_size() const override;
  void draw_control(Canvas& canvas) override;

 private:
  std::string _texture;
  Stretch _stretch = Stretch::SCALE;
  bool _expand = false;
  bool _flip_h = false;
  bool _flip_v = false;
};

// A picture whose margins keep their size while the middle stretches.
class NinePatchRect : public Control {
  KELVARI_NODE(NinePatchRect, Control)

 public:
  NinePatchRect() { set_mouse_filter(MouseFilter::IGNORE); }
  explicit NinePatchRect(std::string name) : NinePatchRect() { set_name(std::move(name)); }
  const std::string& texture() const { return _texture; }
  void set_texture(std::string path) {
    _texture = std::move(path);
    queue_redraw();
  }
  double patch_margin(Side side) const { return _margins[side]; }
  void set_patch_margin(Side side, double v);
  bool draw_center() const { return _draw_center; }
  void set_draw_center(bool on) {
    _draw_center = on;
    queue_redraw();
  }
  // A part of the picture (all of it when empty).
  const Rect2& region_rect() const { return _region; }
  void set_region_rect(const Rect2& r) {
    _region = r;
    queue_redraw();
  }

  Vec2 get_minimum_size() const override;
  void draw_control(Canvas& canvas) override;

 private:
  std::string _texture;
  std::array<double, 4> _margins{0, 0, 0, 0};
  Rect2 _region;
  bool _draw_center = true;
};

class Range : public Control {
  KELVARI_NODE(Range, Control)

 public:
  double min_value() const { return _min; }
  void set_min(double v);
  double max_value() const { return _max; }
  void set_max(double v);
  // 0 lets the value take any real.
  double step() const { return _step; }
  void set_step(double v);
  double value() const { return _value; }
  // Snapped to the step and clamped between min and max.
  void set_value(double v);
  void set_value_no_signal(double v);
  // The visible part of the range (scroll bars): the value stops at max - page.
  double page() const { return _page; }
  void set_page(double v);
  // 0..1 between min and max.
  double ratio() const;
  void set_ratio(double r) { set_value(_min + r * (_max - _min)); }

  Signal<double> value_changed;

 protected:
  virtual void on_value_changed() {}

 private:
  double snapped(double v) const;
  double _min = 0, _max = 100, _step = 1, _value = 0, _page = 0;
};

class ProgressBar : public Range {
  KELVARI_NODE(ProgressBar, Range)

 public:
  enum class Fill { BEGIN_TO_END, END_TO_BEGIN, TOP_TO_BOTTOM, BOTTOM_TO_TOP };

  ProgressBar() { set_mouse_filter(MouseFilter::IGNORE); }
  explicit ProgressBar(std::string name) : ProgressBar() { set_name(std::move(name)); }
  Fill fill_mode() const { return _fill; }
  void set_fill_mode(Fill f) {
    _fill = f;
    queue_redraw();
  }
  bool show_percentage() const { return _show_percentage; }
  void set_show_percentage(bool on) {
    _show_percentage = on;
    update_minimum_size();
  }
  // The rectangle the fill takes at the current value.
  Rect2 fill_rect() const;

  Vec2 get_minimum_size() const override;
  void draw_control(Canvas& canvas) override;

 protected:
  void on_value_changed() override { queue_redraw(); }

 private:
  Fill _fill = Fill::BEGIN_TO_END;
  bool _show_percentage = false;
};

}  // namespace kelvari
