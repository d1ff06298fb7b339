#include "engine/ui/line_edit.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>

#include "engine/core/translation.h"
#include "engine/text/utf8.h"
#include "engine/ui/gui.h"
#include "engine/ui/ui_draw.h"

namespace kelvari {

// ---- LineEdit ----

const NodeClass& LineEdit::static_class() {
  static const NodeClass cls = NodeClass::define<LineEdit>("LineEdit", [](NodeClass& c) {
    c.property<LineEdit>("text", &LineEdit::text, &LineEdit::set_text);
    c.property<LineEdit>("placeholder_text", &LineEdit::placeholder, &LineEdit::set_placeholder);
    c.property<LineEdit>("max_length", &LineEdit::max_length, &LineEdit::set_max_length);
    c.property<LineEdit>("editable", &LineEdit::editable, &LineEdit::set_editable);
    c.property<LineEdit>("secret", &LineEdit::secret, &LineEdit::set_secret);
  });
  return cls;
}

LineEdit::LineEdit() {
  set_focus_mode(FocusMode::ALL);
  set_default_cursor_shape(CursorShape::I_BEAM);
}

std::u32string LineEdit::chars() const { return utf8_decode(_text); }

void LineEdit::set_chars(const std::u32string& c, bool notify) {
  std::u32string cut = c;
  if (_max_length > 0 && cut.size() > static_cast<size_t>(_max_length)) cut.resize(static_cast<size_t>(_max_length));
  const std::string next = utf8_encode(cut);
  _caret = std::min(_caret, static_cast<int>(cut.size()));
  if (next == _text) return;
  _text = next;
  queue_redraw();
  if (notify) text_changed.emit(_text);
}

void LineEdit::set_text(std::string text) {
  _caret = static_cast<int>(utf8_decode(text).size());
  set_chars(utf8_decode(text), false);
}

void LineEdit::set_placeholder(std::string key) {
  _placeholder = std::move(key);
  queue_redraw();
}

void LineEdit::set_max_length(int n) {
  _max_length = std::max(0, n);
  set_chars(chars(), false);
}

void LineEdit::set_editable(bool on) {
  _editable = on;
  queue_redraw();
}

void LineEdit::set_caret(int index) {
  _caret = std::clamp(index, 0, static_cast<int>(chars().size()));
  queue_redraw();
}

void LineEdit::insert_text_at_caret(const std::string& utf8) {
  std::u32string c = chars();
  std::u32string add = utf8_decode(utf8);
  std::erase_if(add, [](char32_t ch) { return ch == U'\n' || ch == U'\r' || ch == U'\t'; });
  if (_max_length > 0) {
    const size_t room = c.size() >= static_cast<size_t>(_max_length) ? 0 : static_cast<size_t>(_max_length) - c.size();
    if (add.size() > room) add.resize(room);
  }
  if (add.empty()) return;
  c.insert(static_cast<size_t>(_caret), add);
  _caret += static_cast<int>(add.size());
  set_chars(c, true);
}

std::string LineEdit::shown_text() const {
  if (!_secret) return _text;
  return std::string(chars().size(), '*');
}

int LineEdit::caret_at(double x) const {
  const auto box = get_theme_stylebox("normal");
  const std::u32string c = utf8_decode(shown_text());
  const std::string font = get_theme_font();
  const int fsize = get_theme_font_size();
  const double local = x - box->margin(SIDE_LEFT);
  for (size_t i = 0; i < c.size(); ++i) {
    const double mid = (text_measurer().string_size(font, fsize, utf8_encode(c.substr(0, i))).x +
                        text_measurer().string_size(font, fsize, utf8_encode(c.substr(0, i + 1))).x) /
                       2;
    if (local < mid) return static_cast<int>(i);
  }
  return static_cast<int>(c.size());
}

Vec2 LineEdit::get_minimum_size() const {
  const auto box = get_theme_stylebox("normal");
  return Vec2(0, text_measurer().line_height(get_theme_font(), get_theme_font_size())) + box->minimum_size();
}

void LineEdit::on_focus_enter() {
  if (Gui* g = gui(); g && g->input() && _editable) g->input()->start_text_input(screen_rect());
}

void LineEdit::on_focus_exit() {
  if (Gui* g = gui(); g && g->input()) g->input()->stop_text_input();
}

bool LineEdit::gui_input(const InputEvent& e) {
  if (Control::gui_input(e)) return true;
  if (e.is_mouse_button(MouseButton::LEFT) && e.pressed) {
    set_caret(caret_at(e.position.x));
    return true;
  }
  if (e.type == InputEventType::TEXT) {
    if (!_editable) return false;
    insert_text_at_caret(e.text);
    return true;
  }
  if (e.type != InputEventType::KEY) return false;
  if (!e.pressed) return e.keycode != SDLK_TAB && e.keycode != SDLK_ESCAPE;
  std::u32string c = chars();
  switch (e.keycode) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      text_submitted.emit(_text);
      return true;
    case SDLK_BACKSPACE:
      if (_editable && _caret > 0) {
        c.erase(static_cast<size_t>(_caret - 1), 1);
        --_caret;
        set_chars(c, true);
      }
      return true;
    case SDLK_DELETE:
      if (_editable && _caret < static_cast<int>(c.size())) {
        c.erase(static_cast<size_t>(_caret), 1);
        set_chars(c, true);
      }
      return true;
    case SDLK_LEFT:
      set_caret(_caret - 1);
      return true;
    case SDLK_RIGHT:
      set_caret(_caret + 1);
      return true;
    case SDLK_HOME:
      set_caret(0);
      return true;
    case SDLK_END:
      set_caret(static_cast<int>(c.size()));
      return true;
    case SDLK_TAB:
    case SDLK_ESCAPE:
    case SDLK_UP:
    case SDLK_DOWN:
      return false;  // focus moves and cancels stay with the screen
    default:
      // Printable keys arrive again as text; they must not also act as shortcuts.
      return (e.modifiers & (MOD_CTRL | MOD_ALT | MOD_META)) == 0;
  }
}

