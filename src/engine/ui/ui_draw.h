#pragma once
// What the controls share for drawing: fonts resolved from theme names, style
// boxes, single lines of text, and the text measurer on the real fonts that
// the window build installs (so that what is measured is what is drawn).

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/render/canvas.h"
#include "engine/text/font.h"
#include "engine/ui/text_measure.h"
#include "engine/ui/theme.h"

namespace kelvari {

// The font a theme names: a file or font name through the font library, or
// the default font of the current language for "". Null when none is found.
std::shared_ptr<Font> resolve_font(std::string_view name);

// Measures with FreeType and HarfBuzz through the font library. Widths are
// remembered (per language, font, size and text), since layouts ask for the
// same words again and again while fitting.
class FontMeasurer : public TextMeasurer {
 public:
  Vec2 string_size(std::string_view font, int size, std::string_view utf8) const override;
  double line_height(std::string_view font, int size) const override;
  size_t cached() const { return _widths.size(); }

 private:
  static constexpr size_t MAX_CACHED = 8192;
  mutable std::unordered_map<std::string, Vec2> _widths;
};

void draw_style_box(Canvas& canvas, const StyleBox& box, const Rect2& rect);
// One line of text with its top-left corner at `top_left`.
void draw_text_line(Canvas& canvas, std::string_view font, int size, std::string_view utf8, Vec2 top_left,
                    const Color& color, int outline = 0, const Color& outline_color = {0, 0, 0, 1});

}  // namespace kelvari
