#pragma once
// One row of the settings menu (a label, a value between two arrows, and in
// touch mode a volume bar for the two volume rows) and that volume bar: ten
// segments drawn in code, set by a press or a drag to the nearest tenth.

#include <string>

#include "engine/core/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"

namespace kelvari {

class SettingsVolumeBar : public Control {
  KELVARI_NODE(SettingsVolumeBar, Control)

 public:
  static constexpr int SEGMENTS = 10;
  static constexpr double GAP = 1.0;
  // Room for "100%" at the touch rows' text size.
  static constexpr double LABEL_GUTTER = 40.0;
  static constexpr double BAR_HEIGHT = 10.0;
  static constexpr double MIN_USABLE = 20.0;
  static constexpr Color FILLED{0x52 / 255.0, 0x52 / 255.0, 0x5A / 255.0, 1};
  static constexpr Color EMPTY{0xC7 / 255.0, 0xC7 / 255.0, 0xCF / 255.0, 1};

  SettingsVolumeBar();

  double value() const { return _value; }
  void set_value_no_signal(double v);
  // Width of one segment for a bar `width` px wide.
  static double segment_width(double width);
  // The ten segments and their gaps, in the bar's coordinates.
  Rect2 track_rect() const;
  Rect2 segment_rect(int index) const;
  int filled_segments() const;
  // Tenths: the value a press at `x` (own coordinates) gives.
  double value_at(double x) const;

  Signal<double> value_changed;

  bool gui_input(const InputEvent& event) override;
  void draw_control(Canvas& canvas) override;

 private:
  void press_at(double x);
  double _value = 1.0;
};

// An arrow of a row: its picture kept at its own size, centred in the button.
class SettingsArrow : public TextureButton {
  KELVARI_NODE(SettingsArrow, TextureButton)

 public:
  SettingsArrow() = default;
  explicit SettingsArrow(std::string name) : TextureButton(std::move(name)) {}
  void set_large(bool large);
  bool large() const { return _large; }
  bool points_left = false;
  void draw_control(Canvas& canvas) override;

 private:
  bool _large = false;
};

class SettingsEntry : public Container {
  KELVARI_NODE(SettingsEntry, Container)

 public:
  static constexpr double DESKTOP_HEIGHT = 26.0;
  // Seven rows, the tabs and the frame fit the 360-pixel canvas.
  static constexpr double TOUCH_HEIGHT = 36.0;
  static constexpr int TOUCH_TEXT_SIZE = 14;
  static constexpr double TOUCH_ARROW_WIDTH = 44.0;
  static constexpr double DESKTOP_ARROW_WIDTH = 16.0;
  static constexpr double VALUE_WIDTH = 132.0;
  static constexpr double TOUCH_BAR_WIDTH = 200.0;
  static constexpr const char* ARROW = "art/ui/settings/settings_arrow.png";
  static constexpr const char* ARROW_PRESSED = "art/ui/settings/settings_arrow_pressed.png";
  static constexpr const char* ARROW_DISABLED = "art/ui/settings/settings_arrow_disabled.png";
  static constexpr const char* ARROW_LARGE = "art/ui/settings/settings_arrow_large.png";
  static constexpr const char* ARROW_PRESSED_LARGE = "art/ui/settings/settings_arrow_pressed_large.png";
  static constexpr const char* ARROW_DISABLED_LARGE = "art/ui/settings/settings_arrow_disabled_large.png";

  SettingsEntry();
  // `label_key` is the row's translated label.
  SettingsEntry(std::string name, std::string label_key);

  bool hide_arrows_on_touch = false;
  bool slider_mode = false;

  Signal<> decremented;
  Signal<> incremented;
  Signal<> activated;
  Signal<double> slider_changed;

  // Lays the row out for the input kind (touch mode from the settings service).
  void refresh_input_layout();
  void refresh_input_layout(bool touch);
  // The value text: a translation key, or shown as it stands when `literal`.
  void update(const std::string& text, bool literal = false);
  void update_slider(double value) { _bar->set_value_no_signal(value); }
  void set_active(bool is_active);
  bool is_active() const { return !_left->disabled(); }
  bool touch_layout() const { return _touch; }

  Label& label() { return *_label; }
  Label& value_label() { return *_value; }
  SettingsArrow& left_arrow() { return *_left; }
  SettingsArrow& right_arrow() { return *_right; }
  SettingsVolumeBar& volume_bar() { return *_bar; }

  Vec2 get_minimum_size() const override;
  bool gui_input(const InputEvent& event) override;

 protected:
  void sort() override;

 private:
  Label* _label = nullptr;
  Label* _value = nullptr;
  SettingsArrow* _left = nullptr;
  SettingsArrow* _right = nullptr;
  SettingsVolumeBar* _bar = nullptr;
  bool _touch = false;
  bool _laid_out = false;
};

}  // namespace kelvari
