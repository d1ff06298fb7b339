#pragma once
// The widgets of the ranked ladder: the rank badge (a tier emblem with its
// caption and the animations the rank change popup drives), the one-button
// rules and unlock popups, and the recap of a season that ended while the
// player was away.

#include <string>

#include "engine/core/dict.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/scene/animation.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"

namespace kelvari {

struct ProfileSummary;

class RankedIcon : public VBoxContainer {
  KELVARI_NODE(RankedIcon, VBoxContainer)

 public:
  static constexpr double EMBLEM_SIZE = 48.0;
  // The frame every ranked popup is drawn in.
  static constexpr const char* POPUP_FRAME = "art/ui/ranked/popup_frame.png";
  static constexpr double RANK_UP_LENGTH = 0.4;
  static constexpr double RANK_DOWN_LENGTH = 0.6;
  static constexpr double TIER_UP_LENGTH = 1.5;

  RankedIcon();

  // The emblem picture of a tier; "" for an id off the ladder.
  static std::string emblem_for(const std::string& tier_id);
  // "Gold 3", "Master", "Master\n#7".
  static std::string caption_for(const std::string& tier_id, int sub, int master_position);

  void set_user(const ProfileSummary* user);
  void set_rank(const std::string& tier_id, int sub, int master_position = 0);
  void play_rank_up();
  void play_rank_down();
  void play_no_change();
  void play_tier_up();
  void reset_anim();

  ImageRect& emblem() { return *_emblem; }
  Label& caption() { return *_caption; }
  Label& second_caption() { return *_second_caption; }
  AnimationPlayer& animation_player() { return *_player; }

 private:
  ImageRect* _emblem = nullptr;
  Label* _caption = nullptr;
  Label* _second_caption = nullptr;
  AnimationPlayer* _player = nullptr;
};

// A modal card with a title, a message and one confirm button; `play` waits
// until the player has closed it.
class RankedInfoPopup : public Control {
  KELVARI_NODE(RankedInfoPopup, Control)

 public:
  static constexpr double OPEN_LENGTH = 0.2;
  static constexpr double CLOSE_LENGTH = 0.15;

  RankedInfoPopup();
  RankedInfoPopup(const std::string& title_key, const std::string& message_key);

  Task<> play();

  Label& title_label() { return *_title; }
  Label& message_label() { return *_message; }
  Button& confirm_button() { return *_confirm; }
  PanelContainer& panel() { return *_panel; }
  AnimationPlayer& animation_player() { return *_player; }

 private:
  void build(const std::string& title_key, const std::string& message_key);

  PanelContainer* _panel = nullptr;
  Label* _title = nullptr;
  Label* _message = nullptr;
  Button* _confirm = nullptr;
  AnimationPlayer* _player = nullptr;
};

class RankedTutorialPopup : public RankedInfoPopup {
  KELVARI_NODE(RankedTutorialPopup, RankedInfoPopup)

 public:
  static constexpr const char* RANKED_TITLE = "ui.ranked_rules.title";
  static constexpr const char* RANKED_MESSAGE = "ui.ranked_rules.message";
  static constexpr const char* MASTER_TITLE = "ui.master_rules.title";
  static constexpr const char* MASTER_MESSAGE = "ui.master_rules.message";

  enum class Rules { RANKED, MASTER };
  explicit RankedTutorialPopup(Rules rules = Rules::RANKED);
};

class RankedUnlockPopup : public RankedInfoPopup {
  KELVARI_NODE(RankedUnlockPopup, RankedInfoPopup)

 public:
  static constexpr const char* TITLE = "ui.ranked_unlock.title";
  static constexpr const char* MESSAGE = "ui.ranked_unlock.message";

  RankedUnlockPopup();
};

class SeasonRecapPopup : public Control {
  KELVARI_NODE(SeasonRecapPopup, Control)

 public:
  static constexpr const char* TITLE_KEY = "ui.season_recap.title";
  static constexpr double OPEN_LENGTH = 0.4;

  SeasonRecapPopup();

  // Returns once the player closed the recap; at once for an empty recap.
  Task<> play(Dict recap);

  Signal<> confirmed;

  bool accepting_input() const { return _accepting; }
  Label& title_label() { return *_title; }
  RankedIcon& old_badge() { return *_old_badge; }
  RankedIcon& new_badge() { return *_new_badge; }
  Button& confirm_button() { return *_confirm; }
  PanelContainer& panel() { return *_panel; }

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  void close();
  bool handle_input(const InputEvent& event);

  PanelContainer* _panel = nullptr;
  Label* _title = nullptr;
  RankedIcon* _old_badge = nullptr;
  RankedIcon* _new_badge = nullptr;
  Button* _confirm = nullptr;
  AnimationPlayer* _player = nullptr;
  bool _accepting = false;
  ScopedConnection _input_handler;
};

}  // namespace kelvari
