#pragma once
// Hint bubbles that teach the controls: the hotkey bubble over a button the
// mouse rests on, the inspect bubble over a hovered creature (until the
// player has learned to inspect with that kind of input, then only after a
// long hover), and a label that builds its sentence around an action's key.

#include <functional>
#include <string>

#include "engine/scene/node.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"

namespace kelvari {

class ActionMap;

// Where a bubble of `bubble` size goes for a target rectangle on screen:
// centred above it, below it when there is no room above, kept inside the
// screen's width.
Vec2 place_hint_bubble(const Rect2& target, Vec2 bubble, double screen_width);

class HintBubble : public PanelContainer {
  KELVARI_NODE(HintBubble, PanelContainer)

 public:
  static constexpr double GAP = 3.0;
  static constexpr double EDGE_MARGIN = 2.0;

  HintBubble();
  Label& label() { return *_label; }
  // Shrinks to the content and moves next to the target rectangle (screen coordinates).
  void place_over(const Rect2& target);

 private:
  Label* _label = nullptr;
};

class HotkeyHintPrompt : public HintBubble {
  KELVARI_NODE(HotkeyHintPrompt, HintBubble)

 public:
  static constexpr double HOVER_DELAY = 0.2;

  HotkeyHintPrompt();

  void watch(Control* target, std::function<std::string()> text_builder);
  void hide_hint();
  // Neither touch mode nor a controller in use.
  static bool applies();
  // The action's keyboard keys in binding order, joined with " / ".
  static std::string keys_text(const ActionMap& actions, std::string_view action);

  std::function<bool()> block_check;
  Control* current_target() const { return _target.get(); }

 protected:
  void process(double delta) override;

 private:
  NodeRef<Control> _target;
  std::function<std::string()> _builder;
  double _hover = 0;
  ConnectionSet _watches;
};

class InspectHintPrompt : public HintBubble {
  KELVARI_NODE(InspectHintPrompt, HintBubble)

 public:
  static constexpr const char* MOUSE_FLAG = "inspect_popup_opened";
  static constexpr const char* TUTORIAL_FLAG = "first_inspect_pc";
  static constexpr double DWELL_SECONDS = 3.0;
  static constexpr double MONSTER_FALLBACK_SIZE = 48.0;

  InspectHintPrompt();

  std::string gamepad_key = "RB";
  std::string gamepad_flag = "inspect_popup_opened_pad";
  std::function<bool()> block_check;

  void set_target(Control* target);
  void clear_target() { set_target(nullptr); }
  void mark_learned();
  // The flag that counts for the input in use; "" in touch mode.
  std::string active_flag() const;
  double dwell() const { return _dwell; }

 protected:
  void process(double delta) override;

 private:
  void evaluate(double delta);
  NodeRef<Control> _target;
  double _dwell = 0;
};

class KeyPromptLabel : public RichTextLabel {
  KELVARI_NODE(KeyPromptLabel, RichTextLabel)

 public:
  KeyPromptLabel();
  std::string tr_key;
  std::string action_name;
  // Builds the sentence now (done on entering the tree and on a language change).
  void refill();
  static std::string prompt_text(const ActionMap& actions, const std::string& key, const std::string& action);

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  ScopedConnection _locale_connection;
};

}  // namespace kelvari
