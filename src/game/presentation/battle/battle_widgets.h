#pragma once
// The small widgets of the battle screen that the battle view drives: the
// badge and the badge case a victory shows (the counter in endless mode), the
// life counter a defeat shows, the sandstorm of sudden death, and a team's
// status icon with its keyword tooltip. Each is a scene under
// "scenes/ui/battle/" whose animations carry the look; the code here only
// sequences them. Made in code without its scene, a widget has its parts but
// no animations, and every wait on one ends at once with a warning.
//
//   auto* case_ = hud->add_child(BadgeCase::create());
//   case_->animation_finished.connect([...] { ... });  // the end sequence waits here
//   case_->play_animation(run.current_wins);

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/scene/animation.h"
#include "engine/scene/canvas_item.h"
#include "engine/ui/container.h"
#include "engine/ui/label.h"
#include "engine/ui/widgets.h"
#include "game/records/badge_case_record.h"
#include "game/records/keyword_record.h"

namespace kelvari {

class KeywordUI;
class SoundEffect;

namespace battle_scenes {
inline constexpr std::string_view BADGE = "scenes/ui/battle/badge.json";
inline constexpr std::string_view BADGE_CASE = "scenes/ui/battle/badge_case.json";
inline constexpr std::string_view BADGE_COUNTER = "scenes/ui/battle/badge_counter.json";
inline constexpr std::string_view LIFE_COUNT = "scenes/ui/battle/life_count.json";
inline constexpr std::string_view LIFE_COUNT_CONTAINER = "scenes/ui/battle/life_count_container.json";
inline constexpr std::string_view SANDSTORM = "scenes/ui/battle/sandstorm.json";
inline constexpr std::string_view STATUS_ICON = "scenes/ui/battle/status_icon.json";
inline constexpr std::string_view TRAINER_BADGE = "scenes/ui/battle/trainer_badge.json";
inline constexpr std::string_view STATS_PANEL = "scenes/ui/battle/stats_panel.json";
inline constexpr std::string_view STATS_ENTRY = "scenes/ui/battle/stats_entry.json";
// The map backdrops of each pool of rounds; the battle view draws one at random.
inline constexpr std::array<std::string_view, 3> EARLY_MAPS = {"scenes/ui/battle/maps/early_1.json",
                                                               "scenes/ui/battle/maps/early_2.json",
                                                               "scenes/ui/battle/maps/early_3.json"};
inline constexpr std::array<std::string_view, 3> MID_MAPS = {
    "scenes/ui/battle/maps/mid_1.json", "scenes/ui/battle/maps/mid_2.json", "scenes/ui/battle/maps/mid_3.json"};
inline constexpr std::array<std::string_view, 3> CHAMPION_MAPS = {"scenes/ui/battle/maps/champion_1.json",
                                                                  "scenes/ui/battle/maps/champion_2.json",
                                                                  "scenes/ui/battle/maps/champion_3.json"};
}  // namespace battle_scenes

// Makes the battle widgets and decorations known to scene files by their
// class names (the common widgets and the engine's node types too); calling
// it again does nothing.
void register_battle_widget_classes();

// The player child that holds a battle widget's animations.
inline constexpr std::string_view BATTLE_ANIMATION_PLAYER = "Anim";
AnimationPlayer* battle_animation(Node& widget);

class Badge : public Control {
  KELVARI_NODE(Badge, Control)

 public:
  static constexpr double SIZE = 16.0;
  static constexpr const char* TEXTURE = "art/ui/hud/badge.png";

  Badge();
  // From its scene, or made in code when the scene cannot be read.
  static std::unique_ptr<Badge> create();

  void play_earned_animation();
  ImageRect& icon() const { return *_icon; }

 private:
  ImageRect* _icon = nullptr;
};

// The player's badge case, opened on a victory: every badge held before it in
// place, then the new one earned into the next slot.
class BadgeCase : public Control {
  KELVARI_NODE(BadgeCase, Control)

 public:
  static constexpr Vec2 SIZE{160, 120};
  // Badge slots of the case's base: two rows of five.
  static constexpr int COLUMNS = 5;
  static constexpr Vec2 FIRST_SLOT{16, 46};
  static constexpr int SLOT_GAP_X = 12;
  static constexpr int SLOT_GAP_Y = 16;
  // The case's own pictures, kept when a skin lacks one of its own.
  static constexpr const char* BASE_TEXTURE = "art/ui/battle/badge_case_base.png";
  static constexpr const char* LID_TEXTURE = "art/ui/battle/badge_case_lid.png";

  BadgeCase();
  static std::unique_ptr<BadgeCase> create();

  // Emitted once the new badge has begun its "earned" animation.
  Signal<> animation_finished;

  // A skin's base and lid replace the case's own; no skin changes nothing.
  void apply_skin(const BadgeCaseSkinData* skin);
  // badge_ct: the badges held after this victory, the last being the new one.
  void play_animation(int badge_ct);

  Control& position_container() const { return *_position; }
  Control& case_container() const { return *_case; }
  GridContainer& badge_container() const { return *_badges; }
  Sprite2D& base() const { return *_base; }
  Sprite2D& lid() const { return *_lid; }
  std::vector<Badge*> badges() const;
  Badge* animating_badge() const { return _animating_badge.get(); }

 private:
  Task<> run_entrance(uint64_t generation);

