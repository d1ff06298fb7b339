/*
 * Turns parsed rich text into positioned glyphs and draws them with per-span styles. Building
 * makes one run per span, tagged with the span's index; drawing passes a callback that uses the
 * tag to find the style again. Colour, waves and the visible count are thus settled at each draw,
 * without a new layout.
 */
#include "engine/render/rich_text_layout.h"

#include <cmath>

namespace kelvari {

namespace {

Color to_color(Rgba8 c) { return {c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0}; }

struct DrawContext {
  const RichTextLayout* layout;
  const RichTextOptions* options;
  double time;
  int visible;
  bool outline_pass;
  Color outline_color;
};

bool style_glyph(const LaidGlyph& g, Canvas::GlyphStyle& out, const void* raw) {
  const auto& ctx = *static_cast<const DrawContext*>(raw);
  // Indices count from 0, so a count of 3 shows glyphs 0 to 2; a negative count shows all.
  if (ctx.visible >= 0 && g.char_index >= ctx.visible) return false;
  const auto& spans = ctx.layout->text().spans();
  if (g.tag < 0 || static_cast<size_t>(g.tag) >= spans.size()) return true;
  const TextStyle& st = spans[static_cast<size_t>(g.tag)].style;
  Color color = st.color ? to_color(*st.color) : ctx.options->default_color;
  if (st.rainbow) {
    // The hue makes a full turn every 50 units along x, and `frequency` turns per second.
    const double hue = ctx.time * st.rainbow->frequency + g.x / 50.0;
    color = color_from_hsv(hue, st.rainbow->saturation, st.rainbow->value, color.a);
  }
  if (st.wave) out.offset.y = std::sin(ctx.time * st.wave->frequency + g.x / 50.0) * (st.wave->amplitude / 10.0);
  // The outline fades with its glyph: 0.8 over a glyph at 0.5 gives 0.4.
  out.color = ctx.outline_pass ? ctx.outline_color.with_alpha(ctx.outline_color.a * color.a) : color;
  return true;
}

}  // namespace

Color color_from_hsv(double hue, double saturation, double value, double alpha) {
  // Wraps any hue into one turn: -0.25 becomes 0.75. A tiny negative hue can round up to exactly
  // 1, which the % 6 below returns to sector 0.
  hue -= std::floor(hue);
  const double h = hue * 6.0;
  const int sector = static_cast<int>(h) % 6;
  const double f = h - std::floor(h);
  const double p = value * (1 - saturation), q = value * (1 - saturation * f), t = value * (1 - saturation * (1 - f));
  switch (sector) {
    case 0:
      return {value, t, p, alpha};
    case 1:
      return {q, value, p, alpha};
    case 2:
      return {p, value, t, alpha};
    case 3:
      return {p, q, value, alpha};
    case 4:
      return {t, p, value, alpha};
    default:
      return {value, p, q, alpha};
  }
}

void RichTextLayout::build(const RichText& text, const RichTextOptions& options) {
  // Copied because drawing reads the spans and options long after this call.
  _text = text;
  _options = options;
  std::vector<TextRun> runs;
  runs.reserve(_text.spans().size());
  for (size_t i = 0; i < _text.spans().size(); ++i) {
    const RichSpan& span = _text.spans()[i];
    TextRun run;
    run.text = span.text;
    const bool bold_face = span.style.bold && options.bold_font;
    run.font = bold_face ? options.bold_font : options.font;
    // Asks for bold on the run only when no bold face is given, so the two never add up.
    run.bold = span.style.bold && !bold_face;
    run.size = span.style.font_size.value_or(options.font_size);
    run.align = span.style.align;
    run.tag = static_cast<int>(i);
    runs.push_back(std::move(run));
  }
  _layout = layout_text(runs, options.width, options.line_spacing);
}

void RichTextLayout::draw(Canvas& canvas, Vec2 position, double time, int visible_characters, int outline,
                          const Color& outline_color) const {
  DrawContext ctx{this, &_options, time, visible_characters, false, outline_color};
  // The outline goes first so that the fill covers its inner part.
  if (outline > 0) {
    ctx.outline_pass = true;
    canvas.draw_text_layout(_layout, position, outline_color, outline, style_glyph, &ctx);
    ctx.outline_pass = false;
  }
  canvas.draw_text_layout(_layout, position, _options.default_color, 0, style_glyph, &ctx);
}

}  // namespace kelvari
