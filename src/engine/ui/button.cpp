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
  std::erase_if(members_, [](const auto& r) { return !r; });
  members_.emplace_back(b);
}

void ButtonGroup::remove(BaseButton* b) {
  std::erase_if(members_, [b](const auto& r) { return !r || r.get() == b; });
}

std::vector<BaseButton*> ButtonGroup::buttons() const {
  std::vector<BaseButton*> out;
  for (const auto& r : members_)
    if (r) out.push_back(r.get());
  return out;
}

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
    c.property<BaseButton>("button_pressed", &BaseButton::is_pressed, &BaseButton::set_pressed_no_signal);
    c.property<BaseButton>("action_mode", &BaseButton::action_mode, &BaseButton::set_action_mode);
    c.names({"press", "release"});
    c.method<BaseButton>("activate", &BaseButton::activate);
  });
  return cls;
}

BaseButton::BaseButton() {
  set_focus_mode(FocusMode::All);
  set_default_cursor_shape(CursorShape::PointingHand);
}

BaseButton::~BaseButton() {
  if (group_) group_->remove(this);
}

void BaseButton::set_disabled(bool on) {
  if (on == disabled_) return;
  disabled_ = on;
  held_ = false;
  queue_redraw();
}

void BaseButton::set_toggle_mode(bool on) {
  toggle_mode_ = on;
  if (!on) pressed_ = false;
  queue_redraw();
}

void BaseButton::set_pressed_no_signal(bool on) {
  if (!toggle_mode_) return;
  pressed_ = on;
  queue_redraw();
}

void BaseButton::set_pressed(bool on) {
  if (!toggle_mode_ || on == pressed_) return;
  pressed_ = on;
  queue_redraw();
  if (on && group_) {
    for (BaseButton* other : group_->buttons())
      if (other != this) other->set_pressed(false);
  }
  toggled.emit(on);
}

void BaseButton::set_button_group(std::shared_ptr<ButtonGroup> group) {
  if (group_) group_->remove(this);
  group_ = std::move(group);
  if (group_) {
    group_->add(this);
    toggle_mode_ = true;
  }
}

void BaseButton::activate() {
  if (disabled_) return;
  NodeRef<BaseButton> self(this);
  if (toggle_mode_) {
    if (group_ && pressed_ && !group_->allow_unpress()) {
      // The pressed radio button stays pressed; the press is still reported.
    } else {
      set_pressed(!pressed_);
    }
  }
  if (!self) return;
  pressed.emit();
  if (self && group_) group_->pressed.emit(this);
}

BaseButton::DrawMode BaseButton::draw_mode() const {
  if (disabled_) return DrawMode::Disabled;
  const bool down = is_pressed() || held_;
  if (is_hovered()) return down ? DrawMode::HoverPressed : DrawMode::Hover;
  return down ? DrawMode::Pressed : DrawMode::Normal;
}

void BaseButton::on_focus_exit() {
  held_ = false;
  queue_redraw();
}

