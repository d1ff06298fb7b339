/*
 * Turns pointer, key and pad events into presses and draws the buttons that show them. Input
 * reaches BaseButton::gui_input, which tracks the held state and calls activate; that flips a
 * toggle through set_pressed and then reports the press, to the group last. For drawing, draw_mode
 * condenses the disabled, hovered, pressed and held flags into one value, from which Button picks
 * a style box and text colour and TextureButton a picture. A button's minimum size and its drawing
 * measure the same text and icon, so the two have to change together.
 */
#include "engine/ui/button.h"

#include <algorithm>
#include <cmath>

#include "engine/core/translation.h"
#include "engine/render/texture.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui_draw.h"

namespace kelvari {

// ---- ButtonGroup ----

void ButtonGroup::add(BaseButton* b) {
  // The NodeRef entries test false once their button is gone, so each join also sweeps out dead
  // ones. Duplicates are not looked for here; set_button_group leaves the old group before it
  // joins.
  std::erase_if(_members, [](const auto& r) { return !r; });
  _members.emplace_back(b);
}

void ButtonGroup::remove(BaseButton* b) {
  std::erase_if(_members, [b](const auto& r) { return !r || r.get() == b; });
}

// The result is a copy, so set_pressed can walk it while toggled handlers add members to the group
// or take them out.
std::vector<BaseButton*> ButtonGroup::buttons() const {
  std::vector<BaseButton*> out;
  for (const auto& r : _members)
    if (r) out.push_back(r.get());
  return out;
}

// Members are tried in joining order. For a member whose toggle mode was switched off, is_pressed
// means held down, so such a button can be returned too.
BaseButton* ButtonGroup::pressed_button() const {
  for (BaseButton* b : buttons())
    if (b->is_pressed()) return b;
  return nullptr;
}

// ---- BaseButton ----

const NodeClass& BaseButton::static_class() {
  static const NodeClass cls = NodeClass::define<BaseButton>("BaseButton", [](NodeClass& c) {
    c.property<BaseButton>("disabled", &BaseButton::disabled, &BaseButton::set_disabled);
    c.property<BaseButton>("toggle_mode", &BaseButton::toggle_mode, &BaseButton::set_toggle_mode);
    // Writing this property uses the silent setter: toggled is not emitted and the group's other
    // members keep their state. The value is ignored while toggle mode is off, so toggle_mode has
    // to be set first.
    c.property<BaseButton>("button_pressed", &BaseButton::is_pressed, &BaseButton::set_pressed_no_signal);
    c.property<BaseButton>("action_mode", &BaseButton::action_mode, &BaseButton::set_action_mode);
    c.names({"press", "release"});
    c.method<BaseButton>("activate", &BaseButton::activate);
    c.signal<BaseButton>("pressed", &BaseButton::pressed);
    c.signal<BaseButton>("toggled", &BaseButton::toggled);
    c.signal<BaseButton>("button_down", &BaseButton::button_down);
    c.signal<BaseButton>("button_up", &BaseButton::button_up);
  });
  return cls;
}

BaseButton::BaseButton() {
  set_focus_mode(FocusMode::ALL);
  set_default_cursor_shape(CursorShape::POINTING_HAND);
}

BaseButton::~BaseButton() {
  // The group is shared and can outlive this button, so the button takes itself off the list.
  if (_group) _group->remove(this);
}

void BaseButton::set_disabled(bool on) {
  if (on == _disabled) return;
  _disabled = on;
  // Ends a press in progress. If the button is enabled again before the mouse comes up, gui_input
  // finds nothing held and neither activates nor emits button_up. The toggle state is kept.
  _held = false;
  queue_redraw();
}

void BaseButton::set_toggle_mode(bool on) {
  _toggle_mode = on;
  // The stored state is dropped without a toggled signal; from here on is_pressed reports _held
  // instead.
  if (!on) _pressed = false;
  queue_redraw();
}

// Touches this button alone. Within a group, the caller has to see to it that no second member
// ends up pressed.
void BaseButton::set_pressed_no_signal(bool on) {
  if (!_toggle_mode) return;
  _pressed = on;
  queue_redraw();
}

void BaseButton::set_pressed(bool on) {
  if (!_toggle_mode || on == _pressed) return;
  // The new state is stored before any signal goes out. With A pressed and B being pressed, B is
  // set first, then A is released and emits toggled(false), and B's toggled(true) comes last. The
  // nested calls pass false, which skips the group loop, so the recursion is one level deep.
  _pressed = on;
  queue_redraw();
  if (on && _group) {
    for (BaseButton* other : _group->buttons())
      if (other != this) other->set_pressed(false);
  }
  toggled.emit(on);
}

// Joining forces toggle mode on, because set_pressed does nothing without it. Passing null leaves
// the group but keeps toggle mode and the current state.
void BaseButton::set_button_group(std::shared_ptr<ButtonGroup> group) {
  if (_group) _group->remove(this);
  _group = std::move(group);
  if (_group) {
    _group->add(this);
    _toggle_mode = true;
  }
}

void BaseButton::activate() {
  if (_disabled) return;
  // Handlers of toggled and pressed may free this button. The reference then tests false, and the
  // checks after each emit keep the rest of the function off a dead object.
  NodeRef<BaseButton> self(this);
  if (_toggle_mode) {
    if (_group && _pressed && !_group->allow_unpress()) {
      // The pressed radio button stays pressed; the press is still reported.
    } else {
      set_pressed(!_pressed);
    }
  }
  if (!self) return;
  pressed.emit();
  if (self && _group) _group->pressed.emit(this);
}

// Disabled wins over everything else. Including _held makes a toggle button look pressed while the
// mouse is down on it, although its state changes only on activation: an unpressed toggle held
// under the pointer gives HOVER_PRESSED.
BaseButton::DrawMode BaseButton::draw_mode() const {
  if (_disabled) return DrawMode::DISABLED;
  const bool down = is_pressed() || _held;
  if (is_hovered()) return down ? DrawMode::HOVER_PRESSED : DrawMode::HOVER;
  return down ? DrawMode::PRESSED : DrawMode::NORMAL;
}

void BaseButton::on_focus_exit() {
  // A release that arrives after the focus has moved on finds nothing held, so it does not
  // activate the button.
  _held = false;
  queue_redraw();
}

bool BaseButton::gui_input(const InputEvent& e) {
  if (Control::gui_input(e)) return true;
  if (e.is_mouse_button(MouseButton::LEFT)) {
    // A disabled button still consumes left clicks, whereas key and pad events are passed on with
    // false further down.
    if (_disabled) return true;
    if (e.pressed) {
      _held = true;
      queue_redraw();
      button_down.emit();
      if (_action_mode == ActionMode::PRESS) activate();
      return true;
    }
    // The press did not start here, or was dropped by set_disabled or a focus loss; the release is
    // consumed without effect.
    if (!_held) return true;
    _held = false;
    queue_redraw();
    button_up.emit();
    // Dragging off the button before letting go calls the press off: button_up is still emitted,
    // but activate is not reached. In PRESS mode activation already happened on the way down.
    if (!e.canceled && _action_mode == ActionMode::RELEASE && has_point(e.position)) activate();
    return true;
  }
  if (e.type == InputEventType::KEY || e.type == InputEventType::PAD_BUTTON) {
    Gui* g = gui();
    if (!g || _disabled) return false;
    // The accept action activates at once, whatever the action mode, and goes through neither
    // _held nor button_down and button_up.
    if (g->actions().is_action_pressed(e, "ui_accept")) {
      activate();
      return true;
    }
    // The release belonging to an accept press is reported as handled too, though nothing happens
    // on it.
    if (g->actions().is_action_released(e, "ui_accept")) return true;
  }
  return false;
}

// ---- Button ----

const NodeClass& Button::static_class() {
  static const NodeClass cls = NodeClass::define<Button>("Button", [](NodeClass& c) {
    c.property<Button>("text", &Button::text, &Button::set_text);
    c.property<Button>("auto_translate", &Button::auto_translate, &Button::set_auto_translate);
    c.property<Button>("icon", &Button::icon, &Button::set_icon);
    c.property<Button>("flat", &Button::flat, &Button::set_flat);
    c.property<Button>("clip_text", &Button::clip_text, &Button::set_clip_text);
  });
  return cls;
}

Button::Button() = default;
Button::Button(std::string text_key) : Button() { _text = std::move(text_key); }

void Button::set_text(std::string text) {
  if (text == _text) return;
  _text = std::move(text);
  update_minimum_size();
  queue_redraw();
}

std::string Button::displayed_text() const { return _auto_translate && !_text.empty() ? tr(_text) : _text; }

void Button::set_auto_translate(bool on) {
  _auto_translate = on;
  update_minimum_size();
}

void Button::set_icon(std::string texture_path) {
  _icon = std::move(texture_path);
  update_minimum_size();
}

void Button::set_flat(bool on) {
  _flat = on;
  queue_redraw();
}

void Button::set_clip_text(bool on) {
  _clip_text = on;
  update_minimum_size();
}

void Button::on_enter_tree() {
  BaseButton::on_enter_tree();
  // The callback captures this, so on_exit_tree disconnects it. A new locale can change the length
  // of the translated text, hence the new minimum size as well as the redraw.
  _locale_connection = Translation::instance().locale_changed.connect([this](const std::string&) {
    update_minimum_size();
    queue_redraw();
  });
}

void Button::on_exit_tree() {
  _locale_connection.disconnect();
  BaseButton::on_exit_tree();
}

// Text and icon sit side by side: widths add up, the greater height counts. A 60x16 text with a
// 20x24 icon and a separation of 4 needs 84x24 plus the style box. Clipped text asks for no width
// but still reserves one line of height.
Vec2 Button::get_minimum_size() const {
  Vec2 content;
  const std::string shown = displayed_text();
  if (!shown.empty() && !_clip_text)
    content = text_measurer().string_size(get_theme_font(), get_theme_font_size(), shown);
  else if (!shown.empty())
    content.y = text_measurer().line_height(get_theme_font(), get_theme_font_size());
  if (!_icon.empty()) {
    if (auto tex = TextureCache::instance().get(_icon)) {
      content.x += tex->width() + (shown.empty() ? 0 : get_theme_constant("h_separation"));
      content.y = std::max(content.y, static_cast<double>(tex->height()));
    }
  }
  // The normal box is used whatever the state, as in content_rect, so hovering or pressing neither
  // resizes the button nor shifts its content.
  return content + get_theme_stylebox("normal")->minimum_size();
}

std::string Button::style_name() const {
  switch (draw_mode()) {
    case DrawMode::NORMAL:
      return "normal";
    case DrawMode::PRESSED:
    case DrawMode::HOVER_PRESSED:
      return "pressed";
    case DrawMode::HOVER:
      return "hover";
    case DrawMode::DISABLED:
      return "disabled";
  }
  return "normal";
}

Color Button::text_color() const {
  switch (draw_mode()) {
    case DrawMode::PRESSED:
    case DrawMode::HOVER_PRESSED:
      return get_theme_color("font_pressed_color");
    case DrawMode::HOVER:
      return get_theme_color("font_hover_color");
    case DrawMode::DISABLED:
      return get_theme_color("font_disabled_color");
    case DrawMode::NORMAL:
      break;
  }
  return get_theme_color("font_color");
}

Rect2 Button::content_rect() const {
  const auto box = get_theme_stylebox("normal");
  return {box->offset(), size() - box->minimum_size()};
}

// A flat button skips only the state's style box; content and focus frame are still drawn.
void Button::draw_control(Canvas& canvas) {
  if (!_flat) draw_style_box(canvas, *get_theme_stylebox(style_name()), {{}, size()});
  const Rect2 area = content_rect();
  const std::string shown = displayed_text();
  const std::string font = get_theme_font();
  const int fsize = get_theme_font_size();
  Vec2 text_size = shown.empty() ? Vec2() : text_measurer().string_size(font, fsize, shown);
  double icon_w = 0;
  if (!_icon.empty()) {
    if (auto tex = TextureCache::instance().get(_icon)) {
      icon_w = tex->width() + (shown.empty() ? 0 : get_theme_constant("h_separation"));
      // Icon and text are centred as one block and floored to whole units. In an area 200 wide, an
      // icon of 20, a separation of 4 and a text of 60 make 84, so the icon starts at 58 and the
      // text at 82. If the texture is not found, icon_w stays 0 and the text is centred alone.
      const double total = icon_w + text_size.x;
      const Vec2 at{std::floor(area.position.x + (area.size.x - total) / 2),
                    std::floor(area.position.y + (area.size.y - tex->height()) / 2)};
      canvas.draw_texture(tex, at, disabled() ? Color{1, 1, 1, 0.5} : Color{});
    }
  }
  if (!shown.empty()) {
    // The full text width is used for centring even when clipping, so a text of 160 in an area of
    // 100 starts at -30 and is cut at both ends. The clip origin is converted to screen space; the
    // pop below must stay paired with this push.
    if (_clip_text) canvas.push_clip(Rect2(screen_transform().xform(area.position), area.size));
    const double total = icon_w + text_size.x;
    const Vec2 at{std::floor(area.position.x + (area.size.x - total) / 2) + icon_w,
                  std::floor(area.position.y + (area.size.y - text_size.y) / 2)};
    draw_text_line(canvas, font, fsize, shown, at, text_color(), get_theme_constant("outline_size"),
                   get_theme_color("font_outline_color"));
    if (_clip_text) canvas.pop_clip();
  }
  if (has_focus() && gui() && gui()->focus_visible())
    draw_style_box(canvas, *get_theme_stylebox("focus"), {{}, size()});
  Control::draw_control(canvas);
}

// ---- CheckBox ----

const NodeClass& CheckBox::static_class() {
  static const NodeClass cls = NodeClass::define<CheckBox>("CheckBox", [](NodeClass&) {});
  return cls;
}

CheckBox::CheckBox() {
  set_toggle_mode(true);
  set_flat(true);
}

Vec2 CheckBox::get_minimum_size() const {
  // The mark is a square with the font size as its side. With a size of 16 and a separation of 4,
  // the box adds 20 to the width and keeps the height at 16 or more.
  const double box = get_theme_font_size();
  Vec2 m = Button::get_minimum_size();
  m.x += box + get_theme_constant("h_separation");
  m.y = std::max(m.y, box);
  return m;
}

void CheckBox::draw_control(Canvas& canvas) {
  const double box = get_theme_font_size();
  // Three nested squares form the mark. For a size of 16 they measure 16, 12 and 8, which leaves a
  // border of 2 and a gap of 2 around the innermost one, drawn only when pressed.
  const Rect2 mark{2, std::floor((size().y - box) / 2), box, box};
  canvas.draw_rect(mark, get_theme_color("font_disabled_color"));
  canvas.draw_rect({mark.position + Vec2(2, 2), mark.size - Vec2(4, 4)}, {0.07, 0.07, 0.09, 1});
  if (is_pressed())
    canvas.draw_rect({mark.position + Vec2(4, 4), mark.size - Vec2(8, 8)}, get_theme_color("font_pressed_color"));
  const std::string shown = displayed_text();
  if (!shown.empty()) {
    const int fsize = get_theme_font_size();
    const Vec2 ts = text_measurer().string_size(get_theme_font(), fsize, shown);
    // Unlike in Button, the text is left-aligned right after the mark: at 22 for a size of 16 and
    // a separation of 4.
    draw_text_line(canvas, get_theme_font(), fsize, shown,
                   {box + 2 + get_theme_constant("h_separation"), std::floor((size().y - ts.y) / 2)}, text_color(),
                   get_theme_constant("outline_size"), get_theme_color("font_outline_color"));
  }
  if (has_focus() && gui() && gui()->focus_visible())
    draw_style_box(canvas, *get_theme_stylebox("focus"), {{}, size()});
  Control::draw_control(canvas);
}

// ---- TextureButton ----

const NodeClass& TextureButton::static_class() {
  static const NodeClass cls = NodeClass::define<TextureButton>("TextureButton", [](NodeClass& c) {
    c.property<TextureButton>("texture_normal", &TextureButton::texture_normal, &TextureButton::set_texture_normal);
    c.property<TextureButton>("texture_pressed", &TextureButton::texture_pressed, &TextureButton::set_texture_pressed);
    c.property<TextureButton>("texture_hover", &TextureButton::texture_hover, &TextureButton::set_texture_hover);
    c.property<TextureButton>("texture_disabled", &TextureButton::texture_disabled,
                              &TextureButton::set_texture_disabled);
    c.property<TextureButton>("texture_focused", &TextureButton::texture_focused, &TextureButton::set_texture_focused);
    c.property<TextureButton>("ignore_texture_size", &TextureButton::ignore_texture_size,
                              &TextureButton::set_ignore_texture_size);
  });
  return cls;
}

void TextureButton::set_texture_normal(std::string path) {
  _normal = std::move(path);
  update_minimum_size();
}

void TextureButton::set_ignore_texture_size(bool on) {
  _ignore_size = on;
  update_minimum_size();
}

Vec2 TextureButton::normal_texture_size() const {
  auto tex = _normal.empty() ? nullptr : TextureCache::instance().get(_normal);
  return tex ? Vec2(tex->width(), tex->height()) : Vec2();
}

Vec2 TextureButton::get_minimum_size() const { return _ignore_size ? Vec2() : normal_texture_size(); }

void TextureButton::draw_control(Canvas& canvas) {
  // A state without a picture of its own falls back to the normal one. The picture is stretched
  // over the whole control, whatever its own size.
  const std::string* pick = &_normal;
  switch (draw_mode()) {
    case DrawMode::PRESSED:
    case DrawMode::HOVER_PRESSED:
      if (!_pressed_tex.empty()) pick = &_pressed_tex;
      break;
    case DrawMode::HOVER:
      if (!_hover.empty()) pick = &_hover;
      break;
    case DrawMode::DISABLED:
      if (!_disabled_tex.empty()) pick = &_disabled_tex;
      break;
    case DrawMode::NORMAL:
      break;
  }
  if (!pick->empty())
    if (auto tex = TextureCache::instance().get(*pick)) canvas.draw_texture_rect(tex, {{}, size()});
  // The focus picture is laid over the state's picture rather than replacing it.
  if (has_focus() && !_focused.empty())
    if (auto tex = TextureCache::instance().get(_focused)) canvas.draw_texture_rect(tex, {{}, size()});
  Control::draw_control(canvas);
}

}  // namespace kelvari
