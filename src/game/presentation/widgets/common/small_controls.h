#pragma once
// Little controls layouts place: a floating buff text, an icon button whose
// label shows on hover or focus, a button that opens a link, a hover area
// with a local tooltip, and a scroll container that makes room for its bar.

#include <functional>
#include <string>

#include "engine/core/signal.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll.h"

namespace kelvari {

class BuffPopup : public Label {
  KELVARI_NODE(BuffPopup, Label)

 public:
  static constexpr double DURATION = 0.8;
  static constexpr double RISE = 12.0;

  BuffPopup();
  void play_animation(const std::string& text, const Color& color = Color{1, 1, 1, 1});
  bool playing() const { return _time >= 0; }
  Signal<> animation_finished;

 protected:
  void process(double delta) override;

 private:
  double _time = -1;
  Vec2 _start;
};

class LabeledButton : public TextureButton {
  KELVARI_NODE(LabeledButton, TextureButton)

 public:
  LabeledButton();
  void set_label_str_key(std::string key);
  Label& label() { return *_label; }

 protected:
  void on_mouse_enter() override;
  void on_mouse_exit() override;
  void on_focus_enter() override;
  void on_focus_exit() override;

 private:
  Label* _label = nullptr;
};

// Its scene file wires the press to `open_link`.
class LinkedButton : public Button {
  KELVARI_NODE(LinkedButton, Button)

 public:
  LinkedButton();
  void open_link();
  std::string link_url;
};

class LocalTooltip : public Control {
  KELVARI_NODE(LocalTooltip, Control)

 public:
  LocalTooltip();
  void set_tooltip_container(Control* container);
  // The tooltip relay's "hide on unhover"; set by the screen that owns the relay.
  std::function<void()> hide_tooltip_on_unhover;

 protected:
  void on_mouse_enter() override;
  void on_mouse_exit() override;

 private:
  NodeRef<Control> _container;
};

class AutoScrollBarResizer : public ScrollContainer {
  KELVARI_NODE(AutoScrollBarResizer, ScrollContainer)

 public:
  static constexpr double EXTRA = 3.0;
  AutoScrollBarResizer();
  bool bar_shown() const { return _bar_shown; }

 protected:
  void process(double delta) override;

 private:
  bool _bar_shown = false;
  double _grown_by = 0;
};

}  // namespace kelvari
