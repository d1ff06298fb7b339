/*
 * Builds a trainer's battle badge from child nodes, binds it to a trainer and moves it
 * horizontally between an off-screen x and a resting x. refresh() supplies the trainer and the
 * side, and the slides do nothing useful before it. Slides share one tween, so starting a new one
 * replaces the last, and they measure from a resting x that is read once. Hover state goes through
 * set_hover_shown(), which keeps the marker and the trainer panel in step, whether the pointer
 * leaves, the badge hides or hovering is switched off.
 */
#include "game/presentation/battle/trainer_badge.h"

#include "engine/scene/scene_tree.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/battle/battle_widgets.h"
#include "game/presentation/board/board_services.h"
#include "game/presentation/widgets/common/widget_scenes.h"
#include "game/presentation/widgets/trainer/trainer_widgets.h"

namespace kelvari {

const NodeClass& BattleTrainerBadge::static_class() {
  static const NodeClass cls = NodeClass::define<BattleTrainerBadge>("BattleTrainerBadge", [](NodeClass& c) {
    c.property<BattleTrainerBadge>("hovered_sfx", &BattleTrainerBadge::hovered_sfx_path,
                                   &BattleTrainerBadge::set_hovered_sfx_path);
  });
  return cls;
}

BattleTrainerBadge::BattleTrainerBadge() {
  set_name("BattleTrainerBadge");
  set_size(SIZE);
  set_custom_minimum_size(SIZE);
  set_mouse_filter(MouseFilter::STOP);
  add_theme_stylebox_override("panel", StyleBox::empty());
  const Vec2 crop = TrainerPortrait::crop_size(TrainerPortrait::Kind::SMALL);
  // Centres the crop in the frame: (96 - 88) / 2 and (68 - 60) / 2 leave a 4 px border on each
  // side.
  const Vec2 inset = (SIZE - crop) * 0.5;
  _frame = make_child<NinePatchRect>(std::string("PortraitFrame"));
  _frame->set_texture(FRAME_TEXTURE);
  for (Side s : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) _frame->set_patch_margin(s, 6);
  _frame->set_size(SIZE);
  _mugshot = make_child<ImageRect>(std::string("Mugshot"));
  _mugshot->set_expand(true);
  _mugshot->set_stretch_mode(ImageRect::Stretch::SCALE);
  _mugshot->set_mouse_filter(MouseFilter::IGNORE);
  _mugshot->set_rect({inset, crop});
  auto* indicator = make_child<NinePatchRect>(std::string("HoverIndicator"));
  indicator->set_texture(HOVER_TEXTURE);
  for (Side s : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) indicator->set_patch_margin(s, 6);
  // Starts 2 px up and left and is 4 px larger both ways, so the marker stands 2 px outside the
  // badge all round.
  indicator->set_rect({{-2, -2}, SIZE + Vec2{4, 4}});
  indicator->hide();
  _indicator = indicator;
  _holder = make_child<Control>(std::string("PanelHolder"));
  _holder->set_mouse_filter(MouseFilter::IGNORE);
  _panel = _holder->make_child<TrainerUI>(std::string("TrainerPanel"));
  _panel->set_mouse_filter(MouseFilter::IGNORE);
  _panel->set_z_index(20);
  _panel->hide();
}

std::unique_ptr<BattleTrainerBadge> BattleTrainerBadge::create() {
  // The class must be known before the scene file that names it is instanced. If no badge comes
  // from the scene, the one built by the constructor is used instead.
  register_battle_widget_classes();
  if (auto badge = instance_widget<BattleTrainerBadge>(battle_scenes::TRAINER_BADGE)) return badge;
  return std::make_unique<BattleTrainerBadge>();
}

// The path is kept even when no sound can be looked up, so the getter still returns what was set;
// on_mouse_enter() skips a null sound.
void BattleTrainerBadge::set_hovered_sfx_path(const std::string& path) {
  _sfx_path = path;
  AudioManager* audio = AudioManager::find();
  hovered_sfx = audio && !path.empty() ? audio->sound_effect(path) : nullptr;
}

void BattleTrainerBadge::on_enter_tree() {
  Panel::on_enter_tree();
  // Remembers the z the badge enters with, so that refresh() can undo a later set_z_below().
  _battle_z = z_index();
  set_hover_shown(false);
}

void BattleTrainerBadge::refresh(const TrainerRef& trainer, bool mirrored) {
  // Set before anything else because the slides and set_hover_shown() read it. Without a trainer
  // the function returns early, and the portrait, panel and mirroring keep their earlier values.
  _has_trainer = trainer != nullptr;
  set_z_index(_battle_z);
  set_hoverable(true);
  if (!trainer) {
    set_badge_visible(false);
    return;
  }
  show();
  TrainerPortrait::apply(_mugshot, trainer, TrainerPortrait::Kind::SMALL);
  _mirrored = mirrored;
  _mugshot->set_flip_h(mirrored);
  _panel->refresh(trainer);
  // Placed on the screen by itself, not by the badge's layout.
  _panel->set_top_level(true);
  _panel->set_anchors_preset(LayoutPreset::TOP_LEFT);
  _panel->set_size({PANEL_W, PANEL_H});
}

void BattleTrainerBadge::set_badge_visible(bool on) {
  set_visible(on);
  if (!on) set_hover_shown(false);
}

// Must run before the first slide moves the badge; afterwards position() may be a point in
// mid-slide or off screen, so later calls change nothing.
void BattleTrainerBadge::capture_rest() {
  if (_rest_captured) return;
  _rest_x = position().x;
  _rest_captured = true;
}

double BattleTrainerBadge::rest_left() {
  capture_rest();
  return _rest_x;
}

// With a 640 px wide view and a 96 px wide badge this gives 664 for a mirrored badge and -120 for
// the other. 640 also stands in for the width while the badge is outside the tree.
double BattleTrainerBadge::offscreen_x() const {
  const double screen_w = tree() ? tree()->viewport_size().x : 640.0;
  return _mirrored ? screen_w + OFFSCREEN_PAD : -size().x - OFFSCREEN_PAD;
}

// Inward means right for the left badge and left when mirrored: with an inset of 40, a rest of 8
// becomes 48 and a mirrored rest of 536 becomes 496. Needs capture_rest() first.
double BattleTrainerBadge::target_x(double inset) const { return _mirrored ? _rest_x - inset : _rest_x + inset; }

void BattleTrainerBadge::stop_slide() {
  if (_slide) _slide->kill();
  _slide.reset();
}

void BattleTrainerBadge::animate_to(double x, double seconds, bool real_time, bool ease_in, bool hide_after) {
  stop_slide();
  // The callbacks hold a NodeRef and test it, so a tween step that runs after the badge is gone
  // does nothing.
  NodeRef<BattleTrainerBadge> self(this);
  _slide = create_tween();
  _slide->set_ignore_time_scale(real_time);
  _slide
      ->tween_method(
          [self](const Value& v) {
            // Takes y afresh at each step, so a vertical move made during the slide is kept.
            if (self) self->set_position({from_value<double>(v), self->position().y});
          },
          Value(position().x), Value(x), seconds)
      .set_trans(Trans::BACK)
      .set_ease(ease_in ? Ease::IN : Ease::OUT);
  if (hide_after)
    _slide->tween_callback([self] {
      if (self) self->set_badge_visible(false);
    });
}

void BattleTrainerBadge::slide_in(double inset) {
  if (!_has_trainer) return;
  // The order matters: the rest is read before the badge is put off screen, and the old slide is
  // stopped before it can move the badge again.
  capture_rest();
  stop_slide();
  set_position({offscreen_x(), position().y});
  show();
  animate_to(target_x(inset), SLIDE_IN_SECONDS, false, false, false);
}

void BattleTrainerBadge::move_in(double inset) {
  if (!_has_trainer) return;
  // A badge still sliding out counts as visible, so it turns round where it is; animate_to() kills
  // the old slide along with its pending hide.
  if (!visible()) {
    slide_in(inset);
    return;
  }
  capture_rest();
  animate_to(target_x(inset), MOVE_IN_SECONDS, false, false, false);
}

void BattleTrainerBadge::slide_out() {
  if (!visible()) return;
  // A badge shown by refresh() may never have slid in, so its resting x is recorded here before it
  // leaves.
  capture_rest();
  set_hover_shown(false);
  animate_to(offscreen_x(), SLIDE_OUT_SECONDS, true, true, true);
}

void BattleTrainerBadge::set_hoverable(bool on) {
  _hoverable = on;
  set_mouse_filter(on ? MouseFilter::STOP : MouseFilter::IGNORE);
  if (!on) set_hover_shown(false);
}

void BattleTrainerBadge::on_mouse_enter() {
  if (!_hoverable) return;
  set_hover_shown(true);
  if (hovered_sfx) hovered_sfx->play();
}

void BattleTrainerBadge::on_mouse_exit() { set_hover_shown(false); }

void BattleTrainerBadge::set_hover_shown(bool shown) {
  _indicator->set_visible(shown);
  // Placed before it is shown, and again on each hover, so the panel follows an anchor that has
  // moved.
  if (shown) place_panel();
  _panel->set_visible(shown && _has_trainer);
}

void BattleTrainerBadge::place_panel() {
  Control* anchor = _panel_anchor.get();
  // Without a usable anchor the panel stays at its last position.
  if (anchor == nullptr || !anchor->is_inside_tree()) return;
  const Rect2 r = anchor->global_rect();
  // Lines up the outer edges: for a mirrored badge an anchor ending at x 630 puts a 136 px wide
  // panel at 494, otherwise the left edges match. Global coordinates fit because refresh() made
  // the panel top level.
  const double x = _mirrored ? r.end().x - _panel->size().x : r.position.x;
  _panel->set_position({x, r.position.y});
}

}  // namespace kelvari
