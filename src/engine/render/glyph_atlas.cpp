/*
 * Turns font glyphs into alpha coverage packed on shared texture pages, rasterising a glyph when
 * its key is first asked for. A lookup that misses loads the glyph through FreeType, thickens and
 * strokes its outline as asked, renders it to a bitmap and hands the coverage to the packer. The
 * packer fills shelves left to right and downwards on the last page, and opens another page when
 * that one has no room.
 */
#include "engine/render/glyph_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>

#include "engine/core/log.h"
#include "engine/text/text_layout.h"

namespace kelvari {

namespace {
constexpr int PADDING = 1;  // empty texels between glyphs, so linear filtering never bleeds
}

GlyphAtlas& GlyphAtlas::instance() {
  static GlyphAtlas atlas;
  return atlas;
}

// Entries name pages by index, so both must go together, and references handed out by glyph() end
// here. With no pages left, the next place() opens a new one.
void GlyphAtlas::clear() {
  _glyphs.clear();
  _pages.clear();
  _shelf_x = _shelf_y = _shelf_h = 0;
}

AtlasGlyph GlyphAtlas::place(int w, int h, const uint8_t* coverage, int pitch) {
  AtlasGlyph out;
  if (w <= 0 || h <= 0) return out;
  w = std::min(w, PAGE_SIZE - 2 * PADDING);
  h = std::min(h, PAGE_SIZE - 2 * PADDING);
  // The shelf test comes before the page test because moving down decides whether the page still
  // has room. With x at 1000, a 30-wide glyph would need 1031 texels, so it starts a new shelf.
  if (_pages.empty() || _shelf_x + w + PADDING > PAGE_SIZE) {
    _shelf_x = PADDING;
    _shelf_y += _shelf_h + PADDING;
    _shelf_h = 0;
  }
  if (_pages.empty() || _shelf_y + h + PADDING > PAGE_SIZE) {
    _pages.push_back(Texture::from_image(Image(PAGE_SIZE, PAGE_SIZE, Rgba8{255, 255, 255, 0}), "glyph_atlas"));
    _pages.back()->set_filter(TextureFilter::LINEAR);
    _shelf_x = PADDING;
    _shelf_y = PADDING;
    _shelf_h = 0;
  }
  Texture& page = *_pages.back();
  Image& image = *page.mutable_image();
  for (int y = 0; y < h; ++y) {
    Rgba8* row = image.row(_shelf_y + y) + _shelf_x;
    const uint8_t* src = coverage + static_cast<ptrdiff_t>(y) * pitch;
    // Only alpha is written; the colour stays white for tinting.
    for (int x = 0; x < w; ++x) row[x].a = src[x];
  }
  page.mark_changed();
  out.page = static_cast<int>(_pages.size()) - 1;
  out.rect = {_shelf_x, _shelf_y, w, h};
  _shelf_x += w + PADDING;
  _shelf_h = std::max(_shelf_h, h);
  return out;
}

const AtlasGlyph& GlyphAtlas::glyph(const SizedFace& sized, uint32_t glyph_index, bool bold, int outline) {
  const GlyphKey key{sized.id(), glyph_index, static_cast<uint16_t>(std::clamp(outline, 0, 255)), bold};
  if (auto it = _glyphs.find(key); it != _glyphs.end()) return it->second;

  AtlasGlyph entry;
  FT_Face face = sized.ft_face();
  if (FT_Load_Glyph(face, glyph_index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0) {
    FT_Glyph g = nullptr;
    if (FT_Get_Glyph(face->glyph, &g) == 0) {
      if (g->format == FT_GLYPH_FORMAT_OUTLINE) {
        auto* og = reinterpret_cast<FT_OutlineGlyph>(g);
        if (bold) {
          // Outline units are 1/64 pixel: an extra of 1.0 gives 64 across and 32 down. This runs
          // before the stroke so that the outline follows the bold shape.
          const FT_Pos strength = static_cast<FT_Pos>(bold_extra(sized.pixel_size()) * 64.0f);
          FT_Outline_EmboldenXY(&og->outline, strength, strength / 2);
        }
        if (outline > 0) {
          static FT_Stroker stroker = nullptr;
          if (!stroker) FT_Stroker_New(face->glyph->library, &stroker);
          // The radius is half the width, in 1/64 pixel: an outline of 4 gives 128, which is 2
          // pixels to either side of the edge.
          FT_Stroker_Set(stroker, static_cast<FT_Fixed>(outline) * 64 / 2, FT_STROKER_LINECAP_ROUND,
                         FT_STROKER_LINEJOIN_ROUND, 0);
          FT_Glyph_Stroke(&g, stroker, 1);
        }
      }
      // Success replaces g with the bitmap glyph and frees the old one, so FT_Done_Glyph below has
      // one object to release either way.
      if (FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
        auto* bg = reinterpret_cast<FT_BitmapGlyph>(g);
        const FT_Bitmap& bm = bg->bitmap;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
          entry = place(static_cast<int>(bm.width), static_cast<int>(bm.rows), bm.buffer, bm.pitch);
        } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO && bm.width > 0) {
          // One bit per pixel, highest bit first: x = 10 reads byte 1 with mask 0x20. Widened to a
          // byte each, as place() expects.
          std::vector<uint8_t> expanded(static_cast<size_t>(bm.width) * bm.rows);
          for (unsigned y = 0; y < bm.rows; ++y)
            for (unsigned x = 0; x < bm.width; ++x)
              expanded[y * bm.width + x] =
                  (bm.buffer[y * static_cast<unsigned>(bm.pitch) + x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
          entry =
              place(static_cast<int>(bm.width), static_cast<int>(bm.rows), expanded.data(), static_cast<int>(bm.width));
        }
        entry.left = static_cast<float>(bg->left);
        entry.top = static_cast<float>(bg->top);
      }
      FT_Done_Glyph(g);
    }
  }
  // Blanks and failures are stored too, so they are not rasterised again. The map keeps its
  // elements in place when it grows, so the reference holds until clear().
  return _glyphs.emplace(key, entry).first->second;
}

}  // namespace kelvari