void LineEdit::draw_control(Canvas& canvas) {
  const char* style = !_editable ? "read_only" : has_focus() ? "focus" : "normal";
  const auto box = get_theme_stylebox(style);
  draw_style_box(canvas, *box, {{}, size()});
  const std::string font = get_theme_font();
  const int fsize = get_theme_font_size();
  const double lh = text_measurer().line_height(font, fsize);
  const Vec2 at{box->margin(SIDE_LEFT), std::floor((size().y - lh) / 2)};
  canvas.push_clip(screen_rect());
  if (_text.empty() && !_placeholder.empty())
    draw_text_line(canvas, font, fsize, tr(_placeholder), at, get_theme_color("font_placeholder_color"));
  else
    draw_text_line(canvas, font, fsize, shown_text(), at, get_theme_color("font_color"));
  if (has_focus() && _editable) {
    const std::u32string c = utf8_decode(shown_text());
    const double x = text_measurer().string_size(font, fsize, utf8_encode(c.substr(0, static_cast<size_t>(_caret)))).x;
    canvas.draw_rect({at.x + x, at.y, 1, lh}, get_theme_color("caret_color"));
  }
  canvas.pop_clip();
  Control::draw_control(canvas);
}

// ---- SpinBox ----

const NodeClass& SpinBox::static_class() {
  static const NodeClass cls = NodeClass::define<SpinBox>("SpinBox", [](NodeClass& c) {
    c.property<SpinBox>("editable", &SpinBox::editable, &SpinBox::set_editable);
    c.property<SpinBox>("prefix", &SpinBox::prefix, &SpinBox::set_prefix);
    c.property<SpinBox>("suffix", &SpinBox::suffix, &SpinBox::set_suffix);
  });
  return cls;
}

SpinBox::SpinBox() {
  _edit = make_child<LineEdit>();
  _edit->set_name("LineEdit");
  _edit->set_meta("internal", true);
  _edit->text_submitted.connect([this](const std::string&) { apply_text(); });
  _edit->focus_exited.connect([this] { apply_text(); });
  // The arrow keys and the wheel step the value while the text has focus.
  _edit->add_input_hook([this](const InputEvent& e) {
    if (e.type == InputEventType::KEY && e.pressed && (e.keycode == SDLK_UP || e.keycode == SDLK_DOWN)) {
      if (editable()) set_value(value() + (e.keycode == SDLK_UP ? 1 : -1) * std::max(step(), 1e-9));
      return true;
    }
    return false;
  });
  sync_text();
}

bool SpinBox::editable() const { return _edit->editable(); }
void SpinBox::set_editable(bool on) { _edit->set_editable(on); }

void SpinBox::sync_text() {
  if (!_edit) return;
  const double v = value();
  std::string num;
  if (step() >= 1 && std::floor(step()) == step())
    num = std::to_string(static_cast<long long>(std::llround(v)));
  else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    num = buf;
  }
  _edit->set_text(_prefix + num + _suffix);
}

void SpinBox::apply_text() {
  std::string t = _edit->text();
  if (!_prefix.empty() && t.rfind(_prefix, 0) == 0) t = t.substr(_prefix.size());
  if (!_suffix.empty() && t.size() >= _suffix.size() &&
      t.compare(t.size() - _suffix.size(), _suffix.size(), _suffix) == 0)
    t.resize(t.size() - _suffix.size());
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() && std::isfinite(v)) set_value(v);
  sync_text();
}

Vec2 SpinBox::get_minimum_size() const {
  const Vec2 m = _edit->combined_minimum_size();
  return {m.x + arrows_width(), m.y};
}

void SpinBox::on_resized() { _edit->set_rect({0, 0, size().x - arrows_width(), size().y}); }

bool SpinBox::gui_input(const InputEvent& e) {
  if (Control::gui_input(e)) return true;
  if (!editable()) return false;
  const double unit = std::max(step(), 1e-9);
  if (e.type == InputEventType::MOUSE_WHEEL && e.wheel.y != 0) {
    set_value(value() + (e.wheel.y > 0 ? unit : -unit));
    return true;
  }
  if (e.is_mouse_button(MouseButton::LEFT) && e.pressed && e.position.x >= size().x - arrows_width()) {
    set_value(value() + (e.position.y < size().y / 2 ? unit : -unit));
    return true;
  }
  return false;
}

void SpinBox::draw_control(Canvas& canvas) {
  const double x = size().x - arrows_width();
  const Color c = get_theme_color("font_color", "LineEdit");
  const double mid = size().y / 2;
  // Two small triangles: up in the top half, down in the bottom half.
  const Vec2 up[3] = {{x + 4, mid - 2}, {x + 12, mid - 2}, {x + 8, mid - 7}};
  const Vec2 down[3] = {{x + 4, mid + 2}, {x + 12, mid + 2}, {x + 8, mid + 7}};
  const Color colors[1] = {c};
  canvas.draw_polygon(up, colors);
  canvas.draw_polygon(down, colors);
  Control::draw_control(canvas);
}

}  // namespace kelvari