bool BaseButton::gui_input(const InputEvent& e) {
  if (Control::gui_input(e)) return true;
  if (e.is_mouse_button(MouseButton::Left)) {
    if (disabled_) return true;
    if (e.pressed) {
      held_ = true;
      queue_redraw();
      button_down.emit();
      if (action_mode_ == ActionMode::Press) activate();
      return true;
    }
    if (!held_) return true;
    held_ = false;
    queue_redraw();
    button_up.emit();
    if (!e.canceled && action_mode_ == ActionMode::Release && has_point(e.position)) activate();
    return true;
  }
  if (e.type == InputEventType::Key || e.type == InputEventType::PadButton) {
    Gui* g = gui();
    if (!g || disabled_) return false;
    if (g->actions().is_action_pressed(e, "ui_accept")) {
      activate();
      return true;
    }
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
Button::Button(std::string text_key) : Button() { text_ = std::move(text_key); }

void Button::set_text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  update_minimum_size();
  queue_redraw();
}

std::string Button::displayed_text() const { return auto_translate_ && !text_.empty() ? tr(text_) : text_; }

void Button::set_auto_translate(bool on) {
  auto_translate_ = on;
  update_minimum_size();
}

void Button::set_icon(std::string texture_path) {
  icon_ = std::move(texture_path);
  update_minimum_size();
}

void Button::set_flat(bool on) {
  flat_ = on;
  queue_redraw();
}

void Button::set_clip_text(bool on) {
  clip_text_ = on;
  update_minimum_size();
}

void Button::on_enter_tree() {
  BaseButton::on_enter_tree();
  locale_connection_ = Translation::instance().locale_changed.connect([this](const std::string&) {
    update_minimum_size();
    queue_redraw();
  });
}

void Button::on_exit_tree() {
  locale_connection_.disconnect();
  BaseButton::on_exit_tree();
}

Vec2 Button::get_minimum_size() const {
  Vec2 content;
  const std::string shown = displayed_text();
  if (!shown.empty() && !clip_text_)
    content = text_measurer().string_size(get_theme_font(), get_theme_font_size(), shown);
  else if (!shown.empty())
    content.y = text_measurer().line_height(get_theme_font(), get_theme_font_size());
  if (!icon_.empty()) {
    if (auto tex = TextureCache::instance().get(icon_)) {
      content.x += tex->width() + (shown.empty() ? 0 : get_theme_constant("h_separation"));
      content.y = std::max(content.y, static_cast<double>(tex->height()));
    }
  }
  return content + get_theme_stylebox("normal")->minimum_size();
}

std::string Button::style_name() const {
  switch (draw_mode()) {
    case DrawMode::Normal:
      return "normal";
    case DrawMode::Pressed:
    case DrawMode::HoverPressed:
      return "pressed";
    case DrawMode::Hover:
      return "hover";
    case DrawMode::Disabled:
      return "disabled";
  }
  return "normal";
}

Color Button::text_color() const {
  switch (draw_mode()) {
    case DrawMode::Pressed:
    case DrawMode::HoverPressed:
      return get_theme_color("font_pressed_color");
    case DrawMode::Hover:
      return get_theme_color("font_hover_color");
    case DrawMode::Disabled:
      return get_theme_color("font_disabled_color");
    case DrawMode::Normal:
      break;
  }
  return get_theme_color("font_color");
}

Rect2 Button::content_rect() const {
  const auto box = get_theme_stylebox("normal");
  return {box->offset(), size() - box->minimum_size()};
}

void Button::draw_control(Canvas& canvas) {
  if (!flat_) draw_style_box(canvas, *get_theme_stylebox(style_name()), {{}, size()});
  const Rect2 area = content_rect();
  const std::string shown = displayed_text();
  const std::string font = get_theme_font();
  const int fsize = get_theme_font_size();
  Vec2 text_size = shown.empty() ? Vec2() : text_measurer().string_size(font, fsize, shown);
  double icon_w = 0;
  if (!icon_.empty()) {
    if (auto tex = TextureCache::instance().get(icon_)) {
      icon_w = tex->width() + (shown.empty() ? 0 : get_theme_constant("h_separation"));
      const double total = icon_w + text_size.x;
      const Vec2 at{std::floor(area.position.x + (area.size.x - total) / 2),
                    std::floor(area.position.y + (area.size.y - tex->height()) / 2)};
      canvas.draw_texture(tex, at, disabled() ? Color{1, 1, 1, 0.5} : Color{});
    }
  }
  if (!shown.empty()) {
    if (clip_text_) canvas.push_clip(Rect2(screen_transform().xform(area.position), area.size));
    const double total = icon_w + text_size.x;
    const Vec2 at{std::floor(area.position.x + (area.size.x - total) / 2) + icon_w,
                  std::floor(area.position.y + (area.size.y - text_size.y) / 2)};
    draw_text_line(canvas, font, fsize, shown, at, text_color());
    if (clip_text_) canvas.pop_clip();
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
  const double box = get_theme_font_size();
  Vec2 m = Button::get_minimum_size();
  m.x += box + get_theme_constant("h_separation");
  m.y = std::max(m.y, box);
  return m;
}

void CheckBox::draw_control(Canvas& canvas) {
  const double box = get_theme_font_size();
  const Rect2 mark{2, std::floor((size().y - box) / 2), box, box};
  canvas.draw_rect(mark, get_theme_color("font_disabled_color"));
  canvas.draw_rect({mark.position + Vec2(2, 2), mark.size - Vec2(4, 4)}, {0.07, 0.07, 0.09, 1});
  if (is_pressed())
    canvas.draw_rect({mark.position + Vec2(4, 4), mark.size - Vec2(8, 8)}, get_theme_color("font_pressed_color"));
  const std::string shown = displayed_text();
  if (!shown.empty()) {
    const int fsize = get_theme_font_size();
    const Vec2 ts = text_measurer().string_size(get_theme_font(), fsize, shown);
    draw_text_line(canvas, get_theme_font(), fsize, shown,
                   {box + 2 + get_theme_constant("h_separation"), std::floor((size().y - ts.y) / 2)}, text_color());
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
  normal_ = std::move(path);
  update_minimum_size();
}

void TextureButton::set_ignore_texture_size(bool on) {
  ignore_size_ = on;
  update_minimum_size();
}

Vec2 TextureButton::normal_texture_size() const {
  auto tex = normal_.empty() ? nullptr : TextureCache::instance().get(normal_);
  return tex ? Vec2(tex->width(), tex->height()) : Vec2();
}

Vec2 TextureButton::get_minimum_size() const { return ignore_size_ ? Vec2() : normal_texture_size(); }

void TextureButton::draw_control(Canvas& canvas) {
  const std::string* pick = &normal_;
  switch (draw_mode()) {
    case DrawMode::Pressed:
    case DrawMode::HoverPressed:
      if (!pressed_tex_.empty()) pick = &pressed_tex_;
      break;
    case DrawMode::Hover:
      if (!hover_.empty()) pick = &hover_;
      break;
    case DrawMode::Disabled:
      if (!disabled_tex_.empty()) pick = &disabled_tex_;
      break;
    case DrawMode::Normal:
      break;
  }
  if (!pick->empty())
    if (auto tex = TextureCache::instance().get(*pick)) canvas.draw_texture_rect(tex, {{}, size()});
  if (has_focus() && !focused_.empty())
    if (auto tex = TextureCache::instance().get(focused_)) canvas.draw_texture_rect(tex, {{}, size()});
  Control::draw_control(canvas);
}

}  // namespace kelvari
