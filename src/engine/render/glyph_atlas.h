#pragma once
// Rasterised glyphs packed into texture pages: one entry per (face and size, glyph,
// bold, outline width). Pages are white with the coverage in alpha, so text draws
// through the ordinary sprite path, tinted by the vertex colour, in the same batch as
// the sprites around it. Rasterising is CPU work; the renderer uploads changed pages.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/texture.h"
#include "engine/text/font.h"

namespace kelvari {

struct GlyphKey {
  uint32_t face_id = 0;
  uint32_t glyph = 0;
  uint16_t outline = 0;  // outline width in pixels; 0 for the fill
  bool bold = false;
  bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const {
    return (static_cast<size_t>(k.face_id) * 0x9E3779B1u) ^ (static_cast<size_t>(k.glyph) << 8) ^
           (static_cast<size_t>(k.outline) << 1) ^ (k.bold ? 1u : 0u);
  }
};

struct AtlasGlyph {
  int page = -1;     // -1: nothing to draw (a blank)
  TextureRect rect;  // in the page
  float left = 0;    // bitmap offset from the pen position
  float top = 0;     // bitmap top above the baseline
};

class GlyphAtlas {
 public:
  static constexpr int PAGE_SIZE = 1024;

  static GlyphAtlas& instance();

  // Rasterises on first use.
  const AtlasGlyph& glyph(const SizedFace& face, uint32_t glyph, bool bold, int outline);
  const std::shared_ptr<Texture>& page(int index) const { return _pages[static_cast<size_t>(index)]; }
  size_t page_count() const { return _pages.size(); }
  size_t glyph_count() const { return _glyphs.size(); }
  void clear();

 private:
  AtlasGlyph place(int w, int h, const uint8_t* coverage, int pitch);

  std::unordered_map<GlyphKey, AtlasGlyph, GlyphKeyHash> _glyphs;
  std::vector<std::shared_ptr<Texture>> _pages;
  int _shelf_x = 0;
  int _shelf_y = 0;
  int _shelf_h = 0;
};

}  // namespace kelvari
