/*
 * Edits one line of UTF-8 text and builds a number field on top of it. Positions are code point
 * indices, so an edit decodes the stored text, changes that copy and hands it to set_chars, which
 * cuts it to the limit and signals a difference. Mouse, keys, typed text and IME candidates come
 * in through gui_input; candidate text stays apart from the stored text and is merged in for
 * drawing alone. The number field shows its value in an inner text field: sync_text writes the
 * value there, and apply_text reads it back.
 */
#include "engine/ui/line_edit.h"

#include <SDL.h>

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "engine/core/os/os_services.h"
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

namespace {

// ASCII is sorted by isalnum plus the underscore. Above it a character belongs to a word unless it
// lies in the listed ranges, so é and 漢 join words while the ideographic space U+3000 does not.
bool is_word_char(char32_t c) {
  if (c < 0x80) return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == U'_';
  const bool blank_or_punct = c == 0xA0 || (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) ||
                              (c >= 0xFF00 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20);
  return !blank_or_punct;
}

bool shift_held(const Gui* g) {
  return g && g->input() && (g->input()->is_key_pressed(SDLK_LSHIFT) || g->input()->is_key_pressed(SDLK_RSHIFT));
}

}  // namespace

// Caret and anchor are clamped even when the text comes out the same, and an anchor of -1 stays -1
// under min. An unchanged text returns before the redraw and the signal, so callers that moved the
// caret queue their own redraw.
void LineEdit::set_chars(const std::u32string& c, bool notify) {
  std::u32string cut = c;
  if (_max_length > 0 && cut.size() > static_cast<size_t>(_max_length)) cut.resize(static_cast<size_t>(_max_length));
  const std::string next = utf8_encode(cut);
  _caret = std::min(_caret, static_cast<int>(cut.size()));
  _anchor = std::min(_anchor, static_cast<int>(cut.size()));
  if (next == _text) return;
  _text = next;
  queue_redraw();
  if (notify) text_changed.emit(_text);
}

