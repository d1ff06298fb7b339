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

uint32_t next_face_id() {
  static uint32_t next = 1;
  return next++;
}

constexpr int kMinPixelSize = 1;
constexpr int kMaxPixelSize = 512;
constexpr int kMaxFallbackDepth = 8;  // a chain that loops back on itself stops here

}  // namespace

SizedFace::SizedFace(FT_FaceRec_* face, int pixel_size, uint32_t id)
    : face_(face), hb_(nullptr), size_(pixel_size), id_(id) {
  if (FT_IS_SCALABLE(face_)) {
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixel_size));
  } else if (face_->num_fixed_sizes > 0) {
    FT_Select_Size(face_, 0);
  }
  hb_ = hb_ft_font_create_referenced(face_);
  hb_ft_font_set_load_flags(hb_, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT);
  const FT_Size_Metrics& m = face_->size->metrics;
  ascent_ = std::round(static_cast<float>(m.ascender) / 64.0f);
  descent_ = std::round(static_cast<float>(-m.descender) / 64.0f);
  if (ascent_ + descent_ <= 0) ascent_ = static_cast<float>(pixel_size);
}

SizedFace::~SizedFace() {
  hb_font_destroy(hb_);  // drops the reference it took on the face
  FT_Done_Face(face_);
}

uint32_t SizedFace::glyph_index(char32_t code_point) const { return FT_Get_Char_Index(face_, code_point); }

Font::Font(std::string path, int face_index, FT_FaceRec_* probe)
    : path_(std::move(path)), face_index_(face_index), probe_(probe) {}

Font::~Font() {
  sizes_.clear();
  FT_Done_Face(probe_);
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
  auto font = load(path_, face_index_);
  if (font) font->set_fallbacks(fallbacks_);
  return font;
}

std::string Font::family_name() const { return probe_->family_name ? probe_->family_name : ""; }

bool Font::has_char(char32_t code_point) const { return FT_Get_Char_Index(probe_, code_point) != 0; }

const Font* Font::find_in_chain(char32_t code_point, int depth) const {
  if (has_char(code_point)) return this;
  if (depth >= kMaxFallbackDepth) return nullptr;
  for (const auto& fallback : fallbacks_) {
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
  if (pixel_size < kMinPixelSize) pixel_size = kMinPixelSize;
  if (pixel_size > kMaxPixelSize) pixel_size = kMaxPixelSize;
  auto it = sizes_.find(pixel_size);
  if (it != sizes_.end()) return *it->second;
  // Each size gets a face of its own, so that sizes never fight over FreeType's one
  // active size per face.
  FT_Face face = nullptr;
  if (FT_New_Face(ft_library(), path_.c_str(), face_index_, &face) != 0) {
    // The file was readable a moment ago; share the probe face rather than fail.
    FT_Reference_Face(probe_);
    face = probe_;
  }
  auto sized = std::make_unique<SizedFace>(face, pixel_size, next_face_id());
  SizedFace& ref = *sized;
  sizes_.emplace(pixel_size, std::move(sized));
  return ref;
}

Font::Size Font::string_size(std::string_view utf8, int pixel_size) const {
  std::u32string text = utf8_decode(utf8);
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