  Control* _position = nullptr;
  Control* _case = nullptr;
  GridContainer* _badges = nullptr;
  Sprite2D* _base = nullptr;
  Sprite2D* _lid = nullptr;
  NodeRef<Badge> _animating_badge;
  uint64_t _generation = 0;
};

// In endless mode, in place of the case: one badge and the count held before.
class BadgeCounter : public Control {
  KELVARI_NODE(BadgeCounter, Control)

 public:
  BadgeCounter();
  static std::unique_ptr<BadgeCounter> create();

  Signal<> animation_finished;

  // badge_ct: the badges held after this victory.
  void play_animation(int badge_ct);
  // "x14" for 15 badges: those held before this victory.
  static std::string count_text(int badge_ct);

  HBoxContainer& row() const { return *_row; }
  Badge& badge() const { return *_badge; }
  Label& count_label() const { return *_count; }

 private:
  Task<> run_show(uint64_t generation);

  HBoxContainer* _row = nullptr;
  Badge* _badge = nullptr;
  Label* _count = nullptr;
  uint64_t _generation = 0;
};

class LifeCount : public Control {
  KELVARI_NODE(LifeCount, Control)

 public:
  static constexpr double SIZE = 16.0;
  static constexpr const char* TEXTURE = "art/ui/hud/life.png";

  LifeCount();
  static std::unique_ptr<LifeCount> create();

  void play_destroy_animation();
  int destroy_plays() const { return _destroy_plays; }
  ImageRect& icon() const { return *_icon; }

 private:
  ImageRect* _icon = nullptr;
  int _destroy_plays = 0;
};

// The lives a defeat leaves, then the ones it takes breaking from the last.
class LifeCountContainer : public Control {
  KELVARI_NODE(LifeCountContainer, Control)

 public:
  static constexpr double HOLD_SECONDS = 1.0;
  static constexpr double DESTROY_GAP_SECONDS = 0.2;

  LifeCountContainer();
  static std::unique_ptr<LifeCountContainer> create();

  // The icon each life shows (the life picture, or the run's second chance).
  const std::string& life_texture() const { return _life_texture; }
  void set_life_texture(std::string texture) { _life_texture = std::move(texture); }

  // Shows current_lives icons, holds a second, then breaks lives_lost of them
  // from the last, 0.2 s apart; returns after the last gap.
  Task<> play_lose_lives_animation(int current_lives, int lives_lost);

  HBoxContainer& container() const { return *_container; }
  std::vector<LifeCount*> icons() const;

 private:
  HBoxContainer* _container = nullptr;
  std::string _life_texture = LifeCount::TEXTURE;
};

// The storm of sudden death: "start" once when it begins, "stop" once when
// the battle ends; repeated calls change nothing.
class SandstormVFX : public Node2D {
  KELVARI_NODE(SandstormVFX, Node2D)

 public:
  static constexpr const char* OVERLAY_TEXTURE = "art/effects/sandstorm.png";
  static constexpr double DRIFT_SPEED = 90.0;  // px a second, left to right

  SandstormVFX();
  static std::unique_ptr<SandstormVFX> create();

  void start();
  void stop();
  bool is_started() const { return _is_started; }

  Sprite2D& overlay(int index) const { return *_overlay[index]; }

 protected:
  void process(double delta) override;

 private:
  Sprite2D* _overlay[2] = {nullptr, nullptr};
  double _drift = 0;
  bool _is_started = false;
};

// One team's burn, poison or shock stacks under its health bar, with the
// keyword's row explaining it while the pointer rests on the icon.
class StatusIconUI : public Control {
  KELVARI_NODE(StatusIconUI, Control)

 public:
  static constexpr Vec2 SIZE{24, 12};
  static constexpr double ROW_WIDTH = 150.0;
  static constexpr double ROW_GAP = 3.0;

  StatusIconUI();
  static std::unique_ptr<StatusIconUI> create();

  // Settings, as the scene sets them: the icon, the keyword by id and the
  // hover sound's asset.
  const std::string& icon_texture() const { return _icon_texture; }
  void set_icon_texture(std::string texture);
  const KeywordRef& keyword() const { return _keyword; }
  void set_keyword(KeywordRef keyword);
  std::string keyword_id() const { return _keyword ? _keyword->id : std::string(); }
  void set_keyword_id(const std::string& id);
  std::shared_ptr<SoundEffect> hovered_sfx;
  const std::string& hovered_sfx_path() const { return _sfx_path; }
  void set_hovered_sfx_path(const std::string& path);

  // Above 0 shows the count; 0 or less hides the icon.
  void refresh(int stacks);

  ImageRect& icon() const { return *_icon; }
  Label& label() const { return *_label; }
  KeywordUI& keyword_ui() const { return *_keyword_ui; }
  Control& hovered_indicator() const { return *_indicator; }

 protected:
  void on_enter_tree() override;
  void on_mouse_enter() override;
  void on_mouse_exit() override;
  void on_visibility_changed() override;

 private:
  void fill_keyword_row();
  void place_keyword_row();
  void set_hover_shown(bool shown);

  ImageRect* _icon = nullptr;
  Label* _label = nullptr;
  KeywordUI* _keyword_ui = nullptr;
  Control* _indicator = nullptr;
  std::string _icon_texture;
  std::string _sfx_path;
  KeywordRef _keyword;
};

}  // namespace kelvari
