#pragma once
// A side's trainer during a battle: a small mugshot that slides in from its
// screen edge when the creatures enter, opens the full trainer panel beside
// the side's description card while the pointer rests on it, moves further
// in for the end screen and slides out again. The player's badge sits on the
// left; the opponent's on the right, mirrored.
//
// Slides in and moves in on game time (the battle's fast-forward and slow
// motion speed them up or slow them down); slides out on real time, so the
// end screen's slow motion never holds it back.

#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "engine/scene/tween.h"
#include "engine/ui/widgets.h"
#include "game/records/trainer_record.h"

namespace kelvari {

class SoundEffect;
class TrainerUI;

class BattleTrainerBadge : public Panel {
  KELVARI_NODE(BattleTrainerBadge, Panel)

 public:
  static constexpr double PANEL_W = 136.0;
  static constexpr double PANEL_H = 199.0;
  static constexpr double SLIDE_IN_SECONDS = 0.45;
  static constexpr double SLIDE_OUT_SECONDS = 0.3;
  static constexpr double MOVE_IN_SECONDS = 0.3;
  static constexpr double OFFSCREEN_PAD = 24.0;
  static constexpr Vec2 SIZE{96, 68};
  static constexpr const char* FRAME_TEXTURE = "art/ui/battle/portrait_frame.png";
  static constexpr const char* HOVER_TEXTURE = "art/ui/battle/portrait_hover.png";

  BattleTrainerBadge();
  static std::unique_ptr<BattleTrainerBadge> create();

  std::shared_ptr<SoundEffect> hovered_sfx;
  const std::string& hovered_sfx_path() const { return _sfx_path; }
  void set_hovered_sfx_path(const std::string& path);

  // Binds the badge to this battle's trainer (or none: the badge stays hidden).
  void refresh(const TrainerRef& trainer, bool mirrored);
  // The control the trainer panel opens against (a side's description card).
  void set_panel_anchor(Control* anchor) { _panel_anchor = anchor; }
  // Hiding also closes the hover marker and the trainer panel.
  void set_badge_visible(bool on);
  void slide_in(double inset = 0.0);
  // From where it is to its resting place moved inward; a hidden badge slides in instead.
  void move_in(double inset);
  void slide_out();
  // Takes the pointer (and keeps it from what lies below) or lets it through;
  // turning it off ends a hover at once.
  void set_hoverable(bool on);
  void set_z_below(int z) { set_z_index(z - 1); }
  // The resting x, captured on first use.
  double rest_left();

  // Off screen beyond the badge's own edge, and the resting place moved inward.
  double offscreen_x() const;
  double target_x(double inset) const;

  bool has_trainer() const { return _has_trainer; }
  bool is_mirrored() const { return _mirrored; }
  bool is_hoverable() const { return _hoverable; }
  int battle_z() const { return _battle_z; }
  // The slide running now (null or finished when none).
  const std::shared_ptr<Tween>& slide() const { return _slide; }

  ImageRect& mugshot() const { return *_mugshot; }
  NinePatchRect& frame() const { return *_frame; }
  Control& hover_indicator() const { return *_indicator; }
  Control& panel_holder() const { return *_holder; }
  TrainerUI& trainer_panel() const { return *_panel; }

 protected:
  void on_enter_tree() override;
  void on_mouse_enter() override;
  void on_mouse_exit() override;

 private:
  void capture_rest();
  void stop_slide();
  void animate_to(double x, double seconds, bool real_time, bool ease_in, bool hide_after);
  void set_hover_shown(bool shown);
  void place_panel();

  NinePatchRect* _frame = nullptr;
  ImageRect* _mugshot = nullptr;
  Control* _indicator = nullptr;
  Control* _holder = nullptr;
  TrainerUI* _panel = nullptr;
  NodeRef<Control> _panel_anchor;
  std::shared_ptr<Tween> _slide;
  std::string _sfx_path;
  double _rest_x = 0.0;
  int _battle_z = 0;
  bool _mirrored = false;
  bool _rest_captured = false;
  bool _has_trainer = false;
  bool _hoverable = true;
};

}  // namespace kelvari
