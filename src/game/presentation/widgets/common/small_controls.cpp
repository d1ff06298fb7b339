/*
 * Small controls that react to engine callbacks: per-frame processing drives the floating text and
 * the scroll bar watch, while mouse and focus events show and hide labels and tooltips. The
 * classes are described to the engine first, so scene files can create them. Child controls that
 * the code needs are made in the constructors, before any callback can reach for them.
 */
#include "game/presentation/widgets/common/small_controls.h"

#include <algorithm>

#include "engine/core/os/os_services.h"
#include "engine/scene/scene_tree.h"
#include "game/presentation/input/input_manager.h"

namespace kelvari {

// For classes that expose no properties or methods of their own to scene files. A class that does,
// such as LinkedButton, writes this function out by hand.
#define KELVARI_COMMON_CLASS(T)                                               \
  const NodeClass& T::static_class() {                                        \
    static const NodeClass cls = NodeClass::define<T>(#T, [](NodeClass&) {}); \
    return cls;                                                               \
  }
KELVARI_COMMON_CLASS(BuffPopup)
KELVARI_COMMON_CLASS(LabeledButton)
KELVARI_COMMON_CLASS(LocalTooltip)
KELVARI_COMMON_CLASS(AutoScrollBarResizer)
#undef KELVARI_COMMON_CLASS

const NodeClass& LinkedButton::static_class() {
  static const NodeClass cls = NodeClass::define<LinkedButton>("LinkedButton", [](NodeClass& c) {
    c.property<LinkedButton>(
        "link_url", [](const LinkedButton& b) { return b.link_url; },
        [](LinkedButton& b, const std::string& v) { b.link_url = v; });
    c.method<LinkedButton>("open_link", &LinkedButton::open_link);
  });
  return cls;
}

// ---- BuffPopup ----

BuffPopup::BuffPopup() {
  set_auto_translate(false);
  set_mouse_filter(MouseFilter::IGNORE);
  set_horizontal_alignment(HAlign::CENTER);
}

// Colour, opacity and scale are reset because an earlier run ends fully transparent. A negative
// _time means idle, so setting it to 0 is what marks the popup as playing.
void BuffPopup::play_animation(const std::string& text, const Color& color) {
  set_text(text);
  add_theme_color_override("font_color", color);
  set_modulate(Color{1, 1, 1, 1});
  set_scale({1, 1});
  // Restarts from the start: a second buff while one floats replaces it.
  if (_time < 0) _start = position();
  set_position(_start);
  _time = 0;
  set_visible(true);
  set_process(true);
}

void BuffPopup::process(double delta) {
  if (_time < 0) return;
  _time += delta;
  // Progress from 0 to 1, capped so that a long frame cannot overshoot the rise or push the
  // opacity below zero. At 0.6 s of 0.8 t is 0.75: the text has risen 9 of its 12 pixels and its
  // opacity is 0.5.
  const double t = std::min(1.0, _time / DURATION);
  // Rises, then fades over its second half.
  set_position({_start.x, _start.y - RISE * t});
  set_modulate(Color{1, 1, 1, t < 0.5 ? 1.0 : 1.0 - (t - 0.5) * 2});
  if (t >= 1.0) {
    _time = -1;
    set_process(false);
    // Emitted last, once the popup is idle again, so a listener may start the next animation from
    // its handler without having it switched off here.
    animation_finished.emit();
  }
}

// ---- LabeledButton ----

LabeledButton::LabeledButton() {
  set_focus_mode(FocusMode::ALL);
  _label = make_child<Label>();
  _label->set_name("Label");
  _label->set_mouse_filter(MouseFilter::IGNORE);
  _label->set_visible(false);
}

void LabeledButton::set_label_str_key(std::string key) {
  // A key: the label translates it, again after a language change.
  _label->set_text(std::move(key));
}

void LabeledButton::on_mouse_enter() {
  TextureButton::on_mouse_enter();
  _label->set_visible(true);
}
void LabeledButton::on_mouse_exit() {
  TextureButton::on_mouse_exit();
  _label->set_visible(false);
}
void LabeledButton::on_focus_enter() {
  TextureButton::on_focus_enter();
  InputManager* input = InputManager::find();
  // Focus can also arrive while the pointer is in use; the label then follows hover alone.
  if (input && input->is_using_controller()) _label->set_visible(true);
}
void LabeledButton::on_focus_exit() {
  TextureButton::on_focus_exit();
  InputManager* input = InputManager::find();
  if (input && input->is_using_controller()) _label->set_visible(false);
}

// ---- LinkedButton ----

LinkedButton::LinkedButton() { set_focus_mode(FocusMode::ALL); }

void LinkedButton::open_link() {
  if (!link_url.empty()) os_services().open_url(link_url);
}

// ---- LocalTooltip ----

LocalTooltip::LocalTooltip() { set_mouse_filter(MouseFilter::PASS); }

// The container starts hidden and shows on hover. Passing null detaches the current one without
// changing its visibility.
void LocalTooltip::set_tooltip_container(Control* container) {
  _container = container;
  if (container) container->set_visible(false);
}

void LocalTooltip::on_mouse_enter() {
  if (Control* c = _container.get()) c->set_visible(true);
}

void LocalTooltip::on_mouse_exit() {
  if (Control* c = _container.get()) c->set_visible(false);
  if (hide_tooltip_on_unhover) hide_tooltip_on_unhover();
}

// ---- AutoScrollBarResizer ----

AutoScrollBarResizer::AutoScrollBarResizer() { set_process(true); }

void AutoScrollBarResizer::process(double) {
  ScrollBar* bar = v_scroll_bar();
  const bool now = bar && bar->visible() && bar->size().x > 0;
  // Acts only when the bar appears or disappears; without this the parent would be widened again
  // on every frame.
  if (now == _bar_shown) return;
  _bar_shown = now;
  Control* parent = parent_control();
  if (!parent) return;
  Vec2 min = parent->custom_minimum_size();
  if (now) {
    // A bar 8 pixels wide adds 11 to the parent's minimum width, so the content keeps its room
    // beside the bar.
    _grown_by = bar->size().x + EXTRA;
    min.x += _grown_by;
  } else {
    min.x = std::max(0.0, min.x - ((bar ? bar->size().x : 0) + EXTRA));
  }
  parent->set_custom_minimum_size(min);
}

}  // namespace kelvari
