#pragma once
// The run summary's own widgets: a badge slot of the badges panel, the
// counter an endless run shows in its place, and a team slot that shows one
// creature of the finished run for reading (hover, inspect), never for moving.

#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "engine/ui/control.h"
#include "engine/ui/label.h"
#include "game/model/monster_instance.h"

namespace kelvari {

class AnimationPlayer;
class Badge;
class BoardPicture;
class MonsterVisual;
class SoundEffect;

class RunSummaryBadgeSlot : public Control {
  KELVARI_NODE(RunSummaryBadgeSlot, Control)

 public:
  static constexpr double SIZE = 24.0;
  static constexpr const char* SLOT_TEXTURE = "art/ui/run_summary/badge_slot.png";
  static constexpr const char* COUNT = "count_badge";
  static constexpr const char* FINAL_COUNT = "count_final_badge";
  static constexpr double COUNT_LENGTH = 0.2;
  static constexpr double FINAL_COUNT_LENGTH = 0.45;

  RunSummaryBadgeSlot();

  // The badge drops into the slot; the final one lands bigger and slower.
  void play_count_animation();
  void play_final_count_animation();
  // Empty again, for a screen that is shown anew.
  void reset();
  bool filled() const;

  Badge& badge() const { return *_badge; }
  AnimationPlayer& animation_player() const { return *_player; }

 private:
  Badge* _badge = nullptr;
  AnimationPlayer* _player = nullptr;
};

class RunSummaryEndlessBadges : public Control {
  KELVARI_NODE(RunSummaryEndlessBadges, Control)

 public:
  static constexpr double COUNT_INTERVAL = 0.1;
  static constexpr double PULSE_SCALE = 1.3;
  static constexpr const char* COUNT_FORMAT = "x%d";

  RunSummaryEndlessBadges();

  Signal<int> counted;

  void set_count(int value);
  // Counts 1 up to `target`, one step per COUNT_INTERVAL, then plays the
  // badge's earned animation; shows "x0" and returns at once for 0 or less.
  Task<> play_count_up(int target);
  static std::string count_text(int value);

  Badge& badge() const { return *_badge; }
  Label& count_label() const { return *_count; }
  int shown_count() const { return _value; }
  double pulse_left() const { return _pulse_left; }

 protected:
  void process(double delta) override;

 private:
  void pulse();

  Badge* _badge = nullptr;
  Label* _count = nullptr;
  int _value = 0;
  double _pulse_left = 0.0;
};

class RunSummaryMonsterSlot : public Control {
  KELVARI_NODE(RunSummaryMonsterSlot, Control)

 public:
  static constexpr double SIZE = 56.0;
  static constexpr const char* FRAME_TEXTURE = "art/ui/board/slot_frame.png";
  static constexpr const char* HOVER_TEXTURE = "art/ui/board/slot_hover.png";

  RunSummaryMonsterSlot();

  // The pointer came onto a creature (or a finger touched it).
  Signal<RunSummaryMonsterSlot*> hovered;
  Signal<RunSummaryMonsterSlot*> unhovered;
  Signal<RunSummaryMonsterSlot*> inspect_requested;

  // Shows `monster`, or hides the visual and the marker without one.
  void update(const MonsterRef& monster);
  MonsterRef get_monster() const;
  void set_hover_visual(bool on);
  bool hover_visual() const;

  MonsterVisual& visual() const { return *_visual; }
  Control& hover_marker() const { return *_marker; }
  // Played when the marker lights (none: silent).
  std::shared_ptr<SoundEffect> hover_sfx;

  bool gui_input(const InputEvent& event) override;

 protected:
  void on_mouse_enter() override;
  void on_mouse_exit() override;

 private:
  MonsterVisual* _visual = nullptr;
  Control* _marker = nullptr;
};

}  // namespace kelvari
