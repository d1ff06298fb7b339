#pragma once
// How the toolkit measures text: widths of one line, wrapped lines at a width,
// and the line height, for a font (by name) at a pixel size. The window build
// installs a measurer on the real fonts; until one is installed a fixed-width
// measurer stands in, so controls lay out the same in every headless test.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math2d.h"

namespace kelvari {

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // Width of the text on one line (line breaks ignored) and the line height.
  virtual Vec2 string_size(std::string_view font, int size, std::string_view utf8) const = 0;
  virtual double line_height(std::string_view font, int size) const = 0;
  // The text broken into lines no wider than `width` (no limit when <= 0):
  // breaks at line feeds, where the Unicode line breaking rules allow (after
  // blanks and hyphens, between ideographs and Hangul syllables, not before
  // "。" nor after "「"), and inside words too long for a line.
  virtual std::vector<std::string> wrap(std::string_view font, int size, std::string_view utf8, double width) const;
  // Size of the wrapped text.
  Vec2 multiline_size(std::string_view font, int size, std::string_view utf8, double width,
                      double line_spacing = 0) const;

 private:
  void wrap_paragraph(std::string_view font, int size, const std::u32string& chars, double width,
                      std::vector<std::string>& lines) const;
};

// Every character (code point) is half the font size wide; a line is the font size tall.
class FixedWidthMeasurer : public TextMeasurer {
 public:
  Vec2 string_size(std::string_view font, int size, std::string_view utf8) const override;
  double line_height(std::string_view font, int size) const override;
};

const TextMeasurer& text_measurer();

// The one rule shrinking texts fit by: the text split at line feeds, each
// whole size from `ceiling` down to `floor` tried in turn, the first at which
// the widest line is no wider than `available` chosen, `floor` when none is.
// -1 when nothing can be fitted (no width to fit into).
int fit_font_size(const TextMeasurer& measurer, std::string_view font, std::string_view utf8, int ceiling, int floor,
                  double available);
// The descent under that rule for a caller with its own test of a size (a
// wrapping label also checks its height): sizes from `ceiling` down to
// `floor`, the first that `fits` accepts, else `floor`. A floor above the
// ceiling gives the ceiling.
int fit_font_size(int ceiling, int floor, const std::function<bool(int)>& fits);
// Null puts the fixed-width measurer back.
void set_text_measurer(std::unique_ptr<TextMeasurer> measurer);

// Code points of a UTF-8 text (invalid bytes count as one each).
size_t utf8_length(std::string_view utf8);
// The first `count` code points.
std::string utf8_prefix(std::string_view utf8, size_t count);
// Upper case for ASCII and Latin-1 letters; other scripts are left alone.
std::string utf8_upper(std::string_view utf8);

}  // namespace kelvari
