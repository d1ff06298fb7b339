/*
 * Joins the runs into one text, shapes it paragraph by paragraph with HarfBuzz, breaks the glyphs
 * into lines and then aligns them. shape_paragraph yields glyphs with advances and break flags;
 * layout_text fills lines from them greedily, and its emit_line turns advances into positions.
 * Character indexes refer to the joined text throughout, and run_of leads from such an index back
 * to its run. Alignment comes last because without a wrap width it needs the widest line.
 */
#include "engine/text/text_layout.h"

#include <hb.h>

#include <algorithm>
#include <cmath>

#include "engine/text/line_break.h"

namespace kelvari {

namespace {

// Counts the ideographic space and the zero-width space too. The line feed is not among them, as
// layout_text splits at it before shaping.
bool is_blank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\r' || c == 0x3000 || c == 0x200B; }

// A glyph with the character it starts and whether a line may begin at it.
struct ShapedGlyph {
  LaidGlyph glyph;
  bool blank = false;
  bool break_before = false;
};

// A half-open range of the whole text that one HarfBuzz call can shape: one run, one font.
struct Segment {
  size_t begin = 0;
  size_t end = 0;
  const Font* font = nullptr;
  size_t run = 0;
};

// Shapes one paragraph (no line feeds inside) of the whole text.
void shape_paragraph(const std::u32string& text, const std::vector<size_t>& run_of, size_t begin, size_t end,
                     const std::vector<TextRun>& runs, hb_buffer_t* buffer, std::vector<ShapedGlyph>& out) {
  // Split by run and by the font of the chain that draws each character. Blanks and
  // marks stay with the font before them, so that a run is not cut at every space.
  std::vector<Segment> segments;
  for (size_t i = begin; i < end; ++i) {
    const TextRun& run = runs[run_of[i]];
    const char32_t c = text[i];
    const Font* font = run.font->font_for(c);
    const bool sticky = is_blank(c) || (c >= 0x300 && c <= 0x36F);
    if (!segments.empty() && segments.back().run == run_of[i] && (segments.back().font == font || sticky)) {
      segments.back().end = i + 1;
      continue;
    }
    if (sticky && !segments.empty() && segments.back().run == run_of[i]) font = segments.back().font;
    segments.push_back(Segment{i, i + 1, font, run_of[i]});
  }

  // Flags count from the start of the paragraph, while glyph clusters count from the start of the
  // text; hence the "ci - begin" below.
  const std::vector<bool> may_break = line_break_opportunities(std::u32string_view(text).substr(begin, end - begin));
  for (const Segment& seg : segments) {
    const TextRun& run = runs[seg.run];
    // Glyphs keep the address of this face, so a layout is usable only as long as its faces live.
    const SizedFace& face = seg.font->sized(run.size);
    hb_buffer_clear_contents(buffer);
    // Passing the whole text with an offset lets shaping see the neighbouring characters and makes
    // each cluster number an index into the whole text.
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()), static_cast<int>(text.size()),
                        static_cast<unsigned>(seg.begin), static_cast<int>(seg.end - seg.begin));
    // Set before the guess below, which fills in only what is still unset, such as the script.
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face.hb_font(), buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    const float extra = run.bold ? bold_extra(run.size) : 0.0f;
    for (unsigned g = 0; g < count; ++g) {
      const size_t ci = info[g].cluster;
      if (text[ci] == U'\r') continue;  // the carriage return of a CR LF pair takes no room
      ShapedGlyph sg;
      sg.glyph.face = &face;
      sg.glyph.glyph = info[g].codepoint;
      // Positions are in 64ths of a pixel: 640 is an advance of 10.
      sg.glyph.advance = static_cast<float>(pos[g].x_advance) / 64.0f + extra;
      sg.glyph.x = static_cast<float>(pos[g].x_offset) / 64.0f;
      // HarfBuzz counts y upward, the layout downward.
      sg.glyph.y = -static_cast<float>(pos[g].y_offset) / 64.0f;
      sg.glyph.char_index = static_cast<int>(ci);
      sg.glyph.tag = run.tag;
      sg.glyph.bold = run.bold;
      sg.blank = is_blank(text[ci]);
      // Of several glyphs from one cluster only the first may take a break, so a line never begins
      // in the middle of a cluster by this flag.
      const bool new_cluster = out.empty() || out.back().glyph.char_index != static_cast<int>(ci);
      if (new_cluster && ci > begin) sg.break_before = !sg.blank && may_break[ci - begin];
      out.push_back(sg);
    }
  }
}

float line_height_of(const std::vector<TextRun>& runs, size_t run, float& ascent) {
  const SizedFace& face = runs[run].font->sized(runs[run].size);
  ascent = face.ascent();
  return face.line_height();
}

}  // namespace

// At least one pixel: size 16 gives 1, size 24 gives 1.5 rounded to 2, size 4 still gives 1.
float bold_extra(int pixel_size) { return std::max(1.0f, std::round(static_cast<float>(pixel_size) / 16.0f)); }

