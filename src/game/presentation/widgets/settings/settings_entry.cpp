/*
 * Turns presses, drags and left/right actions on a settings row into signals, and shows the value
 * text it is handed. A row stores no setting: an arrow or the volume bar emits, the owner writes
 * the setting and answers through update and update_slider. refresh_input_layout decides which
 * parts show for touch or desktop and queues a sort, which places them by the same flags. The left
 * arrow's disabled flag doubles as the row's active state, so set_active changes the arrows and
 * the focus mode together.
 */
#include "game/presentation/widgets/settings/settings_entry.h"

#include <algorithm>
#include <cmath>

#include "engine/render/canvas.h"
#include "engine/render/texture.h"
#include "engine/ui/gui.h"
#include "game/presentation/settings/settings_manager.h"

namespace kelvari {

const NodeClass& SettingsVolumeBar::static_class() {
  static const NodeClass cls = NodeClass::define<SettingsVolumeBar>("SettingsVolumeBar", [](NodeClass&) {});
  return cls;
}
const NodeClass& SettingsArrow::static_class() {
  static const NodeClass cls = NodeClass::define<SettingsArrow>("SettingsArrow", [](NodeClass&) {});
  return cls;
}
const NodeClass& SettingsEntry::static_class() {
  static const NodeClass cls = NodeClass::define<SettingsEntry>("SettingsEntry", [](NodeClass&) {});
  return cls;
}

namespace {
// Values closer than this are one value: tenths computed two ways differ in the last bits.
constexpr double SAME_VALUE = 1e-6;
}  // namespace

// ---- SettingsVolumeBar ----

SettingsVolumeBar::SettingsVolumeBar() {
  set_name("VolumeBar");
  set_mouse_filter(MouseFilter::STOP);
  set_custom_minimum_size({LABEL_GUTTER + MIN_USABLE, BAR_HEIGHT});
}

double SettingsVolumeBar::segment_width(double width) {
  // The gutter for the percent text comes off first, then the nine gaps. A 220 px bar gives 180
  // usable, (180 - 9) / 10 = 17.1, so 17 px segments and a 179 px track. Flooring keeps segment
  // edges on whole pixels.
  const double usable = std::max(width - LABEL_GUTTER, MIN_USABLE);
  return std::max(1.0, std::floor((usable - (SEGMENTS - 1) * GAP) / SEGMENTS));
}

Rect2 SettingsVolumeBar::track_rect() const {
  const double seg = segment_width(size().x);
  return {0, std::floor((size().y - BAR_HEIGHT) / 2), seg * SEGMENTS + GAP * (SEGMENTS - 1), BAR_HEIGHT};
}

Rect2 SettingsVolumeBar::segment_rect(int index) const {
  const Rect2 track = track_rect();
  const double seg = segment_width(size().x);
  return {track.position.x + index * (seg + GAP), track.position.y, seg, BAR_HEIGHT};
}

int SettingsVolumeBar::filled_segments() const { return static_cast<int>(std::lround(_value * SEGMENTS)); }

double SettingsVolumeBar::value_at(double x) const {
  const Rect2 track = track_rect();
  // Rounds to the nearest tenth, so the left half of the first segment gives 0. On a 179 px track
  // x = 100 is 5.59 segments, which gives 0.6; past the right end the clamp holds 1.0.
  const double raw = (x - track.position.x) / std::max(1.0, track.size.x);
  return std::clamp(std::round(raw * SEGMENTS) / SEGMENTS, 0.0, 1.0);
}

void SettingsVolumeBar::set_value_no_signal(double v) {
  // NaN or infinity becomes 0 before the clamp, because a NaN would pass through std::clamp
  // unchanged.
  v = std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0);
  if (std::abs(v - _value) <= SAME_VALUE) return;
  _value = v;
  queue_redraw();
}

void SettingsVolumeBar::press_at(double x) {
  // A drag past the left edge keeps the last value, while one past the right edge sets full
  // volume.
  if (x < 0) return;
  const double v = value_at(x);
  // A drag sends many motion events within one tenth; only a change of tenth emits. _value is set
  // before the emit, so a listener that calls set_value_no_signal with the same value finds
  // nothing to do.
  if (std::abs(v - _value) <= SAME_VALUE) return;
  _value = v;
  queue_redraw();
  value_changed.emit(_value);
}

