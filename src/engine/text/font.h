#pragma once
// A font resource: one face of a font file, drawn at any pixel size, with a chain of
// fallback fonts for the characters it lacks (the Latin display fonts borrow CJK from
// the Noto fonts). Shaping goes through HarfBuzz, so what is measured here is exactly
// what the renderer draws.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct FT_FaceRec_;
struct hb_font_t;

namespace kelvari {

// One face at one pixel size. Owned by its Font; its address is stable while the font lives.
class SizedFace {
 public:
  SizedFace(FT_FaceRec_* face, int pixel_size, uint32_t id);
  ~SizedFace();
  SizedFace(const SizedFace&) = delete;
  SizedFace& operator=(const SizedFace&) = delete;

  FT_FaceRec_* ft_face() const { return _face; }
  hb_font_t* hb_font() const { return _hb; }
  int pixel_size() const { return _size; }
  // Unique per face and size for the whole process: the key of cached glyphs.
  uint32_t id() const { return _id; }
  float ascent() const { return _ascent; }
  float descent() const { return _descent; }
  float line_height() const { return _ascent + _descent; }
  uint32_t glyph_index(char32_t code_point) const;

 private:
  FT_FaceRec_* _face;
  hb_font_t* _hb;
  int _size;
  uint32_t _id;
  float _ascent = 0;
  float _descent = 0;
};

class Font {
 public:
  // Loads a font file (`face_index` picks a face of a collection). Null, with a logged
  // warning, when the file cannot be read as a font.
  static std::shared_ptr<Font> load(const std::string& path, int face_index = 0);

  // A new font object on the same file and face, with the same fallbacks, whose chain
  // can change without touching this one (lending a glyph to one label only). Null when
  // the file cannot be read any more.
  std::shared_ptr<Font> copy() const;

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& path() const { return _path; }
  int face_index() const { return _face_index; }
  std::string family_name() const;

  // The fonts tried in order, depth first, for a character this font cannot draw.
  void set_fallbacks(std::vector<std::shared_ptr<Font>> fallbacks) { _fallbacks = std::move(fallbacks); }
  const std::vector<std::shared_ptr<Font>>& fallbacks() const { return _fallbacks; }

  // Whether this font itself, not its fallbacks, has a glyph for the character.
  bool has_char(char32_t code_point) const;
  // The first font of the chain that has the character; this font when none has it, so
  // that it draws its missing-glyph box.
  const Font* font_for(char32_t code_point) const;

  SizedFace& sized(int pixel_size) const;
  float ascent(int pixel_size) const { return sized(pixel_size).ascent(); }
  float descent(int pixel_size) const { return sized(pixel_size).descent(); }
  float line_height(int pixel_size) const { return sized(pixel_size).line_height(); }

  struct Size {
    float width = 0;
    float height = 0;
  };
  // Width of the text on one line (line breaks ignored) and the line height.
  Size string_size(std::string_view utf8, int pixel_size) const;
  // The text wrapped at `width` (no wrapping when width <= 0): breaks at line breaks and
  // word boundaries, and inside words too long for a line.
  Size multiline_size(std::string_view utf8, float width, int pixel_size) const;

 private:
  Font(std::string path, int face_index, FT_FaceRec_* probe);
  const Font* find_in_chain(char32_t code_point, int depth) const;

  std::string _path;
  int _face_index;
  FT_FaceRec_* _probe;  // the face asked about coverage and names
  std::vector<std::shared_ptr<Font>> _fallbacks;
  mutable std::map<int, std::unique_ptr<SizedFace>> _sizes;
};

}  // namespace kelvari
