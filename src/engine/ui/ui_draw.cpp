/*
 * Turns theme values (font names, sizes, style boxes) into measurements and canvas calls for the
 * controls. Measuring and drawing both go through resolve_font, so a text is laid out with the
 * font it is painted with. Measured sizes are kept in a cache inside FontMeasurer, while the
 * drawing functions hold no state.
 */
#include "engine/ui/ui_draw.h"

#include <cmath>

#include "engine/core/translation.h"
#include "engine/render/texture.h"
#include "engine/text/font_library.h"

namespace kelvari {

// A name the library can't supply falls through to the language's default font, just as an empty
// one does.
std::shared_ptr<Font> resolve_font(std::string_view name) {
  FontLibrary& lib = FontLibrary::instance();
  if (!name.empty())
    if (auto f = lib.get(name)) return f;
  return lib.default_font(Translation::instance().locale());
}

Vec2 FontMeasurer::string_size(std::string_view font, int size, std::string_view utf8) const {
  // The language belongs in the key because the default font depends on it. The separators keep
  // the parts apart: without them size 1 with text "2x" and size 12 with text "x" would both end
  // in "12x".
  std::string key = Translation::instance().locale();
  key += '\x1f';
  key += font;
  key += '\x1f';
  key += std::to_string(size);
  key += '\x1f';
  key += utf8;
  if (auto it = _widths.find(key); it != _widths.end()) return it->second;
  auto f = resolve_font(font);
  // Returns before the store below, so a failed lookup isn't remembered and is tried again on the
  // next call.
  if (!f || size <= 0) return {0, 0};
  const Font::Size s = f->string_size(utf8, size);
  // A full cache is emptied as a whole, with no tracking of which entries are old. Results are
  // returned by value, so callers hold nothing that this could invalidate.
  if (_widths.size() >= MAX_CACHED) _widths.clear();
  return _widths[key] = Vec2(s.width, s.height);
}

double FontMeasurer::line_height(std::string_view font, int size) const {
  auto f = resolve_font(font);
  if (f && size > 0) return f->line_height(size);
  // With no font the size itself stands in for the line height, so rows still take up room.
  return size;
}

void draw_style_box(Canvas& canvas, const StyleBox& box, const Rect2& rect) {
  switch (box.kind) {
    case StyleBox::Kind::EMPTY:
      return;
    case StyleBox::Kind::FLAT: {
      const double l = box.border[SIDE_LEFT], t = box.border[SIDE_TOP], r = box.border[SIDE_RIGHT],
                   b = box.border[SIDE_BOTTOM];
      // The centre is inset by the border even when the border is transparent. A 100x40 box with
      // borders of 2 gets a 96x36 centre at (2, 2).
      if (box.draw_center) canvas.draw_rect({rect.position + Vec2(l, t), rect.size - Vec2(l + r, t + b)}, box.bg_color);
      if (box.border_color.a <= 0) return;
      const Vec2 p = rect.position, s = rect.size;
      if (t > 0) canvas.draw_rect({p, {s.x, t}}, box.border_color);
      if (b > 0) canvas.draw_rect({{p.x, p.y + s.y - b}, {s.x, b}}, box.border_color);
      // The side strips fit between the top and bottom ones, which span the full width. No corner
      // is painted twice, which would show with a translucent border.
      if (l > 0) canvas.draw_rect({{p.x, p.y + t}, {l, s.y - t - b}}, box.border_color);
      if (r > 0) canvas.draw_rect({{p.x + s.x - r, p.y + t}, {r, s.y - t - b}}, box.border_color);
      return;
    }
    case StyleBox::Kind::TEXTURE: {
      auto tex = TextureCache::instance().get(box.texture);
      if (!tex) return;
      const auto& m = box.texture_margin;
      canvas.draw_nine_patch(tex, rect, {m[SIDE_LEFT], m[SIDE_TOP], m[SIDE_RIGHT], m[SIDE_BOTTOM]}, box.modulate,
                             box.draw_center, box.region);
      return;
    }
  }
}

void draw_text_line(Canvas& canvas, std::string_view font, int size, std::string_view utf8, Vec2 top_left,
                    const Color& color, int outline, const Color& outline_color) {
  auto f = resolve_font(font);
  if (!f || utf8.empty() || size <= 0) return;
  // The canvas draws from the baseline, so the ascent is added to the top edge before rounding:
  // top 10.4 and ascent 15.2 give 25.6, drawn at 26.
  const Vec2 baseline{std::round(top_left.x), std::round(top_left.y + f->ascent(size))};
  // The outline goes first so that the text covers its inner part.
  if (outline > 0) canvas.draw_string(*f, baseline, utf8, size, outline_color, outline);
  canvas.draw_string(*f, baseline, utf8, size, color);
}

}  // namespace kelvari
