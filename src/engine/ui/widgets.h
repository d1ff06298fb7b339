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
  const Color& color() const { return color_; }
  void set_color(const Color& c) {
    color_ = c;
    queue_redraw();
  }
  void draw_control(Canvas& canvas) override;

 private:
  Color color_{1, 1, 1, 1};
};

// A picture (scene files and themes call it "TextureRect").
class ImageRect : public Control {
  KELVARI_NODE(ImageRect, Control)

 public:
  enum class Stretch { Scale, Tile, Keep, KeepCentered, KeepAspect, KeepAspectCentered, KeepAspectCovered };

  ImageRect() { set_mouse_filter(MouseFilter::Pass); }
  explicit ImageRect(std::string name) : ImageRect() { set_name(std::move(name)); }
  const std::string& texture() const { return texture_; }
  void set_texture(std::string path);
  // Without it the control is at least as large as its picture.
  bool expand() const { return expand_; }
  void set_expand(bool on);
  Stretch stretch_mode() const { return stretch_; }
  void set_stretch_mode(Stretch s) {
    stretch_ = s;
    queue_redraw();
  }
  bool flip_h() const { return flip_h_; }
  void set_flip_h(bool on) {
    flip_h_ = on;
    queue_redraw();
  }
  bool flip_v() const { return flip_v_; }
  void set_flip_v(bool on) {
    flip_v_ = on;
    queue_redraw();
  }
  Vec2 texture_size() const;

  Vec2 get_minimum_size() const override;
  void draw_control(Canvas& canvas) override;

 private:
  std::string texture_;
  Stretch stretch_ = Stretch::Scale;
  bool expand_ = false;
  bool flip_h_ = false;
  bool flip_v_ = false;
};

// A picture whose margins keep their size while the middle stretches.
class NinePatchRect : public Control {
  KELVARI_NODE(NinePatchRect, Control)

 public:
  NinePatchRect() { set_mouse_filter(MouseFilter::Ignore); }
  explicit NinePatchRect(std::string name) : NinePatchRect() { set_name(std::move(name)); }
  const std::string& texture() const { return texture_; }
  void set_texture(std::string path) {
    texture_ = std::move(path);
    queue_redraw();
  }
  double patch_margin(Side side) const { return margins_[side]; }
  void set_patch_margin(Side side, double v);
  bool draw_center() const { return draw_center_; }
  void set_draw_center(bool on) {
    draw_center_ = on;
    queue_redraw();
  }
  // A part of the picture (all of it when empty).
  const Rect2& region_rect() const { return region_; }
  void set_region_rect(const Rect2& r) {
    region_ = r;
    queue_redraw();
  }

  Vec2 get_minimum_size() const override;
  void draw_control(Canvas& canvas) override;

 private:
  std::string texture_;
  std::array<double, 4> margins_{0, 0, 0, 0};
  Rect2 region_;
  bool draw_center_ = true;
};

class Range : public Control {
  KELVARI_NODE(Range, Control)

 public:
  double min_value() const { return min_; }
  void set_min(double v);
  double max_value() const { return max_; }
  void set_max(double v);
  // 0 lets the value take any real.
  double step() const { return step_; }
  void set_step(double v);
  double value() const { return value_; }
  // Snapped to the step and clamped between min and max.
  void set_value(double v);
  void set_value_no_signal(double v);
  // The visible part of the range (scroll bars): the value stops at max - page.
  double page() const { return page_; }
  void set_page(double v);
  // 0..1 between min and max.
  double ratio() const;
  void set_ratio(double r) { set_value(min_ + r * (max_ - min_)); }

  Signal<double> value_changed;

 protected:
  virtual void on_value_changed() {}

 private:
  double snapped(double v) const;
  double min_ = 0, max_ = 100, step_ = 1, value_ = 0, page_ = 0;
};

class ProgressBar : public Range {
  KELVARI_NODE(ProgressBar, Range)

 public:
  enum class Fill { BeginToEnd, EndToBegin, TopToBottom, BottomToTop };

  ProgressBar() { set_mouse_filter(MouseFilter::Ignore); }
  explicit ProgressBar(std::string name) : ProgressBar() { set_name(std::move(name)); }
  Fill fill_mode() const { return fill_; }
  void set_fill_mode(Fill f) {
    fill_ = f;
    queue_redraw();
  }
  bool show_percentage() const { return show_percentage_; }
  void set_show_percentage(bool on) {
    show_percentage_ = on;
    update_minimum_size();
  }
  // The rectangle the fill takes at the current value.
  Rect2 fill_rect() const;

  Vec2 get_minimum_size() const override;
  void draw_control(Canvas& canvas) override;

 protected:
  void on_value_changed() override { queue_redraw(); }

 private:
  Fill fill_ = Fill::BeginToEnd;
  bool show_percentage_ = false;
};

}  // namespace kelvari