void LineEdit::set_text(std::string text) {
  _anchor = -1;
  // The caret goes behind the last character of the uncut text and set_chars pulls it back: with a
  // limit of 5, "abcdefgh" puts it at 8, then at 5.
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

void LineEdit::set_caret(int index) { move_caret(index, false); }

void LineEdit::move_caret(int index, bool extend) {
  const int next = std::clamp(index, 0, static_cast<int>(chars().size()));
  // The anchor is taken from the old caret, before _caret changes, and then stays put: from caret
  // 3, two steps right with Shift give anchor 3 and caret 5, and two steps back leave an empty
  // selection still anchored at 3.
  if (extend && _anchor < 0) _anchor = _caret;
  if (!extend) _anchor = -1;
  _caret = next;
  queue_redraw();
}

std::string LineEdit::selected_text() const {
  if (!has_selection()) return {};
  const std::u32string c = chars();
  return utf8_encode(std::u32string_view(c).substr(static_cast<size_t>(selection_from()),
                                                   static_cast<size_t>(selection_to() - selection_from())));
}

void LineEdit::select(int from, int to) {
  const int n = static_cast<int>(chars().size());
  _anchor = std::clamp(from, 0, n);
  _caret = std::clamp(to, 0, n);
  queue_redraw();
}

void LineEdit::deselect() {
  _anchor = -1;
  queue_redraw();
}

void LineEdit::select_word_at(int index) {
  const std::u32string c = chars();
  if (c.empty()) return;
  // A click right of the text gives an index equal to the length, so it is pulled back to the last
  // character. In "foo  bar" index 4 is a blank, and the run of non-word characters from 3 to 5 is
  // selected.
  const size_t at = static_cast<size_t>(std::clamp(index, 0, static_cast<int>(c.size()) - 1));
  const bool word = is_word_char(c[at]);
  size_t from = at, to = at + 1;
  while (from > 0 && is_word_char(c[from - 1]) == word) --from;
  while (to < c.size() && is_word_char(c[to]) == word) ++to;
  select(static_cast<int>(from), static_cast<int>(to));
}

// Works on the caller's decoded copy but moves the real caret and anchor to match it, so a caller
// that gets true must store the copy with set_chars; until then the indices describe a text that
// _text does not hold.
bool LineEdit::erase_selection(std::u32string& c) {
  if (!has_selection()) return false;
  const int from = selection_from();
  c.erase(static_cast<size_t>(from), static_cast<size_t>(selection_to() - from));
  _caret = from;
  _anchor = -1;
  return true;
}

void LineEdit::copy_selection() const {
  // A password must not leave the field through the clipboard.
  if (_secret || !has_selection()) return;
  os_services().set_clipboard_text(selected_text());
}

void LineEdit::cut_selection() {
  if (_secret || !_editable || !has_selection()) return;
  // Copying comes first: erase_selection clears the anchor, and selected_text would then return
  // nothing.
  copy_selection();
  std::u32string c = chars();
  erase_selection(c);
  set_chars(c, true);
  queue_redraw();
}

void LineEdit::paste() {
  if (!_editable) return;
  insert_text_at_caret(os_services().clipboard_text());
}

void LineEdit::insert_text_at_caret(const std::string& utf8) {
  std::u32string c = chars();
  std::u32string add = utf8_decode(utf8);
  // One line: a pasted line break becomes a blank, other control characters go.
  for (char32_t& ch : add)
    if (ch == U'\n' || ch == U'\t') ch = U' ';
  // A carriage return falls in this range, so a pasted "\r\n" leaves one blank rather than two.
  std::erase_if(add, [](char32_t ch) { return ch < 0x20 || ch == 0x7F; });
  // The selection goes first so that its room counts: with a limit of 10 and 3 of 8 characters
  // selected, 5 remain and 5 may be added. What does not fit is dropped from the end of the new
  // text, not from the text behind the caret.
  const bool replaced = erase_selection(c);
  if (_max_length > 0) {
    const size_t room = c.size() >= static_cast<size_t>(_max_length) ? 0 : static_cast<size_t>(_max_length) - c.size();
    if (add.size() > room) add.resize(room);
  }
  if (add.empty() && !replaced) return;
  c.insert(static_cast<size_t>(_caret), add);
  _caret += static_cast<int>(add.size());
  set_chars(c, true);
  // set_chars skips its redraw when the text stays the same, as when "a" is typed over a selected
  // "a", yet the highlight must still vanish.
  queue_redraw();
}

std::string LineEdit::shown_text() const {
  if (!_secret) return _text;
  // One star for each code point, not each byte, keeps caret and selection indices valid in the
  // shown text.
  return std::string(chars().size(), '*');
}

int LineEdit::caret_at(double x) const {
  const auto box = get_theme_stylebox("normal");
  const std::u32string c = utf8_decode(shown_text());
  const std::string font = get_theme_font();
  const int fsize = get_theme_font_size();
  const double local = x - box->margin(SIDE_LEFT);
  // Halfway between the widths of the first i and the first i + 1 characters lies the middle of
  // character i; a point left of it puts the caret before that character. With 10-pixel
  // characters, local = 12 passes the middle at 5, is left of 15 and gives 1.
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

void LineEdit::place_candidates() {
  Gui* g = gui();
  if (!g || !g->input()) return;
  // The candidate list opens under the caret rather than under the field's left end.
  const auto box = get_theme_stylebox("normal");
  const std::string font = get_theme_font();
  const int fsize = get_theme_font_size();
  const std::u32string shown = utf8_decode(shown_text());
  const double x =
      text_measurer().string_size(font, fsize, utf8_encode(shown.substr(0, static_cast<size_t>(_caret)))).x;
  const Rect2 field = screen_rect();
  // Held to the field's right edge so that the width passed below cannot turn negative: a field at
  // 100 that is 200 wide, with its caret at 350, gives left 300 and width 0.
  const double left = std::min(field.position.x + box->margin(SIDE_LEFT) + x, field.position.x + field.size.x);
  g->input()->set_text_input_area({left, field.position.y, field.position.x + field.size.x - left, field.size.y});
}

void LineEdit::on_focus_exit() {
  // A composition the IME never committed is dropped with the focus.
  _composition.clear();
  _selecting = false;
  deselect();
  if (Gui* g = gui(); g && g->input()) g->input()->stop_text_input();
}

bool LineEdit::handle_shortcut(const InputEvent& e) {
  // Ctrl together with Alt is not a command, because AltGr is reported that way on some systems
  // and types characters such as @.
  const bool command = (e.modifiers & (MOD_CTRL | MOD_META)) != 0 && (e.modifiers & MOD_ALT) == 0;
  const bool shift = (e.modifiers & MOD_SHIFT) != 0;
  if (command && e.keycode == SDLK_a) {
    select_all();
  } else if ((command && e.keycode == SDLK_c) || (command && e.keycode == SDLK_INSERT)) {
    copy_selection();
  } else if ((command && e.keycode == SDLK_x) || (shift && e.keycode == SDLK_DELETE)) {
    cut_selection();
  } else if ((command && e.keycode == SDLK_v) || (shift && e.keycode == SDLK_INSERT)) {
    paste();
  } else {
    return false;
  }
  return true;
}

bool LineEdit::gui_input(const InputEvent& e) {
  if (Control::gui_input(e)) return true;
  const uint32_t left_bit = mouse_button_bit(MouseButton::LEFT);
  if (e.is_mouse_button(MouseButton::LEFT)) {
    if (!e.pressed) {
      _selecting = false;
      return false;  // the release still reaches the containers above (a scroll following a finger)
    }
    const int at = caret_at(e.position.x);
    if (e.double_click) {
      _selecting = false;
      select_word_at(at);
      return true;
    }
    // With Shift held, a click extends the selection from the old caret. Otherwise it drops the
    // anchor, and the first drag motion sets it at the clicked place.
    move_caret(at, shift_held(gui()));
    // A finger dragging over a field in a list scrolls the list rather than selecting.
    _selecting = !e.emulated;
    return true;
  }
  if (e.type == InputEventType::MOUSE_MOTION && _selecting) {
    if ((e.button_mask & left_bit) == 0) {
      _selecting = false;
      return false;
    }
    move_caret(caret_at(e.position.x), true);
    return true;
  }
  if (e.type == InputEventType::TEXT_EDITING) {
    if (!_editable) return false;
    // Has to be worked out before _composition is overwritten. The list is placed when a
    // composition begins, not at each change of the candidate text.
    const bool starting = _composition.empty() && !e.text.empty();
    _composition = e.text;
    _composition_caret = std::clamp(e.edit_start, 0, static_cast<int>(utf8_decode(_composition).size()));
    if (starting) place_candidates();
    queue_redraw();
    return true;
  }
  if (e.type == InputEventType::TEXT) {
    if (!_editable) return false;
    // The committed text takes the candidate's place. If the candidate stayed, the keys that
    // follow would still be left to the IME.
    _composition.clear();
    insert_text_at_caret(e.text);
    return true;
  }
  if (e.type != InputEventType::KEY) return false;
  // While the IME composes, its keys (arrows, backspace, enter) edit the candidate
  // and must not touch the committed text.
  if (!_composition.empty()) return e.keycode != SDLK_TAB;
  if (!e.pressed) return e.keycode != SDLK_TAB && e.keycode != SDLK_ESCAPE;
  // Shortcuts come before the switch: Shift+Delete must cut, while the SDLK_DELETE case below
  // erases without copying.
  if (handle_shortcut(e)) return true;
  const bool shift = (e.modifiers & MOD_SHIFT) != 0;
  std::u32string c = chars();
  switch (e.keycode) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      text_submitted.emit(_text);
      return true;
    case SDLK_BACKSPACE:
      if (!_editable) return true;
      // A selection is removed as a whole and uses up the key; the character before the caret goes
      // when nothing was selected. At index 0 without a selection c is unchanged, and set_chars
      // emits nothing.
      if (!erase_selection(c) && _caret > 0) {
        c.erase(static_cast<size_t>(_caret - 1), 1);
        --_caret;
      }
      set_chars(c, true);
      queue_redraw();
      return true;
    case SDLK_DELETE:
      if (!_editable) return true;
      if (!erase_selection(c) && _caret < static_cast<int>(c.size())) c.erase(static_cast<size_t>(_caret), 1);
      set_chars(c, true);
      queue_redraw();
      return true;
    case SDLK_LEFT:
      // Without Shift an arrow goes to the selection's edge instead of taking a step: with 2 to 5
      // selected, Left goes to 2 and Right to 5.
      if (has_selection() && !shift)
        set_caret(selection_from());
      else
        move_caret(_caret - 1, shift);
      return true;
    case SDLK_RIGHT:
      if (has_selection() && !shift)
        set_caret(selection_to());
      else
        move_caret(_caret + 1, shift);
      return true;
    case SDLK_HOME:
      move_caret(0, shift);
      return true;
    case SDLK_END:
      move_caret(static_cast<int>(c.size()), shift);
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
  const TextMeasurer& m = text_measurer();
  const double lh = m.line_height(font, fsize);
  const Vec2 at{box->margin(SIDE_LEFT), std::floor((size().y - lh) / 2)};
  // The candidate text sits at the caret as if typed, but only on screen.
  const std::u32string shown = utf8_decode(shown_text());
  std::u32string composing = utf8_decode(_composition);
  if (_secret) composing.assign(composing.size(), U'*');
  const size_t caret = std::min(static_cast<size_t>(_caret), shown.size());
  std::u32string line = shown;
  line.insert(caret, composing);
  auto x_of = [&](size_t index) { return m.string_size(font, fsize, utf8_encode(line.substr(0, index))).x; };
  canvas.push_clip(screen_rect());
  // Selection indices refer to the stored text and could point at the wrong characters once the
  // candidate is inserted, so the highlight is left out while composing.
  if (has_selection() && composing.empty()) {
    const double x0 = x_of(static_cast<size_t>(selection_from()));
    const double x1 = x_of(static_cast<size_t>(selection_to()));
    canvas.draw_rect({at.x + x0, at.y, x1 - x0, lh}, get_theme_color("selection_color"));
  }
  if (line.empty() && !_placeholder.empty())
    draw_text_line(canvas, font, fsize, tr(_placeholder), at, get_theme_color("font_placeholder_color"));
  else
    draw_text_line(canvas, font, fsize, utf8_encode(line), at, get_theme_color("font_color"));
  if (!composing.empty()) {
    const double x0 = x_of(caret);
    const double x1 = x_of(caret + composing.size());
    canvas.draw_rect({at.x + x0, at.y + lh - 1, x1 - x0, 1}, get_theme_color("composition_underline_color"));
  }
  if (has_focus() && _editable) {
    // _composition_caret keeps its old value after a commit and must count only while composing,
    // hence the factor of 0 or 1. With the caret at 3 and a candidate caret of 1, the bar stands
    // at index 4.
    const double x = x_of(caret + static_cast<size_t>(_composition_caret) * (composing.empty() ? 0 : 1));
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
  // Typing alone does not change the value: the text is read on Enter or when focus leaves, so a
  // half-typed number such as "-" is not judged early.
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
  // A whole step prints whole numbers: step 5 and value 20 give "20". Another step, such as 0.5,
  // uses %g, which drops trailing zeros, so 2.5 reads "2.5" and 3 reads "3".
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
  // strtod reads as far as the number goes: "12abc" gives 12, while "abc" leaves end at the start
  // and is refused. It also accepts "inf" and "nan", which isfinite keeps out.
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() && std::isfinite(v)) set_value(v);
  // Runs even when the value did not change, so that a refused or untidy entry such as " 07" is
  // replaced by the value's usual form.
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
    // y grows downwards, so the upper half steps up; the exact middle counts as lower.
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
