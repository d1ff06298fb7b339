#pragma once
// The gift box reveal the shop plays when it opens: every box trinket that
// paid out since the last shop is shown in turn, the player opens it, it
// bursts with a shake, and the trinkets it gave appear one by one (or gold
// bursts out of a box that paid gold) until the player confirms.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/dict.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/scene/canvas_item.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/records/trinket_record.h"

namespace kelvari {

class AnimationPlayer;
class MenuSelector;
class Particles2D;

// One card of the reveal: the trinket's picture, name and text, and how many.
class BoxRevealCard : public Control {
  KELVARI_NODE(BoxRevealCard, Control)

 public:
  static constexpr double WIDTH = 112.0;
  static constexpr double HEIGHT = 150.0;
  static constexpr double SHOW_DURATION = 0.2;
  static constexpr const char* FRAME_TEXTURE = "art/ui/box_reveal/card_frame.png";

  BoxRevealCard();
  void refresh(const TrinketRef& trinket, int count = 1);
  void park_hidden();
  void play_show();

  const TrinketRef& trinket() const { return _trinket; }
  Label& count_label() const { return *_count; }
  Label& name_label() const { return *_name; }
  Label& text_label() const { return *_text; }
  ImageRect& icon() const { return *_icon; }
  bool is_showing() const { return _show_time >= 0; }

  void process(double delta) override;
  void draw_control(Canvas& canvas) override;

 private:
  TrinketRef _trinket;
  ImageRect* _icon = nullptr;
  Label* _name = nullptr;
  Label* _text = nullptr;
  Label* _count = nullptr;
  double _show_time = -1;
};

class BoxRevealPopup : public CanvasLayer {
  KELVARI_NODE(BoxRevealPopup, CanvasLayer)

 public:
  static constexpr double REWARD_STAGGER = 0.15;
  static constexpr double MAX_ROW_WIDTH = 620.0;
  static constexpr double IMPACT_STRENGTH = 10.0;
  static constexpr const char* OPEN_LABEL_KEY = "ui.open_trinket_gift.label";
  static constexpr const char* CASH_IN_LABEL_KEY = "ui.cash_in.label";
  static constexpr const char* CONFIRM_LABEL_KEY = "ui.confirm.label";
  static constexpr Vec2 ROW_CENTER{320, 150};
  static constexpr int LAYER = 40;
  static constexpr const char* OPEN_TEXTURE = "art/ui/box_reveal/open_button.png";
  static constexpr const char* CONFIRM_TEXTURE = "art/ui/box_reveal/confirm_button.png";
  static constexpr const char* GOLD_PARTICLE = "art/ui/box_reveal/gold_coin.png";

  struct Group {
    std::string box_id;
    int count = 0;
    std::vector<std::pair<std::string, int>> trinkets;
    bool gold = false;
    bool cash_only() const { return trinkets.empty(); }
  };
  // The boxes to show, in the order they first paid out.
  static std::vector<Group> group_reveals(const Dict& pending);
  // A row of `size` fitted into its frame: the uniform scale (at most 1,
  // bringing it to 620 px at most) and the top-left that centres it on ROW_CENTER.
  struct Fit {
    double scale = 1;
    Vec2 position;
  };
  static Fit fit_row(Vec2 size);

  static constexpr std::string_view SCENE = "scenes/ui/box_reveal/box_reveal_popup.json";
  // The popup from its scene file (null, with the loader's error logged, when it is faulty).
  static std::unique_ptr<BoxRevealPopup> create();

  BoxRevealPopup();
  ~BoxRevealPopup() override;

  // Shows every box in turn; returns at once, shown never, for nothing to show.
  Task<> play(Dict pending);
  Signal<> closed;

  // ---- Timeline steps ----
  void pop_box();
  void reveal_rewards();
  void arm_open();
  void arm_confirm();

  // ---- What shows ----
  Control& root() const { return *_root; }
  HBoxContainer& box_row() const { return *_box_row; }
  HBoxContainer& reward_row() const { return *_reward_row; }
  std::vector<BoxRevealCard*> box_cards() const;
  std::vector<BoxRevealCard*> reward_cards() const;
  Button& open_button() const { return *_open; }
  Button& confirm_button() const { return *_confirm; }
  Particles2D& gold_burst() const { return *_burst; }
  MenuSelector& ring() const { return *_ring; }
  AnimationPlayer& player();
  Button* live_button() const { return _live.get(); }
  bool is_cash_only() const { return _cash_only; }
  int groups_shown() const { return _groups_shown; }

  void process(double delta) override;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  Task<> show_group(Group group);
  Task<> stagger_rewards();
  void arm(Button& button);
  void clear_rows();
  bool handle_input(const InputEvent& event);

  Control* _root = nullptr;
  Control* _box_frame = nullptr;
  Control* _reward_frame = nullptr;
  HBoxContainer* _box_row = nullptr;
  HBoxContainer* _reward_row = nullptr;
  Button* _open = nullptr;
  Button* _confirm = nullptr;
  Particles2D* _burst = nullptr;
  MenuSelector* _ring = nullptr;
  AnimationPlayer* _player = nullptr;
  NodeRef<Button> _live;
  bool _cash_only = false;
  int _groups_shown = 0;
  ScopedConnection _input;
  // Ends with the popup: a reveal in progress never resumes into a freed one.
  Lifetime _alive;
};

}  // namespace kelvari
