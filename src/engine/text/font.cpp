/*
 * Loads fonts through FreeType, prepares them for HarfBuzz at each pixel size and measures text. A
 * `Font` answers coverage and name questions from its probe face, and builds a `SizedFace` the
 * first time a size is requested, keeping it for its own lifetime. Measuring builds a single run
 * and passes it to `layout_text`, so it costs a full layout.
 */
#include "engine/text/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <cmath>

#include "engine/core/log.h"
#include "engine/text/text_layout.h"
#include "engine/text/utf8.h"

namespace kelvari {

namespace {

// One FreeType library for the process; fonts are used on the main thread only.
FT_Library ft_library() {
  // Runs once. A failed start is remembered as null, and `Font::load` then returns null as well.
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
      log_error("Font", "cannot start FreeType");
      return static_cast<FT_Library>(nullptr);
    }
    return lib;
  }();
  return library;
}

// Ids count up from 1 and are not given back when a face is destroyed, so a stale glyph key does
// not match a newer face.
uint32_t next_face_id() {
  static uint32_t next = 1;
  return next++;
}

constexpr int MIN_PIXEL_SIZE = 1;
constexpr int MAX_PIXEL_SIZE = 512;
constexpr int MAX_FALLBACK_DEPTH = 8;  // a chain that loops back on itself stops here

}  // namespace

// Takes over one reference to `face`, which the destructor releases.
SizedFace::SizedFace(FT_FaceRec_* face, int pixel_size, uint32_t id)
    : _face(face), _hb(nullptr), _size(pixel_size), _id(id) {
  if (FT_IS_SCALABLE(_face)) {
    FT_Set_Pixel_Sizes(_face, 0, static_cast<FT_UInt>(pixel_size));
  } else if (_face->num_fixed_sizes > 0) {
    // A bitmap-only font cannot be scaled, so its first built-in size is used whatever was
    // requested.
    FT_Select_Size(_face, 0);
  }
  // Must come after the size is set, because HarfBuzz takes its scale from the face's active size
  // at this moment.
  _hb = hb_ft_font_create_referenced(_face);
  hb_ft_font_set_load_flags(_hb, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT);
  const FT_Size_Metrics& m = _face->size->metrics;
  // FreeType gives these in 1/64 pixel, with the descender normally negative: 832 becomes an
  // ascent of 13, and -200 becomes 3.125, rounded to a descent of 3.
  _ascent = std::round(static_cast<float>(m.ascender) / 64.0f);
  _descent = std::round(static_cast<float>(-m.descender) / 64.0f);
  // Keeps the line height above zero for a font that reports no usable metrics.
  if (_ascent + _descent <= 0) _ascent = static_cast<float>(pixel_size);
}

SizedFace::~SizedFace() {
  hb_font_destroy(_hb);  // drops the reference it took on the face
  FT_Done_Face(_face);
}

uint32_t SizedFace::glyph_index(char32_t code_point) const { return FT_Get_Char_Index(_face, code_point); }

Font::Font(std::string path, int face_index, FT_FaceRec_* probe)
    : _path(std::move(path)), _face_index(face_index), _probe(probe) {}

Font::~Font() {
  _sizes.clear();
  FT_Done_Face(_probe);
}

std::shared_ptr<Font> Font::load(const std::string& path, int face_index) {
  FT_Library lib = ft_library();
  if (!lib) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, path.c_str(), face_index, &face) != 0) {
    log_warning("Font", "cannot load " + path);
    return nullptr;
  }
  return std::shared_ptr<Font>(new Font(path, face_index, face));
}

std::shared_ptr<Font> Font::copy() const {
  auto font = load(_path, _face_index);
  // The list is copied, but the fallback fonts in it are shared with the original.
  if (font) font->set_fallbacks(_fallbacks);
  return font;
}

std::string Font::family_name() const { return _probe->family_name ? _probe->family_name : ""; }

bool Font::has_char(char32_t code_point) const { return FT_Get_Char_Index(_probe, code_point) != 0; }

const Font* Font::find_in_chain(char32_t code_point, int depth) const {
  if (has_char(code_point)) return this;
  // The font itself is asked before this check, so a font at depth 8 is still tried but its
  // fallbacks are not.
  if (depth >= MAX_FALLBACK_DEPTH) return nullptr;
  for (const auto& fallback : _fallbacks) {
    if (!fallback) continue;
    if (const Font* found = fallback->find_in_chain(code_point, depth + 1)) return found;
  }
  return nullptr;
}

const Font* Font::font_for(char32_t code_point) const {
  const Font* found = find_in_chain(code_point, 0);
  return found ? found : this;
}

SizedFace& Font::sized(int pixel_size) const {
  if (pixel_size < MIN_PIXEL_SIZE) pixel_size = MIN_PIXEL_SIZE;
  // Clamping before the lookup makes requests for 600 and 512 share one entry.
  if (pixel_size > MAX_PIXEL_SIZE) pixel_size = MAX_PIXEL_SIZE;
  auto it = _sizes.find(pixel_size);
  if (it != _sizes.end()) return *it->second;
  // Each size gets a face of its own, so that sizes never fight over FreeType's one
  // active size per face.
  FT_Face face = nullptr;
  if (FT_New_Face(ft_library(), _path.c_str(), _face_index, &face) != 0) {
    // The file was readable a moment ago; share the probe face rather than fail.
    FT_Reference_Face(_probe);
    // The extra reference balances the `FT_Done_Face` in the `SizedFace` destructor; without it
    // the probe would be freed while the font still uses it.
    face = _probe;
  }
  auto sized = std::make_unique<SizedFace>(face, pixel_size, next_face_id());
  SizedFace& ref = *sized;
  _sizes.emplace(pixel_size, std::move(sized));
  return ref;
}

Font::Size Font::string_size(std::string_view utf8, int pixel_size) const {
  std::u32string text = utf8_decode(utf8);
  // "a\r\nb" is measured as "a b", and the width of 0 passed to the layout turns wrapping off, so
  // one line remains.
  std::erase(text, U'\r');
  for (char32_t& c : text)
    if (c == U'\n') c = U' ';
  TextRun run;
  run.text = std::move(text);
  run.font = this;
  run.size = pixel_size;
  const TextLayout layout = layout_text({run}, 0);
  return {layout.width, line_height(pixel_size)};
}

Font::Size Font::multiline_size(std::string_view utf8, float width, int pixel_size) const {
  TextRun run;
  run.text = utf8_decode(utf8);
  run.font = this;
  run.size = pixel_size;
  const TextLayout layout = layout_text({run}, width);
  return {layout.width, layout.height};
}

}  // namespace kelvari
