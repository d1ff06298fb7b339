#pragma once
// Shaping and line breaking of styled text: runs of text in a font, size and weight go
// in; positioned glyphs in lines come out. Breaks fall at line feeds and where the
// Unicode line breaking rules allow one (line_break.h); a word longer than the line is
// cut where it overflows.
// Headless: no GL is needed to measure or lay out.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/text/font.h"

namespace kelvari {

enum class TextAlign { LEFT, CENTER, RIGHT };

// Text that shares a font, size and weight. `tag` is the caller's own index (a rich-text
// span), handed back on every glyph.
struct TextRun {
  std::u32string text;
  const Font* font = nullptr;
  int size = 16;
  bool bold = false;
  TextAlign align = TextAlign::LEFT;
  int tag = 0;
};

struct LaidGlyph {
  const SizedFace* face = nullptr;
  uint32_t glyph = 0;
  float x = 0;  // pen position on the baseline, from the layout's left edge
  float y = 0;  // baseline, from the layout's top
  float advance = 0;
  int char_index = 0;  // index of the first character of the glyph's cluster in the whole text
  int tag = 0;
  bool bold = false;
};

struct LaidLine {
  float top = 0;
  float baseline = 0;
  float height = 0;
  float width = 0;  // without trailing blanks
  size_t first_glyph = 0;
  size_t glyph_count = 0;
};

struct TextLayout {
  std::vector<LaidGlyph> glyphs;
  std::vector<LaidLine> lines;
  float width = 0;  // widest line
  float height = 0;
  int char_count = 0;
};

// Extra advance of synthetic bold at a size (the outline is widened by as much).
float bold_extra(int pixel_size);

// Lays the runs out. With wrap_width > 0 lines break to fit it and alignment is within
// it; otherwise only line feeds break and alignment is within the widest line.
TextLayout layout_text(const std::vector<TextRun>& runs, float wrap_width, float line_spacing = 0);

}  // namespace kelvari
