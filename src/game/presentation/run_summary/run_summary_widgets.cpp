/*
 * Builds the small pieces of a run summary: a badge slot that is empty or filled, a badge counter
 * that runs up from zero, and a slot showing one monster. Each piece assembles its child nodes in
 * its constructor and starts out empty or at zero; the caller then drives it. Visibility serves as
 * state in both slots: a hidden badge means not yet counted, a hidden visual means no monster. The
 * counter runs as a task that reports each number through a signal, while the monster slot turns
 * pointer and touch input into signals and leaves the response to its listeners.
 */
#include "game/presentation/run_summary/run_summary_widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/scene/animation.h"
#include "engine/scene/node_class.h"
#include "engine/scene/scene_tree.h"
#include "game/presentation/audio/audio_manager.h"
#include "game/presentation/battle/battle_widgets.h"
#include "game/presentation/board/board_services.h"
#include "game/presentation/board/monster_visual.h"
#include "game/presentation/widgets/ranked/widget_motion.h"

namespace kelvari {

// ---- RunSummaryBadgeSlot ----

const NodeClass& RunSummaryBadgeSlot::static_class() {
  static const NodeClass cls = NodeClass::define<RunSummaryBadgeSlot>("RunSummaryBadgeSlot", [](NodeClass& c) {
    c.method("play_count_animation", &RunSummaryBadgeSlot::play_count_animation);
    c.method("play_final_count_animation", &RunSummaryBadgeSlot::play_final_count_animation);
  });
  return cls;
}

RunSummaryBadgeSlot::RunSummaryBadgeSlot() {
  set_name("BadgeSlot");
  set_mouse_filter(MouseFilter::IGNORE);
  set_custom_minimum_size({SIZE, SIZE});
  set_size({SIZE, SIZE});
  auto* frame = add_child(std::make_unique<BoardPicture>(SLOT_TEXTURE, "slot", Color{0.25, 0.22, 0.3, 1}));
  frame->set_name("Frame");
  frame->set_rect({{0, 0}, {SIZE, SIZE}});
  frame->set_mouse_filter(MouseFilter::IGNORE);
  std::unique_ptr<Badge> made = Badge::create();
  _badge = add_child(std::move(made));
  // Half the leftover space goes on each side, which centres the badge in the slot.
  _badge->set_position({(SIZE - Badge::SIZE) / 2, (SIZE - Badge::SIZE) / 2});
  _badge->set_visible(false);

  _player = make_child<AnimationPlayer>();
  _player->set_name("Anim");
  // The badge falls in from above, big and clear, and settles in the slot.
  auto count = make_animation(COUNT_LENGTH);
  // The tracks find their target by the node name "Badge", so renaming that node would leave both
  // animations with nothing to move.
  Track& grow = count->add_value_track("Badge", "scale");
  add_key(grow, 0, Vec2{1.8, 1.8}, Trans::QUAD, Ease::OUT);
  add_key(grow, COUNT_LENGTH, Vec2{1, 1});
  Track& fade = count->add_value_track("Badge", "modulate");
  add_key(fade, 0, Color{1, 1, 1, 0});
  // Fully opaque at half time, so the second half shows a solid badge still shrinking into place.
  add_key(fade, COUNT_LENGTH * 0.5, Color{1, 1, 1, 1});
  _player->add_animation(COUNT, count);
  // The tenth lands heavier: bigger, with an overshoot and a bright flash.
  auto final_count = make_animation(FINAL_COUNT_LENGTH);
  Track& big = final_count->add_value_track("Badge", "scale");
  add_key(big, 0, Vec2{3.0, 3.0}, Trans::BACK, Ease::OUT);
  // Shrinks from 3 past the resting size to 0.85 at 60% of the length, then grows back to 1.
  add_key(big, FINAL_COUNT_LENGTH * 0.6, Vec2{0.85, 0.85}, Trans::QUAD, Ease::OUT);
  add_key(big, FINAL_COUNT_LENGTH, Vec2{1, 1});
  Track& flash = final_count->add_value_track("Badge", "modulate");
  add_key(flash, 0, Color{1, 1, 1, 0});
  add_key(flash, FINAL_COUNT_LENGTH * 0.3, Color{2.0, 2.0, 1.6, 1});
  add_key(flash, FINAL_COUNT_LENGTH, Color{1, 1, 1, 1});
  _player->add_animation(FINAL_COUNT, final_count);
}

// The badge is made visible before the animation starts, so filled() is true at once, even while
// the first key still has it transparent.
void RunSummaryBadgeSlot::play_count_animation() {
  _badge->set_visible(true);
  _player->play_from_start(COUNT);
}

void RunSummaryBadgeSlot::play_final_count_animation() {
  _badge->set_visible(true);
  _player->play_from_start(FINAL_COUNT);
}

// Stopping can leave the badge at a half-played size and opacity, so both are put back by hand.
// The stop comes first so that the player can't write over them again.
void RunSummaryBadgeSlot::reset() {
  _player->stop();
  _badge->set_visible(false);
  _badge->set_scale({1, 1});
  _badge->set_modulate({1, 1, 1, 1});
}

bool RunSummaryBadgeSlot::filled() const { return _badge->visible(); }

// ---- RunSummaryEndlessBadges ----

const NodeClass& RunSummaryEndlessBadges::static_class() {
  static const NodeClass cls = NodeClass::define<RunSummaryEndlessBadges>("RunSummaryEndlessBadges", [](NodeClass& c) {
    c.signal<RunSummaryEndlessBadges>("counted", &RunSummaryEndlessBadges::counted);
  });
  return cls;
}

RunSummaryEndlessBadges::RunSummaryEndlessBadges() {
  set_name("EndlessBadges");
  set_mouse_filter(MouseFilter::IGNORE);
  set_custom_minimum_size({96, 32});
  set_size({96, 32});
  _badge = add_child(Badge::create());
  _badge->set_position({8, 8});
  _badge->set_scale({1.5, 1.5});
  _count = make_child<Label>();
  _count->set_name("Count");
  // A number, not a text to translate.
  _count->set_auto_translate(false);
  _count->add_theme_font_size_override("font_size", 16);
  _count->add_theme_color_override("font_color", Color{1.0, 0.93, 0.6, 1});
  _count->add_theme_color_override("font_outline_color", Color{0.08, 0.05, 0.12, 1});
  _count->add_theme_constant_override("outline_size", 3);
  _count->set_vertical_alignment(VAlign::CENTER);
  _count->set_position({40, 4});
  _count->set_size({56, 24});
  // 12 is half the label's height, but 14 is only a quarter of its width, so a pulse swells around
  // a point near the left of the box.
  _count->set_pivot_offset({14, 12});
  set_count(0);
}

std::string RunSummaryEndlessBadges::count_text(int value) {
  // An int needs at most 11 characters plus the terminator, leaving 12 for the format's own text;
  // snprintf cuts anything longer.
  char text[24];
  std::snprintf(text, sizeof text, COUNT_FORMAT, value);
  return text;
}

void RunSummaryEndlessBadges::set_count(int value) {
  _value = value;
  _count->set_text(count_text(value));
}

// Jumps to full size and lets process() ease it back. A pulse during another one restarts it
// rather than adding to it.
void RunSummaryEndlessBadges::pulse() {
  _pulse_left = COUNT_INTERVAL;
  _count->set_scale({PULSE_SCALE, PULSE_SCALE});
  set_process(true);
}

// Runs only while a pulse is fading. Halfway through, t is 0.5 and eased 0.75, so three quarters
// of the extra size is already gone. The frame after the time runs out switches processing off.
void RunSummaryEndlessBadges::process(double delta) {
  if (_pulse_left <= 0) {
    set_process(false);
    return;
  }
  // Clamped so that a long frame ends exactly at t = 1; beyond that the curve would turn back,
  // with t = 1.5 giving 0.75 again.
  _pulse_left = std::max(0.0, _pulse_left - delta);
  // Eases out: quick at first, settling on 1.
  const double t = 1.0 - _pulse_left / COUNT_INTERVAL;
  const double eased = 1.0 - (1.0 - t) * (1.0 - t);
  const double s = PULSE_SCALE + (1.0 - PULSE_SCALE) * eased;
  _count->set_scale({s, s});
}

// A target of 3 emits 1, 2 and 3 with two waits between them, then plays the badge's animation
// right after the last number. Zero or less leaves the counter at 0, with no signal and no
// animation. Outside a tree there is no clock to wait on, so the count runs through at once.
Task<> RunSummaryEndlessBadges::play_count_up(int target) {
  co_await owned_by(lifetime());
  set_count(0);
  if (target <= 0) co_return;
  SceneTree* t = tree();
  for (int n = 1; n <= target; ++n) {
    set_count(n);
    pulse();
    counted.emit(n);
    // The wait is as long as a pulse, giving each number time to settle before the next.
    if (n != target && t) co_await wait_seconds(*t, COUNT_INTERVAL);
  }
  _badge->play_earned_animation();
}

// ---- RunSummaryMonsterSlot ----

const NodeClass& RunSummaryMonsterSlot::static_class() {
  static const NodeClass cls = NodeClass::define<RunSummaryMonsterSlot>("RunSummaryMonsterSlot", [](NodeClass&) {});
  return cls;
}

RunSummaryMonsterSlot::RunSummaryMonsterSlot() {
  set_name("MonsterSlot");
  set_custom_minimum_size({SIZE, SIZE});
  set_size({SIZE, SIZE});
  set_mouse_filter(MouseFilter::STOP);
  auto* frame = add_child(std::make_unique<BoardPicture>(FRAME_TEXTURE, "", Color{0.55, 0.6, 0.7, 0.7}));
  frame->set_name("Frame");
  frame->set_rect({{0, 0}, {SIZE, SIZE}});
  frame->set_mouse_filter(MouseFilter::IGNORE);
  auto visual = MonsterVisual::instantiate();
  _visual = add_child(std::move(visual));
  // Offset by the sprite's centre so that the creature, not the visual's origin, sits in the
  // middle of the slot.
  _visual->set_position(Vec2{SIZE / 2, SIZE / 2} - MonsterVisual::SPRITE_CENTRE);
  // The slot reads the pointer; the visual's own hover area stays out of it.
  if (Control* area = _visual->hover_area()) area->set_mouse_filter(MouseFilter::IGNORE);
  _visual->set_visible(false);
  _marker = add_child(std::make_unique<BoardPicture>(HOVER_TEXTURE, "hover", Color{1, 1, 1, 1}));
  _marker->set_name("HoverMarker");
  _marker->set_rect({{0, 0}, {SIZE, SIZE}});
  _marker->set_mouse_filter(MouseFilter::IGNORE);
  _marker->set_visible(false);
}

// A null monster empties the slot and also takes the hover marker off, since an empty slot must
// not look hovered.
void RunSummaryMonsterSlot::update(const MonsterRef& monster) {
  if (monster) {
    _visual->set_data_source(monster);
    _visual->set_visible(true);
    return;
  }
  _visual->set_data_source(nullptr);
  _visual->set_visible(false);
  set_hover_visual(false);
}

MonsterRef RunSummaryMonsterSlot::get_monster() const {
  if (!_visual->visible()) return nullptr;
  return _visual->get_current_monster();
}

bool RunSummaryMonsterSlot::hover_visual() const { return _marker->visible(); }

// Refuses to light an empty slot, but turning off is always allowed. Returning when nothing
// changes keeps the sound to the moment the marker appears: two calls with true play it once.
void RunSummaryMonsterSlot::set_hover_visual(bool on) {
  if (on && !get_monster()) return;
  if (_marker->visible() == on) return;
  _marker->set_visible(on);
  if (on && hover_sfx) hover_sfx->play();
}

void RunSummaryMonsterSlot::on_mouse_enter() {
  if (!get_monster()) return;
  set_hover_visual(true);
  hovered.emit(this);
}

// Unlike entering, leaving emits even for an empty slot, so listeners can get unhovered without a
// hovered before it.
void RunSummaryMonsterSlot::on_mouse_exit() {
  set_hover_visual(false);
  unhovered.emit(this);
}

// A repeated touch emits hovered again, though the marker and its sound don't restart. A right
// press asks for inspection. Other events, and presses on an empty slot, go on to Control.
bool RunSummaryMonsterSlot::gui_input(const InputEvent& event) {
  // A finger has no hover: touching a creature reads it as the pointer would.
  if (event.type == InputEventType::SCREEN_TOUCH && event.pressed && get_monster()) {
    set_hover_visual(true);
    hovered.emit(this);
    return true;
  }
  if (event.type == InputEventType::MOUSE_BUTTON && event.pressed &&
      event.button == static_cast<int>(MouseButton::RIGHT) && get_monster()) {
    inspect_requested.emit(this);
    return true;
  }
  return Control::gui_input(event);
}

}  // namespace kelvari
