#pragma once
// The popup that replays a ranked result star by star over the rank badge:
// stars light and go out, sub-ranks and tiers promote and demote by the rank
// system's own rules (so the replay ends where the profile ended), and a
// player who is or becomes master sees the rating count instead.

#include <array>
#include <string>

#include "engine/core/dict.h"
#include "engine/core/random.h"
#include "engine/core/task.h"
#include "engine/scene/animation.h"
#include "engine/ui/button.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/presentation/widgets/ranked/ranked_widgets.h"

namespace kelvari {

class RankStarIcon : public Control {
  KELVARI_NODE(RankStarIcon, Control)

 public:
  static constexpr double SIDE = 20.0;
  static constexpr double EARN_LENGTH = 0.2;
  static constexpr double LOSE_LENGTH = 0.2;

  RankStarIcon();
  void set_filled(bool filled);
  bool filled() const { return _filled->visible(); }
  Task<> play_earn_star();
  Task<> play_lose_star();

  ImageRect& empty_image() { return *_empty; }
  ImageRect& filled_image() { return *_filled; }
  AnimationPlayer& animation_player() { return *_player; }

 private:
  ImageRect* _empty = nullptr;
  ImageRect* _filled = nullptr;
  AnimationPlayer* _player = nullptr;
};

// One rank position and the rules that move it by a single star.
struct RankStep {
  std::string tier;
  int sub = 8;
  int stars = 0;
  bool clamped = false;   // the floor: nothing moved
  bool promoted = false;  // five stars bought a sub-rank or a tier
  bool demoted = false;
  bool tier_changed = false;

  static RankStep earn(const RankStep& from);
  static RankStep lose(const RankStep& from);
};

class RankChangePopup : public Control {
  KELVARI_NODE(RankChangePopup, Control)

 public:
  static constexpr int STAR_COUNT = 5;
  static constexpr double STAR_STAGGER = 0.1;
  static constexpr double RANK_UP_HOLD = 0.45;
  static constexpr double TIER_UP_WINDUP = 1.1;
  static constexpr double PRE_DEMOTE_HOLD = 0.05;
  static constexpr double DEMOTE_HOLD = 0.2;
  static constexpr double NO_CHANGE_HOLD = 0.45;
  static constexpr double SHAKE_INTENSITY = 2.0;
  static constexpr double SHAKE_DURATION = 0.35;
  static constexpr int SHAKE_STEPS = 10;
  static constexpr double ZOOM_PEAK = 1.15;
  static constexpr double ZOOM_UP_DURATION = 0.05;
  static constexpr double ZOOM_DOWN_DURATION = 0.1;
  static constexpr double MMR_COUNT_DURATION = 0.5;
  static constexpr const char* MASTER_TUTORIAL_FLAG = "master_tutorial_seen";
  static constexpr const char* GAIN_COLOR = "#90EE90";
  static constexpr const char* LOSS_COLOR = "#CD5C5C";
  // The layout's own beats.
  static constexpr double OPEN_LENGTH = 0.25;
  static constexpr double CLOSE_LENGTH = 0.15;
  static constexpr double BUTTON_REVEAL_LENGTH = 0.15;
  static constexpr double DELTA_REVEAL_LENGTH = 0.2;
  static constexpr double FLASH_LENGTH = 0.3;
  // A run gives at most this many stars either way; a larger delta (a corrupt
  // answer) replays that many steps and applies the rest at once.
  static constexpr int MAX_REPLAYED_STEPS = 25;
  static constexpr int64_t MAX_DELTA = 100000;

  RankChangePopup();

  // Waits until the player has confirmed and the popup has closed.
  Task<> play(Dict change);

  // "+3", "-2", "+0".
  static std::string signed_text(int64_t delta);
  static std::string rating_text(int64_t value);

  RankedIcon& badge() { return *_badge; }
  RankStarIcon& star(int index) { return *_stars[static_cast<size_t>(index)]; }
  HBoxContainer& star_row() { return *_star_row; }
  Label& star_delta_label() { return *_star_delta; }
  Control& rating_display() { return *_rating_box; }
  Label& rating_value_label() { return *_rating_value; }
  Label& rating_delta_label() { return *_rating_delta; }
  Button& confirm_button() { return *_confirm; }
  Button& help_button() { return *_help; }
  ColorRect& flash() { return *_flash; }
  PanelContainer& panel() { return *_panel; }
  RankedTutorialPopup& ranked_rules_popup() { return *_ranked_rules; }
  RankedTutorialPopup& master_rules_popup() { return *_master_rules; }
  AnimationPlayer& animation_player() { return *_player; }
  bool at_master() const { return _at_master; }
  // Where the replay stands (the end state once it is done).
  const RankStep& current() const { return _current; }
  int flashes() const { return _flashes; }

 private:
  Task<RankStep> earn_one();
  Task<RankStep> lose_one();
  void promote_effects();
  Task<> shake();
  Task<> count_rating(int64_t from, int64_t to);
  Task<> show_confirm(bool ends_master);
  Task<> open_help();
  void show_stars(int lit);
  void set_rating(int64_t value, int64_t delta);
  int master_position() const;

  PanelContainer* _panel = nullptr;
  RankedIcon* _badge = nullptr;
  HBoxContainer* _star_row = nullptr;
  std::array<RankStarIcon*, STAR_COUNT> _stars{};
  Label* _star_delta = nullptr;
  VBoxContainer* _rating_box = nullptr;
  Label* _rating_value = nullptr;
  Label* _rating_delta = nullptr;
  Button* _confirm = nullptr;
  Button* _help = nullptr;
  ColorRect* _flash = nullptr;
  RankedTutorialPopup* _ranked_rules = nullptr;
  RankedTutorialPopup* _master_rules = nullptr;
  AnimationPlayer* _player = nullptr;
  RankStep _current;
  int _position = 0;
  bool _at_master = false;
  int _flashes = 0;
  Pcg32 _rng;
};

}  // namespace kelvari