bool SettingsVolumeBar::gui_input(const InputEvent& e) {
  if (Control::gui_input(e)) return true;
  if (e.is_mouse_button(MouseButton::LEFT) && e.pressed) {
    press_at(e.position.x);
    return true;
  }
  if (e.type == InputEventType::MOUSE_MOTION && (e.button_mask & mouse_button_bit(MouseButton::LEFT))) {
    press_at(e.position.x);
    return true;
  }
  return false;
}

void SettingsVolumeBar::draw_control(Canvas& canvas) {
  const int filled = filled_segments();
  for (int i = 0; i < SEGMENTS; ++i) canvas.draw_rect(segment_rect(i), i < filled ? FILLED : EMPTY);
  Control::draw_control(canvas);
}

// ---- SettingsArrow ----

void SettingsArrow::set_large(bool large) {
  _large = large;
  set_texture_normal(large ? SettingsEntry::ARROW_LARGE : SettingsEntry::ARROW);
  set_texture_pressed(large ? SettingsEntry::ARROW_PRESSED_LARGE : SettingsEntry::ARROW_PRESSED);
  set_texture_disabled(large ? SettingsEntry::ARROW_DISABLED_LARGE : SettingsEntry::ARROW_DISABLED);
  // The button's size comes from the row's sort, not from the picture, so the touch area can be
  // wider than the arrow drawn in it.
  set_ignore_texture_size(true);
  queue_redraw();
}

void SettingsArrow::draw_control(Canvas& canvas) {
  // Plain hover has no picture of its own and falls through to the normal one.
  const std::string* pick = &texture_normal();
  const DrawMode mode = draw_mode();
  if (mode == DrawMode::DISABLED)
    pick = &texture_disabled();
  else if (mode == DrawMode::PRESSED || mode == DrawMode::HOVER_PRESSED)
    pick = &texture_pressed();
  if (auto tex = TextureCache::instance().get(*pick)) {
    const Vec2 t{static_cast<double>(tex->width()), static_cast<double>(tex->height())};
    // Floored so that an odd difference in size does not put the picture on half a pixel.
    const Vec2 at{std::floor((size().x - t.x) / 2), std::floor((size().y - t.y) / 2)};
    canvas.draw_texture_rect(tex, {at, t}, {}, points_left);
  }
  Control::draw_control(canvas);
}

// ---- SettingsEntry ----

SettingsEntry::SettingsEntry() : SettingsEntry("SettingsEntry", "") {}

SettingsEntry::SettingsEntry(std::string name, std::string label_key) {
  set_name(std::move(name));
  set_focus_mode(FocusMode::ALL);
  set_mouse_filter(MouseFilter::STOP);
  _label = make_child<Label>(std::move(label_key));
  _label->set_name("Label");
  _label->set_vertical_alignment(VAlign::CENTER);
  _label->set_clip_text(true);
  // Both labels ignore the mouse so that a press on the text reaches the row and emits activated.
  _label->set_mouse_filter(MouseFilter::IGNORE);
  _left = make_child<SettingsArrow>("LeftArrow");
  _left->points_left = true;
  _right = make_child<SettingsArrow>("RightArrow");
  for (SettingsArrow* a : {_left, _right}) {
    // The row itself holds the focus and handles left and right, so the arrows must not become
    // focus stops of their own.
    a->set_focus_mode(FocusMode::NONE);
    a->set_large(false);
  }
  _value = make_child<Label>();
  _value->set_name("Value");
  _value->set_horizontal_alignment(HAlign::CENTER);
  _value->set_vertical_alignment(VAlign::CENTER);
  _value->set_clip_text(true);
  _value->set_mouse_filter(MouseFilter::IGNORE);
  _bar = make_child<SettingsVolumeBar>();
  _bar->set_visible(false);
  _left->pressed.connect([this] { decremented.emit(); });
  _right->pressed.connect([this] { incremented.emit(); });
  _bar->value_changed.connect([this](double v) { slider_changed.emit(v); });
  set_custom_minimum_size({0, DESKTOP_HEIGHT});
}

void SettingsEntry::refresh_input_layout() {
  const SettingsManager* settings = SettingsManager::find();
  // Without a settings manager the row gets the desktop layout.
  refresh_input_layout(settings && settings->is_touch_mode());
}

