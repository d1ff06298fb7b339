#pragma once
// The badge-case collection: a grid of cards, one per visible skin (unlocked
// first), on which the player equips a skin and reads how a locked one is
// unlocked; and the popup that presents newly unlocked skins one by one.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/scene/animation.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll.h"
#include "engine/ui/widgets.h"
#include "game/records/badge_case_record.h"

namespace kelvari {

class MenuSelector;

// The closed case: the base strip with the lid strip over it, drawn in colour
// or in greyscale.
class BadgeCasePreview : public Control {
  KELVARI_NODE(BadgeCasePreview, Control)

 public:
  static constexpr double WIDTH = 80.0;
  static constexpr double HEIGHT = 60.0;

  BadgeCasePreview();
  void show_skin(const BadgeCaseSkinData* skin);
  void set_grayscale(bool on);
  bool is_grayscale() const;
  const std::array<std::optional<TextureRegion>, 2>& layers() const { return _layers; }
  void draw_control(Canvas& canvas) override;

 private:
  std::array<std::optional<TextureRegion>, 2> _layers{};
};

class BadgeCaseCard : public Button {
  KELVARI_NODE(BadgeCaseCard, Button)

 public:
  static constexpr double WIDTH = 96.0;
  static constexpr double HEIGHT = 96.0;

  BadgeCaseCard();

  void setup(const BadgeCaseSkinData& skin, bool locked, bool is_new);
  void set_selected(bool on);
  void clear_focus_visual();
  // Draws the card's contents or only its frame (cards scrolled far out of view).
  void set_face_shown(bool shown) { _face->set_visible(shown); }
  bool face_shown() const { return _face->visible(); }

  std::string skin_id;
  std::string unlock_hint_key;
  bool is_locked = false;

  Signal<BadgeCaseCard*> hint_requested;
  Signal<BadgeCaseCard*> hint_cleared;

  BadgeCasePreview& preview() { return *_preview; }
  Label& title_label() { return *_title; }
  Control& lock_icon() { return *_lock; }
  Control& new_label() { return *_new; }
  Control& focus_ring() { return *_ring; }
  AnimationPlayer& animation_player() { return *_player; }

 protected:
  void on_focus_enter() override;
  void on_focus_exit() override;
  void on_mouse_enter() override;
  void on_mouse_exit() override;

 private:
  void enter();
  void leave();

  Control* _face = nullptr;
  BadgeCasePreview* _preview = nullptr;
  Label* _title = nullptr;
  ImageRect* _lock = nullptr;
  Control* _new = nullptr;
  NinePatchRect* _ring = nullptr;
  AnimationPlayer* _player = nullptr;
};

class CollectionUI : public PanelContainer {
  KELVARI_NODE(CollectionUI, PanelContainer)

 public:
  static constexpr double SCROLL_STEP = 60.0;
  static constexpr const char* UNLOCKED_HINT_COLOR = "#31c6f7";
  static constexpr int COLUMNS = 4;
  static constexpr double GAP = 6.0;

  CollectionUI();

  Signal<> close_requested;

  void populate();
  void play_show_animation();

  const std::vector<BadgeCaseCard*>& cards() const { return _cards; }
  Button& close_button() { return *_close; }
  Label& hint_label() { return *_hint; }
  ScrollContainer& scroll() { return *_scroll; }
  // The cards' parent; they are placed by `layout_cards`, not by a container,
  // so filling and scrolling stay linear in the number of skins.
  Control& grid() { return *_grid; }
  MenuSelector& ring() { return *_ring; }
  BadgeCaseCard* hint_owner() const { return _hint_owner; }
  int columns() const;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;
  void process(double delta) override;

 private:
  void on_card_pressed(BadgeCaseCard* card);
  void on_hint_requested(BadgeCaseCard* card);
  void on_hint_cleared(BadgeCaseCard* card);
  void clear_hint();
  void wire_focus();
  void layout_cards();
  void cull_faces();
  void scroll_into_view(const BadgeCaseCard* card);
  bool handle_input(const InputEvent& event);
  void hide_focus_visuals();

  Button* _close = nullptr;
  Label* _hint = nullptr;
  ScrollContainer* _scroll = nullptr;
  Control* _grid = nullptr;
  MenuSelector* _ring = nullptr;
  AnimationPlayer* _player = nullptr;
  std::shared_ptr<ButtonGroup> _group;
  std::vector<BadgeCaseCard*> _cards;
  BadgeCaseCard* _hint_owner = nullptr;
  ScopedConnection _input_handler;
  ScopedConnection _input_kind;
};

class BadgeCaseUnlockPopup : public Control {
  KELVARI_NODE(BadgeCaseUnlockPopup, Control)

 public:
  static constexpr double UNLOCK_LENGTH = 1.2;
  static constexpr double REVEAL_AT = 0.6;
  static constexpr double FOCUS_AT = 0.9;
  static constexpr double HIDE_LENGTH = 0.2;

  BadgeCaseUnlockPopup();

  // Presents one skin and returns once the player confirmed and the popup hid.
  Task<> play(BadgeCaseRef skin);
  Task<> play_ids(std::vector<std::string> skin_ids);

  // The steps the unlock animation calls.
  void reveal();
  void focus_confirm();

  BadgeCasePreview& preview() { return *_preview; }
  Label& name_label() { return *_name; }
  Label& hint_label() { return *_hint; }
  Control& lock_icon() { return *_lock; }
  Button& confirm_button() { return *_confirm; }
  AnimationPlayer& animation_player() { return *_player; }
  int shown_count() const { return _shown; }

 private:
  PanelContainer* _panel = nullptr;
  BadgeCasePreview* _preview = nullptr;
  Label* _name = nullptr;
  Label* _hint = nullptr;
  ImageRect* _lock = nullptr;
  Button* _confirm = nullptr;
  AnimationPlayer* _player = nullptr;
  int _shown = 0;
};

}  // namespace kelvari
