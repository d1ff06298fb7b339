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
  bool allow_unpress() const { return _allow_unpress; }
  void set_allow_unpress(bool on) { _allow_unpress = on; }
  // The pressed member, or null.
  BaseButton* pressed_button() const;
  std::vector<BaseButton*> buttons() const;
  // Any member was pressed (after the group settled its states).
  Signal<BaseButton*> pressed;

 private:
  friend class BaseButton;
  void add(BaseButton* b);
  void remove(BaseButton* b);
  std::vector<NodeRef<BaseButton>> _members;
  bool _allow_unpress = false;
};

class BaseButton : public Control {
  KELVARI_NODE(BaseButton, Control)

 public:
  enum class ActionMode { PRESS, RELEASE };
  enum class DrawMode { NORMAL, PRESSED, HOVER, DISABLED, HOVER_PRESSED };

  BaseButton();
  explicit BaseButton(std::string name) : BaseButton() { set_name(std::move(name)); }
  ~BaseButton() override;

  bool disabled() const { return _disabled; }
  void set_disabled(bool on);
  bool toggle_mode() const { return _toggle_mode; }
  void set_toggle_mode(bool on);
  ActionMode action_mode() const { return _action_mode; }
  void set_action_mode(ActionMode m) { _action_mode = m; }
  // Toggle buttons: their state. Others: held down right now.
  bool is_pressed() const { return _toggle_mode ? _pressed : _held; }
  // Toggle buttons only; emits `toggled` when the state changes.
  void set_pressed(bool on);
  void set_pressed_no_signal(bool on);
  const std::shared_ptr<ButtonGroup>& button_group() const { return _group; }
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
  bool _disabled = false;
  bool _toggle_mode = false;
  bool _pressed = false;
  bool _held = false;
  ActionMode _action_mode = ActionMode::RELEASE;
  std::shared_ptr<ButtonGroup> _group;
};

// A button with a text (a translation key unless auto-translate is off) and
// an optional icon, drawn over the style box of its state.
class Button : public BaseButton {
  KELVARI_NODE(Button, BaseButton)

 public:
  Button();
  // Unlike other nodes, a button made from a string takes it as its text.
  explicit Button(std::string text_key);

  const std::string& text() const { return _text; }
  void set_text(std::string text);
  // The text as shown: translated when auto-translate is on.
  std::string displayed_text() const;
  bool auto_translate() const { return _auto_translate; }
  void set_auto_translate(bool on);
  const std::string& icon() const { return _icon; }
  void set_icon(std::string texture_path);
  bool flat() const { return _flat; }
  void set_flat(bool on);
  bool clip_text() const { return _clip_text; }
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
  std::string _text;
  std::string _icon;
  bool _auto_translate = true;
  bool _flat = false;
  bool _clip_text = false;
  ScopedConnection _locale_connection;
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
  const std::string& texture_normal() const { return _normal; }
  void set_texture_normal(std::string path);
  const std::string& texture_pressed() const { return _pressed_tex; }
  void set_texture_pressed(std::string path) { _pressed_tex = std::move(path); }
  const std::string& texture_hover() const { return _hover; }
  void set_texture_hover(std::string path) { _hover = std::move(path); }
  const std::string& texture_disabled() const { return _disabled_tex; }
  void set_texture_disabled(std::string path) { _disabled_tex = std::move(path); }
  const std::string& texture_focused() const { return _focused; }
  void set_texture_focused(std::string path) { _focused = std::move(path); }
  bool ignore_texture_size() const { return _ignore_size; }
  void set_ignore_texture_size(bool on);
  // Size of the normal picture (0 x 0 without one).
  Vec2 normal_texture_size() const;

  Vec2 get_minimum_size() const override;
  void draw_control(Canvas& canvas) override;

 private:
  std::string _normal, _pressed_tex, _hover, _disabled_tex, _focused;
  bool _ignore_size = false;
};

}  // namespace kelvari