TextLayout layout_text(const std::vector<TextRun>& runs, float wrap_width, float line_spacing) {
  TextLayout layout;
  std::u32string text;
  std::vector<size_t> run_of;
  std::vector<size_t> usable;  // runs with a font
  for (size_t r = 0; r < runs.size(); ++r) {
    // Text of a run without a font is left out entirely, so char_index and char_count do not count
    // it.
    if (!runs[r].font) continue;
    text += runs[r].text;
    run_of.insert(run_of.end(), runs[r].text.size(), r);
    usable.push_back(r);
  }
  layout.char_count = static_cast<int>(text.size());
  if (usable.empty() || text.empty()) return layout;

  hb_buffer_t* buffer = hb_buffer_create();
  std::vector<ShapedGlyph> shaped;
  float top = 0;
  std::vector<TextAlign> line_align;

  // Height and ascent start from the given run's own font, so an empty line has a height, and grow
  // with any fallback face on the line.
  auto emit_line = [&](const ShapedGlyph* first, size_t count, size_t run_for_height) {
    LaidLine line;
    line.top = top;
    float ascent = 0;
    float height = line_height_of(runs, run_for_height, ascent);
    for (size_t k = 0; k < count; ++k) {
      const SizedFace* face = first[k].glyph.face;
      height = std::max(height, face->line_height());
      ascent = std::max(ascent, face->ascent());
    }
    line.height = height;
    line.baseline = top + ascent;
    line.first_glyph = layout.glyphs.size();
    // Trailing blanks neither count toward the width nor push the next word away.
    size_t visible = count;
    while (visible > 0 && first[visible - 1].blank) --visible;
    float pen = 0;
    for (size_t k = 0; k < count; ++k) {
      LaidGlyph g = first[k].glyph;
      g.x += pen;
      g.y += line.baseline;
      pen += g.advance;
      // Blanks at the end are still emitted as glyphs, but the width stops at the last visible
      // one; a line of blanks has width 0.
      if (k + 1 == visible) line.width = pen;
      layout.glyphs.push_back(g);
    }
    line.glyph_count = count;
    layout.lines.push_back(line);
    // One alignment per line, that of the run that also gives the base height.
    line_align.push_back(runs[run_for_height].align);
    top += height + line_spacing;
  };

  size_t p = 0;
  // The "<=" lets a text ending in a line feed produce a last, empty line.
  while (p <= text.size()) {
    size_t end = text.find(U'\n', p);
    if (end == std::u32string::npos) end = text.size();
    shaped.clear();
    shape_paragraph(text, run_of, p, end, runs, buffer, shaped);
    // The run whose metrics an empty line takes: the character at the paragraph's start,
    // or the line feed that ends it.
    const size_t para_run = run_of[std::min(p, text.size() - (text.empty() ? 0 : 1))];

    size_t line_start = 0;
    while (true) {
      size_t i = line_start;
      float pen = 0;
      size_t last_break = 0;  // 0: no break opportunity inside this line yet
      bool overflow = false;
      for (; i < shaped.size(); ++i) {
        // Only positions past line_start are stored, so a real break is never 0.
        if (i > line_start && shaped[i].break_before) last_break = i;
        const float next = pen + shaped[i].glyph.advance;
        // The first glyph is accepted even when too wide, so each line makes progress. Blanks may
        // hang over the edge, and the small tolerance absorbs rounding of the summed advances.
        if (wrap_width > 0 && next > wrap_width + 0.001f && i > line_start && !shaped[i].blank) {
          overflow = true;
          break;
        }
        pen = next;
      }
      size_t line_end = i;
      if (overflow) {
        // With glyphs 10 wide and a wrap width of 50, "abc defg" overflows at "e"; the break
        // before "d" is used, leaving "abc " with a width of 30.
        if (last_break > line_start) {
          line_end = last_break;
        } else {
          // A word wider than the line: cut it, keeping whole clusters together.
          while (line_end > line_start + 1 &&
                 shaped[line_end].glyph.char_index == shaped[line_end - 1].glyph.char_index)
            --line_end;
        }
      }
      const size_t count = line_end - line_start;
      // The count is 0 only for a paragraph without glyphs.
      const size_t height_run = count > 0 ? run_of[static_cast<size_t>(shaped[line_start].glyph.char_index)] : para_run;
      emit_line(shaped.data() + line_start, count, height_run);
      if (line_end >= shaped.size()) break;
      line_start = line_end;
      // A wrapped line does not begin with the blanks at which it broke.
      while (line_start < shaped.size() && shaped[line_start].blank) ++line_start;
      if (line_start >= shaped.size()) break;
    }
    if (end >= text.size()) break;
    // Steps over the line feed, which therefore gets no glyph.
    p = end + 1;
  }
  hb_buffer_destroy(buffer);

  for (const LaidLine& line : layout.lines) layout.width = std::max(layout.width, line.width);
  // Takes back the spacing added after the last line: three lines of 20 with spacing 2 reach 66
  // and give 64.
  layout.height = layout.lines.empty() ? 0 : top - line_spacing;
  const float box = wrap_width > 0 ? wrap_width : layout.width;
  for (size_t l = 0; l < layout.lines.size(); ++l) {
    const LaidLine& line = layout.lines[l];
    float shift = 0;
    // Rounded down to keep the shift whole: a box of 100 and a width of 35 shift by 32, not 32.5.
    if (line_align[l] == TextAlign::CENTER) shift = std::floor((box - line.width) / 2.0f);
    if (line_align[l] == TextAlign::RIGHT) shift = box - line.width;
    if (shift == 0) continue;
    for (size_t g = line.first_glyph; g < line.first_glyph + line.glyph_count; ++g) layout.glyphs[g].x += shift;
  }
  return layout;
}

}  // namespace kelvari
