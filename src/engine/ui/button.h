#pragma once
// Buttons: the pressable controls. A button fires `pressed` when clicked
// (released over it, by default), tapped, or activated with the accept action
// while it has focus. A toggle button keeps its pressed state; buttons that
// share a ButtonGroup act as radio buttons, of which at most one is pressed
// (with allow-unpress, pressing the pressed one lets it go).

#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/ui/control.h"

namespace kelvari {

class BaseButton;

class ButtonGroup {
 public:
  bool allow_unpress() const { return allow_unpress_; }
  void set_allow_unpress(bool on) { allow_unpress_ = on; }
  // The pressed member, or null.
  BaseButton* pressed_button() const;
  std::vector<BaseButton*> buttons() const;
  // Any member was pressed (after the group settled its states).
  Signal<BaseButton*> pressed;

 private:
  friend class BaseButton;
  void add(BaseButton* b);
  void remove(BaseButton* b);
  std::vector<NodeRef<BaseButton>> members_;
  bool allow_unpress_ = false;
};

class BaseButton : public Control {
  KELVARI_NODE(BaseButton, Control)

 public:
  enum class ActionMode { Press, Release };
  enum class DrawMode { Normal, Pressed, Hover, Disabled, HoverPressed };

  BaseButton();
  explicit BaseButton(std::string name) : BaseButton() { set_name(std::move(name)); }
  ~BaseButton() override;

  bool disabled() const { return disabled_; }
  void set_disabled(bool on);
  bool toggle_mode() const { return toggle_mode_; }
  void set_toggle_mode(bool on);
  ActionMode action_mode() const { return action_mode_; }
  void set_action_mode(ActionMode m) { action_mode_ = m; }
  // Toggle buttons: their state. Others: held down right now.
  bool is_pressed() const { return toggle_mode_ ? pressed_ : held_; }
  // Toggle buttons only; emits `toggled` when the state changes.
  void set_pressed(bool on);
  void set_pressed_no_signal(bool on);
  const std::shared_ptr<ButtonGroup>& button_group() const { return group_; }
  void set_button_group(std::shared_ptr<ButtonGroup> group);
  DrawMode draw_mode() const;

  // Presses it as a click would.
  void activate();

  Signal<> pressed;
  Signal<bool> toggled;
  Signal<> button_down;
  Signal<> button_up;

  bool gui_input(const InputEvent& event) override;

 protected:
  void on_mouse_exit() override { queue_redraw(); }
  void on_focus_exit() override;

 private:
  friend class ButtonGroup;
  bool disabled_ = false;
  bool toggle_mode_ = false;
  bool pressed_ = false;
  bool held_ = false;
  ActionMode action_mode_ = ActionMode::Release;
  std::shared_ptr<ButtonGroup> group_;
};

// A button with a text (a translation key unless auto-translate is off) and
// an optional icon, drawn over the style box of its state.
class Button : public BaseButton {
  KELVARI_NODE(Button, BaseButton)

 public:
  Button();
  // Unlike other nodes, a button made from a string takes it as its text.
  explicit Button(std::string text_key);

  const std::string& text() const { return text_; }
  void set_text(std::string text);
  // The text as shown: translated when auto-translate is on.
  std::string displayed_text() const;
  bool auto_translate() const { return auto_translate_; }
  void set_auto_translate(bool on);
  const std::string& icon() const { return icon_; }
  void set_icon(std::string texture_path);
  bool flat() const { return flat_; }
  void set_flat(bool on);
  bool clip_text() const { return clip_text_; }
  void set_clip_text(bool on);

  Vec2 get_minimum_size() const override;
  void draw_control(Canvas& canvas) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  // Where the content goes: inside the normal style box.
  Rect2 content_rect() const;
  std::string style_name() const;
  Color text_color() const;

 private:
  std::string text_;
  std::string icon_;
  bool auto_translate_ = true;
  bool flat_ = false;
  bool clip_text_ = false;
  ScopedConnection locale_connection_;
};

// A toggle button with a check mark box before its text.
class CheckBox : public Button {
  KELVARI_NODE(CheckBox, Button)

 public:
  CheckBox();
  explicit CheckBox(std::string text_key) : CheckBox() { set_text(std::move(text_key)); }
  Vec2 get_minimum_size() const override;
  void draw_control(Canvas& canvas) override;
};

// A button drawn with pictures per state instead of style boxes.
class TextureButton : public BaseButton {
  KELVARI_NODE(TextureButton, BaseButton)

 public:
  TextureButton() = default;
  explicit TextureButton(std::string name) : BaseButton(std::move(name)) {}
  const std::string& texture_normal() const { return normal_; }
  void set_texture_normal(std::string path);
  const std::string& texture_pressed() const { return pressed_tex_; }
  void set_texture_pressed(std::string path) { pressed_tex_ = std::move(path); }
  const std::string& texture_hover() const { return hover_; }
  void set_texture_hover(std::string path) { hover_ = std::move(path); }
  const std::string& texture_disabled() const { return disabled_tex_; }
  void set_texture_disabled(std::string path) { disabled_tex_ = std::move(path); }
  const std::string& texture_focused() const { return focused_; }
  void set_texture_focused(std::string path) { focused_ = std::move(path); }
  bool ignore_texture_size() const { return ignore_size_; }
  void set_ignore_texture_size(bool on);
  // Size of the normal picture (0 x 0 without one).
  Vec2 normal_texture_size() const;

  Vec2 get_minimum_size() const override;
  void draw_control(Canvas& canvas) override;

 private:
  std::string normal_, pressed_tex_, hover_, disabled_tex_, focused_;
  bool ignore_size_ = false;
};

}  // namespace kelvari
