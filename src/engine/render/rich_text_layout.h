#pragma once
// Parsed markup laid out in a font at a width, ready to measure and draw: colours, bold,
// sizes and alignment apply at layout time; [wave] and [rainbow] animate at draw time;
// a visible-character count reveals the text character by character (typewriter).

#include <memory>

#include "engine/render/canvas.h"
#include "engine/text/rich_text.h"
#include "engine/text/text_layout.h"

namespace kelvari {

struct RichTextOptions {
  const Font* font = nullptr;
  const Font* bold_font = nullptr;  // null: [b] is emboldened from `font`
  int font_size = 16;
  Color default_color{0.86, 0.86, 0.9, 1.0};
  float width = 0;  // wrap width; 0 keeps lines whole
  float line_spacing = 0;
};

class RichTextLayout {
 public:
  RichTextLayout() = default;
  RichTextLayout(const RichText& text, const RichTextOptions& options) { build(text, options); }

  void build(const RichText& text, const RichTextOptions& options);

  const TextLayout& layout() const { return _layout; }
  const RichText& text() const { return _text; }
  // The content's size: the widest line and the height of all lines.
  float width() const { return _layout.width; }
  float height() const { return _layout.height; }
  int total_characters() const { return _text.total_characters(); }

  // Draws with the top-left at `position`. `visible_characters` < 0 shows all. With an
  // outline width, the outline pass is drawn in `outline_color` under the fill.
  void draw(Canvas& canvas, Vec2 position, double time, int visible_characters = -1, int outline = 0,
            const Color& outline_color = {0, 0, 0, 1}) const;

 private:
  RichText _text;
  RichTextOptions _options;
  TextLayout _layout;
};

// Hue (0..1, wrapping), saturation and value to a colour.
Color color_from_hsv(double hue, double saturation, double value, double alpha = 1.0);

}  // namespace kelvari
