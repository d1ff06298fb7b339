/*
 * Builds two panels in code: a question whose two buttons only report presses, and a speech box
 * that reveals its text over time. For the question, set_message restores the recorded offsets and
 * picks a label width; keep_on_screen then measures the laid-out popup and shifts those same
 * offsets. For the speech box, display_text starts a reveal, process turns frame time into
 * characters, and the character just revealed sets the next delay. Both hide through
 * play_widget_hide and simply turn invisible when it returns false.
 */
#include "game/presentation/widgets/common/confirm_popup.h"

#include <algorithm>
#include <cmath>

#include "engine/core/os/os_services.h"
#include "engine/scene/animation.h"
#include "engine/scene/scene_tree.h"
#include "engine/text/utf8.h"
#include "engine/ui/text_measure.h"
#include "game/presentation/resource_loader/global_resource_loader.h"
#include "game/presentation/widgets/common/auto_shrink.h"
#include "game/presentation/widgets/common/widget_scenes.h"

namespace kelvari {

const NodeClass& ConfirmPopup::static_class() {
  static const NodeClass cls = NodeClass::define<ConfirmPopup>("ConfirmPopup", bind_scene_widget_members);
  return cls;
}
const NodeClass& DialogueBox::static_class() {
  static const NodeClass cls = NodeClass::define<DialogueBox>("DialogueBox", bind_scene_widget_members);
  return cls;
}

// ---- ConfirmPopup ----

ConfirmPopup::ConfirmPopup() {
  set_name("ConfirmPopup");
  set_theme_type_variation("PopupPanel");
  add_theme_stylebox_override("panel", nine_patch_box("art/ui/themes/panel.png", 8));
  auto* margin = make_child<MarginContainer>();
  for (const char* side : {"margin_left", "margin_top", "margin_right", "margin_bottom"})
    margin->add_theme_constant_override(side, 10);
  auto* column = margin->make_child<VBoxContainer>();
  column->add_theme_constant_override("separation", 8);
  _label = column->make_child<Label>();
  _label->set_name("Message");
  _label->set_autowrap(true);
  _label->set_horizontal_alignment(HAlign::CENTER);
  _label->set_custom_minimum_size({200, 0});
  auto* row = column->make_child<HBoxContainer>();
  row->set_name("Buttons");
  row->set_h_size_flags(SIZE_SHRINK_CENTER);
  row->add_theme_constant_override("separation", 12);
  _confirm = row->make_child<Button>("ui.confirm.label");
  _confirm->set_name("ConfirmButton");
  _cancel = row->make_child<Button>("ui.cancel.label");
  _cancel->set_name("CancelButton");
  for (Button* b : {_confirm, _cancel}) {
    b->set_focus_mode(FocusMode::ALL);
    b->set_custom_minimum_size({96, 28});
  }
  // Neighbour paths start at the button itself, so "../CancelButton" climbs to the row and finds
  // the sibling by the name set above. Renaming a button means changing the other one's path too.
  _confirm->set_focus_neighbor(SIDE_RIGHT, "../CancelButton");
  _cancel->set_focus_neighbor(SIDE_LEFT, "../ConfirmButton");
  // A press does not hide the popup; whoever listens has to call hide_popup.
  _confirm->pressed.connect([this] { confirmed.emit(); });
  _cancel->pressed.connect([this] { cancelled.emit(); });
  set_visible(false);
}

// Must run before the label width or the offsets are changed, since whatever they hold at that
// moment becomes the baseline for later messages.
void ConfirmPopup::remember_authored_layout() {
  for (Side s : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) _authored_offsets[s] = offset(s);
  _authored_label_width = _label->custom_minimum_size().x;
  _remembered = true;
}

void ConfirmPopup::on_enter_tree() {
  PanelContainer::on_enter_tree();
  // Entering the tree a second time must not record a lifted popup as the authored layout.
  if (!_remembered) remember_authored_layout();
}

// Half the one-line width rarely suffices exactly, because lines break at words. A 500 px text at
// font size 16 and authored width 200 starts at 250, then tries 258, 266 and so on. At
// MAX_LABEL_WIDTH the search stops even if the text is still taller than two lines. The authored
// width must not exceed that maximum, as std::clamp needs ordered bounds.
double ConfirmPopup::fit_label_width(const TextMeasurer& measurer, const std::string& font, int font_size,
                                     const std::string& text, double authored_width) {
  const double one_line = measurer.string_size(font, font_size, text).x;
  double width = std::clamp(std::ceil(one_line / 2), authored_width, MAX_LABEL_WIDTH);
  // The extra half pixel absorbs rounding: with 20 px lines the limit is 40.5, which admits two
  // lines and rejects three.
  const double allowed = measurer.line_height(font, font_size) * TARGET_LINES + 0.5;
  // A font size of 0 would widen by nothing and never end.
  const double step = std::max(1.0, font_size / 2.0);
  while (width < MAX_LABEL_WIDTH) {
    if (measurer.multiline_size(font, font_size, text, width).y <= allowed) break;
    width = std::min(MAX_LABEL_WIDTH, width + step);
  }
  return width;
}

void ConfirmPopup::set_message(const std::string& text) {
  if (!_remembered) remember_authored_layout();
  _label->set_text(text);
  // Undoes an earlier lift by keep_on_screen; otherwise the lifts of successive messages would add
  // up.
  for (Side s : {SIDE_LEFT, SIDE_TOP, SIDE_RIGHT, SIDE_BOTTOM}) set_offset(s, _authored_offsets[s]);
  const double width = fit_label_width(text_measurer(), _label->get_theme_font(), _label->get_theme_font_size(),
                                       _label->displayed_text(), _authored_label_width);
  _label->set_custom_minimum_size({width, _label->custom_minimum_size().y});
}

// The popup is made visible at alpha 0 so that it gets laid out without being seen, then measured
// after two frames. Outside a tree it returns without changing anything.
Task<> ConfirmPopup::keep_on_screen() {
  NodeRef<ConfirmPopup> self(this);
  SceneTree* t = tree();
  if (!t) co_return;
  const bool was_visible = visible();
  const Color was_modulate = modulate();
  set_modulate(Color{was_modulate.r, was_modulate.g, was_modulate.b, 0});
  set_visible(true);
  co_await wait_frames(*t, 2);
  // The popup may have been freed during the wait, so no member may be touched before this check.
  if (!self) co_return;
  // With a 360 px viewport the limit is 352; a popup at y 300 that is 80 tall ends at 380 and is
  // lifted by 28. Moving top and bottom alike keeps its height.
  const double overshoot = global_rect().position.y + size().y - (t->viewport_size().y - SCREEN_MARGIN);
  if (overshoot > 0) {
    set_offset(SIDE_TOP, offset(SIDE_TOP) - overshoot);
    set_offset(SIDE_BOTTOM, offset(SIDE_BOTTOM) - overshoot);
  }
  set_visible(was_visible);
  set_modulate(Color{was_modulate.r, was_modulate.g, was_modulate.b, 1});
}

void ConfirmPopup::show_popup() {
  // The size changes with the message, so the centre is worked out anew at each showing.
  set_pivot_offset(size() * 0.5);
  play_widget_show(*this);
}

Task<> ConfirmPopup::hide_popup() {
  NodeRef<ConfirmPopup> self(this);
  AnimationPlayer* player = widget_animation(*this);
  if (!play_widget_hide(*this)) {
    set_visible(false);
    co_return;
  }
  // Awaiting callers go on once the popup is gone.
  while (self && player->is_playing("hide")) {
    // Out of the tree there are no frames to wait for, so the wait ends. The loop condition tests
    // self again after each frame because the popup may be gone by then.
    SceneTree* t = self->tree();
    if (!t) break;
    co_await wait_frames(*t, 1);
  }
}

// ---- DialogueBox ----

DialogueBox::DialogueBox() {
  set_name("DialogueBox");
  set_theme_type_variation("SpeechPanel");
  add_theme_stylebox_override("panel", nine_patch_box("art/ui/themes/panel_light.png", 8));
  auto* margin = make_child<MarginContainer>();
  for (const char* side : {"margin_left", "margin_top", "margin_right", "margin_bottom"})
    margin->add_theme_constant_override(side, 8);
  _label = margin->make_child<RichTextLabel>();
  _label->set_name("Speech");
  // Every speaker hands the box a line it has already translated, often with
  // names filled in; looking that line up again as a key only logs misses.
  _label->set_auto_translate(false);
  _label->set_autowrap(true);
  _label->set_fit_content(true);
  _label->set_custom_minimum_size({260, 0});
  set_visible(false);
}

void DialogueBox::on_enter_tree() {
  PanelContainer::on_enter_tree();
  set_process(true);
  reset_mobile_font_size();
}

void DialogueBox::reset_mobile_font_size() {
  if (!os_services().is_mobile()) return;
  // The old override has to go first, or the next line would read the already scaled size and each
  // call would scale it again.
  _label->remove_theme_override(Theme::Item::FONT_SIZE, "normal_font_size");
  const int scaled = _label->get_theme_font_size("normal_font_size");
  _label->add_theme_font_size_override("normal_font_size",
                                       static_cast<int>(std::lround(scaled / GlobalResourceLoader::MOBILE_TEXT_SCALE)));
}

// Each mark pauses on its own, so "..." takes three times SPEED_PERIOD, 1.5 seconds. Other marks,
// such as a semicolon, get the default.
double DialogueBox::delay_after(char32_t revealed) {
  if (revealed == U',') return SPEED_COMMA;
  if (revealed == U'.' || revealed == U'!' || revealed == U'?') return SPEED_PERIOD;
  return SPEED_DEFAULT;
}

// Starting over during a reveal drops the old one without its finished signal. An empty text still
// emits the signal, once the first delay has passed.
void DialogueBox::display_text(const std::string& text) {
  reset_mobile_font_size();
  play_widget_show(*this);
  _label->set_text(text);
  // Read after set_text, so that _plain holds the new text with its markup removed and its indexes
  // match the visible character count.
  _plain = utf8_decode(_label->get_parsed_text());
  _visible = 0;
  _label->set_visible_characters(0);
  _gathered = 0;
  _delay = SPEED_DEFAULT;
  _revealing = true;
}

// Ends a running reveal without emitting text_reveal_finished; -1 shows all characters.
void DialogueBox::set_text(const std::string& text) {
  reset_mobile_font_size();
  _revealing = false;
  _label->set_text(text);
  _label->set_visible_characters(-1);
}

void DialogueBox::hide_text() {
  // A reveal under way goes on unseen and still ends with its signal.
  if (!play_widget_hide(*this)) set_visible(false);
}

void DialogueBox::reveal_one() {
  ++_visible;
  const int total = static_cast<int>(_plain.size());
  _label->set_visible_characters(_visible >= total ? -1 : _visible);
  if (_visible >= total) {
    // Cleared before the signal, so a listener may call display_text at once; the return then
    // keeps the new reveal's delay from being overwritten. The signal comes with the last
    // character, without the pause a final period would bring.
    _revealing = false;
    text_reveal_finished.emit();
    return;
  }
  _delay = delay_after(_plain[static_cast<size_t>(_visible - 1)]);
}

void DialogueBox::process(double delta) {
  if (!_revealing) return;
  _gathered += delta;
  // A small tolerance, so a frame time that is the delay to the last bit still reveals.
  while (_revealing && _gathered + 1e-9 >= _delay) {
    // Subtracting keeps the remainder: a 0.035 s frame at the default delay reveals three
    // characters and carries 0.005 s over.
    _gathered -= _delay;
    reveal_one();
  }
}

}  // namespace kelvari
