#pragma once
// The health bar: a framed fill whose lost part shows as a strip that drains
// toward the remaining health. The strip is computed from the value the bar
// holds (clamped to 0..maximum), so a value outside that range never draws
// beyond the fill picture.

#include <string>

#include "engine/ui/widgets.h"

namespace kelvari {

class HealthBar : public Control {
  KELVARI_NODE(HealthBar, Control)

 public:
  static constexpr const char* FRAME_TEXTURE = "art/ui/hud/health_bar_frame.png";
  static constexpr const char* FILL_TEXTURE = "art/ui/hud/health_bar_fill.png";
  static constexpr double DEFAULT_STRIP_SPEED = 25.0;

  HealthBar();

  // The fill picture's place inside the bar; a size of 0 means "no fill image".
  void set_fill(std::string texture, Vec2 offset, Vec2 size);
  void set_frame(std::string texture) { _frame = std::move(texture); }
  Color damage_rect_color{1, 1, 1, 1};
  double damage_rect_speed = DEFAULT_STRIP_SPEED;

  void set_values(double value, double maximum);
  // The health-changed notification (value, maximum).
  void on_health_changed(double value, double maximum) { set_values(value, maximum); }

  double value() const { return _value; }
  double max_value() const { return _max; }
  // The fill's right edge and the strip, in the bar's coordinates.
  double fill_edge() const;
  Rect2 damage_rect() const { return _strip; }
  ColorRect& strip() { return *_strip_rect; }

  void draw_control(Canvas& canvas) override;

 protected:
  void process(double delta) override;

 private:
  double ratio() const;
  void sync_strip();
  std::string _frame = FRAME_TEXTURE;
  std::string _fill;
  Vec2 _fill_offset;
  Vec2 _fill_size;
  double _value = 0;
  double _max = 100;
  Rect2 _strip;
  ColorRect* _strip_rect = nullptr;
};

}  // namespace kelvari
