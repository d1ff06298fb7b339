/*
 * Implements two text controls, one for plain text and one for markup. The plain one works out its
 * lines on demand from the current text, theme and size, so measuring and drawing go through the
 * same wrapping. The markup one keeps a parsed copy of its text that has to be rebuilt whenever
 * the text or its translation changes, then lays it out for each measurement and each draw. Both
 * listen for locale changes only while they are in the tree, and both reveal text by character
 * count without altering the layout.
 */
#include "engine/ui/label.h"

#include <algorithm>
#include <cmath>

#include "engine/core/translation.h"
#include "engine/text/utf8.h"
#include "engine/ui/ui_draw.h"

namespace kelvari {

namespace {

constexpr const char* ELLIPSIS = "\xE2\x80\xA6";

// True when the installed measurer is the fixed-width one, in which case measure() takes its sizes
// from it instead of laying out real fonts.
bool measuring_fixed_width() { return dynamic_cast<const FixedWidthMeasurer*>(&text_measurer()) != nullptr; }

// Hue is counted in turns and wraps, so 1.25 and -0.75 both mean 0.25. With s and v at 1 that
// gives h = 1.5, sector 1 and f = 0.5, hence {0.5, 1, 0}. The modulo catches a hue that rounds up
// to exactly 6 and sends it back to sector 0.
Color hsv(double h, double s, double v) {
  h = (h - std::floor(h)) * 6.0;
  const int i = static_cast<int>(h) % 6;
  const double f = h - std::floor(h);
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  switch (i) {
    case 0:
      return {v, t, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, q, v};
    case 4:
      return {t, p, v};
    default:
      return {v, p, q};
  }
}

}  // namespace

// ---- Label ----

const NodeClass& Label::static_class() {
  static const NodeClass cls = NodeClass::define<Label>("Label", [](NodeClass& c) {
    c.property<Label>("text", &Label::text, &Label::set_text);
    c.property<Label>("auto_translate", &Label::auto_translate, &Label::set_auto_translate);
    c.property<Label>("uppercase", &Label::uppercase, &Label::set_uppercase);
    c.property<Label>("autowrap", &Label::autowrap, &Label::set_autowrap);
    c.property<Label>("clip_text", &Label::clip_text, &Label::set_clip_text);
    c.property<Label>("ellipsis", &Label::ellipsis, &Label::set_ellipsis);
    c.property<Label>("auto_shrink", &Label::auto_shrink, &Label::set_auto_shrink);
    c.property<Label>("min_font_size", &Label::min_font_size, &Label::set_min_font_size);
    c.property<Label>("horizontal_alignment", &Label::horizontal_alignment, &Label::set_horizontal_alignment);
    c.names({"left", "center", "right"});
    c.property<Label>("vertical_alignment", &Label::vertical_alignment, &Label::set_vertical_alignment);
    c.names({"top", "center", "bottom"});
    c.property<Label>("visible_characters", &Label::visible_characters, &Label::set_visible_characters);
  });
  return cls;
}

// Plain labels start out ignoring the pointer; RichTextLabel's constructor leaves the inherited
// filter as it is.
Label::Label() { set_mouse_filter(MouseFilter::IGNORE); }
Label::Label(std::string text) : Label() { _text = std::move(text); }

// For setters that can alter the space the text needs. Those that only move or hide glyphs inside
// the box, such as alignment and visible characters, queue a redraw alone and spare the layout.
void Label::changed() {
  update_minimum_size();
  queue_redraw();
}

// Setting the same text again costs nothing, so callers may do it every frame without causing a
// new layout.
void Label::set_text(std::string text) {
  if (text == _text) return;
  _text = std::move(text);
  changed();
}

// Translation comes before uppercasing because the stored text is the lookup key; an uppercased
// key would be a different one.
std::string Label::displayed_text() const {
  std::string s = _auto_translate && !_text.empty() ? tr(_text) : _text;
  return _uppercase ? utf8_upper(s) : s;
}

void Label::set_auto_translate(bool on) {
  _auto_translate = on;
  changed();
}
void Label::set_uppercase(bool on) {
  _uppercase = on;
  changed();
}
void Label::set_autowrap(bool on) {
  _autowrap = on;
  changed();
}
void Label::set_clip_text(bool on) {
  _clip_text = on;
  changed();
}
void Label::set_ellipsis(bool on) {
  _ellipsis = on;
  changed();
}
void Label::set_auto_shrink(bool on) {
  _auto_shrink = on;
  changed();
}
void Label::set_min_font_size(int size) {
  _min_font_size = std::max(1, size);
  changed();
}
void Label::set_horizontal_alignment(HAlign a) {
  _h_align = a;
  queue_redraw();
}
void Label::set_vertical_alignment(VAlign a) {
  _v_align = a;
  queue_redraw();
}

// A negative count shows everything. The minimum size stays as it is, so text can be revealed step
// by step without the layout moving.
void Label::set_visible_characters(int n) {
  _visible_chars = n;
  queue_redraw();
}

// Counts the text after translation and uppercasing, which can differ in length from the stored
// text.
int Label::total_character_count() const { return static_cast<int>(utf8_length(displayed_text())); }

// A width of 0 tells the measurer not to wrap. An autowrapping label that has no width yet
// therefore returns its text as one entry, until a layout gives it a width.
std::vector<std::string> Label::lines_at(int font_size) const {
  const double width = _autowrap ? size().x : 0;
  if (_autowrap && width <= 0) return {displayed_text()};
  return text_measurer().wrap(get_theme_font(), font_size, displayed_text(), width);
}

// Tests one candidate size against the box: no line may be wider, and the lines plus the gaps
// between them may not be taller. Three lines of 20 with a spacing of 4 need 3 * 20 + 2 * 4 = 68.
bool Label::fits(int font_size) const {
  const auto ls = lines_at(font_size);
  const TextMeasurer& m = text_measurer();
  const std::string font = get_theme_font();
  for (const auto& l : ls)
    if (m.string_size(font, font_size, l).x > size().x) return false;
  const double spacing = get_theme_constant("line_spacing");
  const double h =
      static_cast<double>(ls.size()) * m.line_height(font, font_size) + static_cast<double>(ls.size() - 1) * spacing;
  return h <= size().y;
}

// The search applies only once the box has an area; before that, the theme's size stands, as there
// is nothing to fit into.
int Label::effective_font_size() const {
  const int base = get_theme_font_size();
  if (!keeps_to_box() || size().x <= 0 || size().y <= 0) return base;
  return fit_font_size(base, min_font_size(), [this](int s) { return fits(s); });
}

// Asks about the theme's size, not the shrunken one, so it can be false while the drawn text does
// fit. A box without area counts as fitting.
bool Label::text_fits() const { return size().x <= 0 || size().y <= 0 || fits(get_theme_font_size()); }

std::vector<std::string> Label::lines() const { return fitted_lines(effective_font_size()); }

std::vector<std::string> Label::fitted_lines(int font_size) const {
  std::vector<std::string> ls = lines_at(font_size);
  if (!keeps_to_box() || size().x <= 0) return ls;
  const TextMeasurer& m = text_measurer();
  const std::string font = get_theme_font();
  const double lh = m.line_height(font, font_size);
  const double spacing = get_theme_constant("line_spacing");
  // Lines past the bottom go; the last one kept says that text is missing.
  bool cut_below = false;
  if (size().y > 0 && ls.size() > 1) {
    // From n * lh + (n - 1) * spacing <= height follows n <= (height + spacing) / (lh + spacing).
    // A height of 50 with lines of 20 and a spacing of 4 gives 54 / 24 = 2.25, so two lines stay.
    // At least one line is kept, however low the box is.
    const size_t room = static_cast<size_t>(std::max(1.0, std::floor((size().y + spacing) / (lh + spacing))));
    if (ls.size() > room) {
      ls.resize(room);
      cut_below = true;
    }
  }
  for (size_t i = 0; i < ls.size(); ++i) {
    std::string& line = ls[i];
    const bool last_cut = cut_below && i + 1 == ls.size();
    // The last line before a cut gets its ellipsis even if it fits; other lines get one only when
    // they are too wide.
    if (!last_cut && m.string_size(font, font_size, line).x <= size().x) continue;
    std::string cut = line;
    // Shortens by whole characters, so a multi-byte one is not split. The ellipsis is measured
    // along with the text, and if even that is too wide alone, the line ends up as just the
    // ellipsis.
    while (!cut.empty() && m.string_size(font, font_size, cut + ELLIPSIS).x > size().x)
      cut = utf8_prefix(cut, utf8_length(cut) - 1);
    // No blank before the ellipsis: "Bildraten…", not "Bildraten …".
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    line = cut + ELLIPSIS;
  }
  return ls;
}

Vec2 Label::get_minimum_size() const {
  const TextMeasurer& m = text_measurer();
  const std::string font = get_theme_font();
  const auto style = get_theme_stylebox("normal");
  const double spacing = get_theme_constant("line_spacing");
  // Shrinking text adapts to the box, so it asks for no room beyond the style box. Asking for its
  // full size would keep the box from ever forcing it to shrink.
  if (_auto_shrink) return style->minimum_size();
  const int fsize = get_theme_font_size();
  if (_autowrap || _clip_text || _ellipsis) {
    // Width is the layout's to give; the height follows from it.
    const auto ls = _autowrap ? lines_at(fsize) : std::vector<std::string>{""};
    const double n = static_cast<double>(ls.size());
    return Vec2(0, n * m.line_height(font, fsize) + (n - 1) * spacing) + style->minimum_size();
  }
  const std::string shown = displayed_text();
  return m.multiline_size(font, fsize, shown, 0, spacing) + style->minimum_size();
}

// The wrapped height reported by get_minimum_size() depends on the current width, so a new width
// makes the old answer stale.
void Label::on_resized() {
  if (_autowrap || _auto_shrink) update_minimum_size();
}

void Label::on_theme_changed() { queue_redraw(); }

void Label::on_enter_tree() {
  Control::on_enter_tree();
  // The callback captures this, so on_exit_tree() drops the connection. A new locale can change
  // the text's length, hence changed() and not just a redraw.
  _locale_connection = Translation::instance().locale_changed.connect([this](const std::string&) { changed(); });
}

void Label::on_exit_tree() {
  _locale_connection.disconnect();
  Control::on_exit_tree();
}

void Label::draw_control(Canvas& canvas) {
  draw_style_box(canvas, *get_theme_stylebox("normal"), {{}, size()});
  const int fsize = effective_font_size();
  const std::string font = get_theme_font();
  const TextMeasurer& m = text_measurer();
  const double lh = m.line_height(font, fsize);
  const double spacing = get_theme_constant("line_spacing");
  auto ls = fitted_lines(fsize);
  const double total_h = static_cast<double>(ls.size()) * lh + static_cast<double>(ls.size() - 1) * spacing;
  double y = 0;
  // Rounded down to a whole pixel: 100 high with 43 of text starts at 28, not 28.5. Text taller
  // than the box gives a negative start and sticks out at both ends.
  if (_v_align == VAlign::CENTER) y = std::floor((size().y - total_h) / 2);
  if (_v_align == VAlign::BOTTOM) y = size().y - total_h;
  // Shrinking labels clip too, because the text may still be too large at the smallest allowed
  // size.
  const bool clip = _clip_text || _ellipsis || _auto_shrink;
  if (clip) canvas.push_clip(screen_rect());
  const Color color = get_theme_color("font_color");
  const int outline = get_theme_constant("outline_size");
  const Color outline_color = get_theme_color("font_outline_color");
  // The budget runs across lines: with 7 visible and lines of 5 and 6 characters, the first shows
  // 5 and the second 2. Later lines draw nothing but still take up their height.
  int remaining = _visible_chars < 0 ? -1 : _visible_chars;
  for (auto& line : ls) {
    std::string shown = line;
    if (remaining >= 0) {
      shown = utf8_prefix(line, static_cast<size_t>(remaining));
      remaining = std::max(0, remaining - static_cast<int>(utf8_length(line)));
    }
    // Measures the whole line, not the part shown, so centered or right-aligned text does not
    // slide while it is being revealed.
    const double w = m.string_size(font, fsize, line).x;
    double x = 0;
    // Whole pixels, however the line is aligned: the same text draws the same glyphs.
    if (_h_align == HAlign::CENTER) x = std::floor((size().x - w) / 2);
    if (_h_align == HAlign::RIGHT) x = std::floor(size().x - w);
    draw_text_line(canvas, font, fsize, shown, {x, y}, color, outline, outline_color);
    y += lh + spacing;
  }
  if (clip) canvas.pop_clip();
  Control::draw_control(canvas);
}

// ---- RichTextLabel ----

const NodeClass& RichTextLabel::static_class() {
  static const NodeClass cls = NodeClass::define<RichTextLabel>("RichTextLabel", [](NodeClass& c) {
    c.property<RichTextLabel>("text", &RichTextLabel::text, &RichTextLabel::set_text);
    c.property<RichTextLabel>("auto_translate", &RichTextLabel::auto_translate, &RichTextLabel::set_auto_translate);
    c.property<RichTextLabel>("fit_content", &RichTextLabel::fit_content, &RichTextLabel::set_fit_content);
    c.property<RichTextLabel>("autowrap", &RichTextLabel::autowrap, &RichTextLabel::set_autowrap);
    c.property<RichTextLabel>("visible_characters", &RichTextLabel::visible_characters,
                              &RichTextLabel::set_visible_characters);
  });
  return cls;
}

RichTextLabel::RichTextLabel() = default;

// Must run after every change to the text or the translate flag, since measuring and drawing read
// only the parsed copy. The markup is translated before parsing, so a translation can carry its
// own tags.
void RichTextLabel::reparse() {
  _parsed = RichText::parse(_auto_translate && !_text.empty() ? tr(_text) : _text);
  update_minimum_size();
  queue_redraw();
}

void RichTextLabel::set_text(std::string markup) {
  _text = std::move(markup);
  reparse();
}

// Parses the whole text again, so a tag opened earlier can be closed by the appended part. The
// cost of each call grows with the text already there.
void RichTextLabel::append_text(const std::string& markup) {
  _text += markup;
  reparse();
}

void RichTextLabel::clear() { set_text(""); }

void RichTextLabel::set_auto_translate(bool on) {
  _auto_translate = on;
  reparse();
}

void RichTextLabel::set_fit_content(bool on) {
  _fit_content = on;
  update_minimum_size();
}

void RichTextLabel::set_autowrap(bool on) {
  _autowrap = on;
  update_minimum_size();
}

void RichTextLabel::set_visible_characters(int n) {
  _visible_chars = n;
  queue_redraw();
}

namespace {

// The runs hold raw font pointers, and the shared pointers beside them keep those fonts alive.
// Keep the set for as long as its runs or a layout made from them are in use.
struct RunSet {
  std::vector<TextRun> runs;
  std::vector<std::shared_ptr<Font>> fonts;
};

RunSet build_runs(const RichText& text, const std::string& font_name, int base_size) {
  RunSet set;
  auto font = resolve_font(font_name);
  int tag = 0;
  for (const auto& span : text.spans()) {
    TextRun run;
    run.text = span.text;
    run.font = font.get();
    run.size = span.style.font_size.value_or(base_size);
    run.bold = span.style.bold;
    run.align = span.style.align;
    // The tag is the span's index; style_glyph() uses it to find the style of a laid-out glyph
    // again.
    run.tag = tag++;
    set.runs.push_back(std::move(run));
  }
  set.fonts.push_back(font);
  return set;
}

// Handed to style_glyph() through a void pointer, so it and the text it points to must outlive the
// draw call.
struct GlyphContext {
  const RichText* text;
  Color base;
  double time;
  int visible;
  bool outline_pass = false;
  Color outline_color{};
};

bool style_glyph(const LaidGlyph& g, Canvas::GlyphStyle& style, const void* ctx) {
  const auto* c = static_cast<const GlyphContext*>(ctx);
  // Returning false leaves the glyph out. The layout was made from the full text, so the glyphs
  // that are shown keep their places.
  if (c->visible >= 0 && g.char_index >= c->visible) return false;
  const auto& spans = c->text->spans();
  // A glyph that belongs to no span is drawn with the style it came with.
  if (g.tag < 0 || static_cast<size_t>(g.tag) >= spans.size()) return true;
  const TextStyle& s = spans[static_cast<size_t>(g.tag)].style;
  style.color = c->base;
  if (s.color) style.color = Color{s.color->r / 255.0, s.color->g / 255.0, s.color->b / 255.0, s.color->a / 255.0};
  if (s.wave) {
    const double size = g.face ? g.face->pixel_size() : 16;
    // The shift grows with the font: an amplitude of 50 at 32 pixels moves glyphs by up to 50 * 32
    // / 16 * 0.1 = 10. Each character is half a radian ahead of the one before, which makes the
    // wave travel along the text.
    style.offset.y = std::sin(c->time * s.wave->frequency + g.char_index * 0.5) * s.wave->amplitude * size / 16.0 * 0.1;
  }
  if (s.rainbow) {
    const Color rgb =
        hsv(c->time * s.rainbow->frequency * 0.1 + g.char_index * 0.05, s.rainbow->saturation, s.rainbow->value);
    style.color = {rgb.r, rgb.g, rgb.b, style.color.a};
  }
  // The outline follows each glyph's own fade, whatever colour the glyph has.
  if (c->outline_pass) style.color = c->outline_color.with_alpha(c->outline_color.a * style.color.a);
  return true;
}

}  // namespace

// The fixed-width path measures the plain text at the base size, without per-span sizes or line
// separation. The other path uses the same runs and layout call as drawing.
Vec2 RichTextLabel::measure(double width) const {
  const int fsize = get_theme_font_size("normal_font_size");
  const std::string font = get_theme_font("normal_font");
  const double wrap = _autowrap ? width : 0;
  if (measuring_fixed_width()) return text_measurer().multiline_size(font, fsize, get_parsed_text(), wrap);
  RunSet set = build_runs(_parsed, font, fsize);
  const TextLayout layout =
      layout_text(set.runs, static_cast<float>(wrap), static_cast<float>(get_theme_constant("line_separation")));
  return {layout.width, layout.height};
}

double RichTextLabel::content_height() const { return _parsed.spans().empty() ? 0 : measure(size().x).y; }
double RichTextLabel::content_width() const { return _parsed.spans().empty() ? 0 : measure(size().x).x; }

Vec2 RichTextLabel::get_minimum_size() const {
  const Vec2 frame = get_theme_stylebox("normal")->minimum_size();
  if (!_fit_content) return frame;
  if (!_autowrap) return measure(0) + frame;
  // Width is left to the layout, and the height is that of the text wrapped at the current width.
  // on_resized() has it asked for again when the width changes.
  return Vec2(0, content_height()) + frame;
}

void RichTextLabel::on_resized() {
  if (_fit_content) update_minimum_size();
}

void RichTextLabel::on_theme_changed() { queue_redraw(); }

void RichTextLabel::on_enter_tree() {
  Control::on_enter_tree();
  // The parsed copy holds translated text, so a redraw alone would keep showing the old language.
  _locale_connection = Translation::instance().locale_changed.connect([this](const std::string&) { reparse(); });
}

void RichTextLabel::on_exit_tree() {
  _locale_connection.disconnect();
  Control::on_exit_tree();
}

void RichTextLabel::draw_control(Canvas& canvas) {
  const auto box = get_theme_stylebox("normal");
  draw_style_box(canvas, *box, {{}, size()});
  const int fsize = get_theme_font_size("normal_font_size");
  RunSet set = build_runs(_parsed, get_theme_font("normal_font"), fsize);
  const double width = size().x - box->minimum_size().x;
  const TextLayout layout = layout_text(set.runs, _autowrap ? static_cast<float>(width) : 0.0f,
                                        static_cast<float>(get_theme_constant("line_separation")));
  // The time is read once for both passes, so a waving glyph and its outline move together.
  GlyphContext ctx{&_parsed, get_theme_color("default_color"), canvas.time(), _visible_chars};
  canvas.push_clip(screen_rect());
  if (const int outline = get_theme_constant("outline_size"); outline > 0) {
    ctx.outline_pass = true;
    ctx.outline_color = get_theme_color("font_outline_color");
    // The outline of the entire text goes down first; drawn glyph by glyph, one outline could
    // cover its neighbour's fill.
    canvas.draw_text_layout(layout, box->offset(), ctx.outline_color, outline, style_glyph, &ctx);
    ctx.outline_pass = false;
  }
  canvas.draw_text_layout(layout, box->offset(), ctx.base, 0, style_glyph, &ctx);
  canvas.pop_clip();
  Control::draw_control(canvas);
}

}  // namespace kelvari