void SettingsEntry::refresh_input_layout(bool touch) {
  // Every change re-texts all rows; a row whose layout is already right costs nothing.
  const bool slider_now = touch && slider_mode;
  const bool arrows_now = !(touch && (slider_mode || hide_arrows_on_touch));
  // _laid_out forces the first pass, since the initial flags already look like a finished desktop
  // layout. The two visibility checks catch slider_mode or hide_arrows_on_touch being changed
  // after an earlier pass.
  if (_laid_out && _touch == touch && _bar->visible() == slider_now && _left->visible() == arrows_now) return;
  _laid_out = true;
  _touch = touch;
  set_custom_minimum_size({0, touch ? TOUCH_HEIGHT : DESKTOP_HEIGHT});
  for (Label* l : {_label, _value}) {
    if (touch)
      l->add_theme_font_size_override("font_size", TOUCH_TEXT_SIZE);
    else
      l->remove_theme_override(Theme::Item::FONT_SIZE, "font_size");
  }
  const bool slider = touch && slider_mode;
  const bool arrows = !(touch && (slider_mode || hide_arrows_on_touch));
  _bar->set_visible(slider);
  _left->set_visible(arrows);
  _right->set_visible(arrows);
  _left->set_large(touch);
  _right->set_large(touch);
  update_minimum_size();
  queue_sort();
}

Vec2 SettingsEntry::get_minimum_size() const {
  const double arrow = _touch ? TOUCH_ARROW_WIDTH : DESKTOP_ARROW_WIDTH;
  // 60 px is the least room for the label: a desktop row needs 132 + 32 + 60 = 224 px, a touch row
  // 132 + 88 + 60 = 280 px. Hidden arrows still count, so the width depends on the input kind
  // alone.
  return {VALUE_WIDTH + 2 * arrow + 60, _touch ? TOUCH_HEIGHT : DESKTOP_HEIGHT};
}

void SettingsEntry::sort() {
  // Laying out starts while the constructor still adds the parts.
  if (!_label || !_left || !_right || !_value || !_bar) return;
  const double w = size().x, h = size().y;
  const double arrow = _touch ? TOUCH_ARROW_WIDTH : DESKTOP_ARROW_WIDTH;
  // The value region is right-aligned and the label takes the rest less 4 px. A 300 px desktop row
  // has a 164 px region starting at 136: label 0 to 132, arrows at 136 and 284, value from 152 to
  // 284.
  const double region = VALUE_WIDTH + 2 * arrow;
  const double left_edge = w - region;
  _label->set_rect({0, 0, std::max(0.0, left_edge - 4), h});
  _left->set_rect({left_edge, 0, arrow, h});
  _right->set_rect({w - arrow, 0, arrow, h});
  if (_bar->visible()) {
    // The bar covers the whole region, but its segments stop short of the gutter where the percent
    // text sits. A press on that text therefore lands past the track and gives 1.0.
    _bar->set_rect({left_edge, 0, region, h});
    _value->set_rect({w - SettingsVolumeBar::LABEL_GUTTER, 0, SettingsVolumeBar::LABEL_GUTTER, h});
  } else if (_left->visible()) {
    _value->set_rect({left_edge + arrow, 0, VALUE_WIDTH, h});
  } else {
    _value->set_rect({left_edge, 0, region, h});
  }
}

void SettingsEntry::update(const std::string& text, bool literal) {
  if (_value->auto_translate() != !literal) _value->set_auto_translate(!literal);
  if (_value->text() != text) _value->set_text(text);
}

void SettingsEntry::set_active(bool is_active) {
  _left->set_disabled(!is_active);
  _right->set_disabled(!is_active);
  // An inactive row drops out of focus navigation and gives up focus it already has. The owner
  // must rewire focus neighbours afterwards.
  set_focus_mode(is_active ? FocusMode::ALL : FocusMode::NONE);
  if (!is_active && has_focus()) release_focus();
}

bool SettingsEntry::gui_input(const InputEvent& e) {
  if (Control::gui_input(e)) return true;
  if (!is_active()) return false;
  if (const Gui* g = gui()) {
    if (g->actions().is_action_pressed(e, "ui_left", true)) {
      decremented.emit();
      return true;
    }
    if (g->actions().is_action_pressed(e, "ui_right", true)) {
      incremented.emit();
      return true;
    }
  }
  if (e.is_mouse_button(MouseButton::LEFT) && e.pressed) {
    activated.emit();
    return true;
  }
  return false;
}

}  // namespace kelvari
