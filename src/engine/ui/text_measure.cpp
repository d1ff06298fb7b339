/*
 * Measures and breaks text for the toolkit, and finds the font size at which a text fits a width.
 * wrap() splits at line feeds and passes each paragraph to wrap_paragraph(), which fills lines
 * greedily by asking the virtual string_size(), so another measurer need supply just the two basic
 * measures. Controls reach the measurer in use through text_measurer(), which falls back to the
 * fixed-width one while none is installed.
 */
#include "engine/ui/text_measure.h"

#include <algorithm>

#include "engine/text/line_break.h"
#include "engine/text/utf8.h"

namespace kelvari {

namespace {

std::unique_ptr<TextMeasurer>& installed() {
  static std::unique_ptr<TextMeasurer> m;
  return m;
}

bool is_trailing_blank(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

}  // namespace

size_t utf8_length(std::string_view utf8) { return utf8_decode(utf8).size(); }

std::string utf8_prefix(std::string_view utf8, size_t count) {
  const std::u32string all = utf8_decode(utf8);
  // Counts past the end give the whole text. A combining mark is a code point of its own and can
  // be cut from its letter.
  return utf8_encode(std::u32string_view(all).substr(0, count));
}

std::string utf8_upper(std::string_view utf8) {
  std::u32string chars = utf8_decode(utf8);
  // U+00E9 becomes U+00C9. U+00DF and U+00FF stay, as their capitals do not lie 0x20 below. The
  // number of code points is unchanged.
  for (char32_t& c : chars) {
    // a-z, and U+00E0..U+00FE but not U+00F7 (the division sign), map down by 0x20.
    if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c -= 0x20;
  }
  return utf8_encode(chars);
}

std::vector<std::string> TextMeasurer::wrap(std::string_view font, int size, std::string_view text,
                                            double width) const {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    // An empty text gives one empty line, and "a\n" gives "a" and an empty line.
    const std::string_view para = text.substr(start, nl == std::string_view::npos ? text.npos : nl - start);
    if (width <= 0) {
      lines.emplace_back(para);
    } else {
      wrap_paragraph(font, size, utf8_decode(para), width, lines);
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

void TextMeasurer::wrap_paragraph(std::string_view font, int size, const std::u32string& chars, double width,
                                  std::vector<std::string>& lines) const {
  // may_break[k] allows a break before character k. At 5 pixels a character and a width of 35,
  // "aaa bbb cc" becomes "aaa bbb" and "cc".
  const std::vector<bool> may_break = line_break_opportunities(chars);
  auto fits = [&](size_t from, size_t to) {
    while (to > from && is_trailing_blank(chars[to - 1])) --to;
    // Blanks at the end do not count towards the width, and the line is measured whole rather than
    // summed from pieces.
    return string_size(font, size, utf8_encode(std::u32string_view(chars).substr(from, to - from))).x <= width;
  };
  auto push = [&](size_t from, size_t to) {
    while (to > from && is_trailing_blank(chars[to - 1])) --to;
    lines.push_back(utf8_encode(std::u32string_view(chars).substr(from, to - from)));
  };
  size_t line_start = 0;
  size_t line_end = 0;  // the line so far: [line_start, line_end)
  size_t i = 0;
  while (i < chars.size()) {
    // The next unbreakable piece, with the blanks that follow it.
    size_t next = i + 1;
    while (next < chars.size() && !may_break[next]) ++next;
    if (fits(line_start, next)) {
      line_end = i = next;
      continue;
    }
    if (line_end > line_start) {
      // Blanks alone (a paragraph's indent) make no line of their own.
      bool blank = true;
      for (size_t k = line_start; k < line_end && blank; ++k) blank = is_trailing_blank(chars[k]);
      if (!blank) push(line_start, line_end);
      line_start = line_end;
      if (fits(line_start, next)) {
        line_end = i = next;
        continue;
      }
    }
    // A piece wider than the line is cut where it overflows.
    size_t cut = line_start;
    while (cut < next) {
      // At least one character is taken, so the loop ends even when a single one is too wide. With
      // room for three, "abcdefgh" gives "abc" and "def", and "gh" stays open for the next piece.
      size_t take = cut + 1;
      while (take < next && fits(cut, take + 1)) ++take;
      if (take >= next) break;
      push(cut, take);
      cut = take;
    }
    line_start = cut;
    line_end = i = next;
  }
  // Pushed even when empty, so that a blank paragraph keeps its line.
  push(line_start, chars.size());
}

Vec2 TextMeasurer::multiline_size(std::string_view font, int size, std::string_view utf8, double width,
                                  double line_spacing) const {
  const auto lines = wrap(font, size, utf8, width);
  double w = 0;
  for (const auto& l : lines) w = std::max(w, string_size(font, size, l).x);
  const double lh = line_height(font, size);
  const double n = static_cast<double>(lines.size());
  // Spacing goes between lines: three lines of 16 with 2 between are 48 + 4 = 52 high.
  return {w, n * lh + (n - 1) * line_spacing};
}

Vec2 FixedWidthMeasurer::string_size(std::string_view, int size, std::string_view utf8) const {
  size_t n = 0;
  for (char32_t c : utf8_decode(utf8)) n += c != U'\n';
  return {static_cast<double>(n) * size * 0.5, static_cast<double>(size)};
}

double FixedWidthMeasurer::line_height(std::string_view, int size) const { return size; }

const TextMeasurer& text_measurer() {
  static const FixedWidthMeasurer fallback;
  if (installed()) return *installed();
  return fallback;
}

// Destroys the measurer installed before, so a reference from text_measurer() must not be kept
// across this call.
void set_text_measurer(std::unique_ptr<TextMeasurer> measurer) { installed() = std::move(measurer); }

}  // namespace kelvari

namespace kelvari {

int fit_font_size(const TextMeasurer& measurer, std::string_view font, std::string_view utf8, int ceiling, int floor,
                  double available) {
  if (available <= 0) return -1;
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t end = utf8.find('\n', start);
    lines.push_back(utf8.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return fit_font_size(ceiling, floor, [&](int size) {
    double widest = 0;
    for (auto line : lines) widest = std::max(widest, measurer.string_size(font, size, line).x);
    return widest <= available;
  });
}

int fit_font_size(int ceiling, int floor, const std::function<bool(int)>& fits) {
  if (floor > ceiling) return ceiling;
  // The floor itself is returned untested, so getting it back does not prove that the text fits.
  // From 20 down to 12, with 15 the first to fit, the answer is 15 after six tests.
  for (int size = ceiling; size > floor; --size)
    if (fits(size)) return size;
  return floor;
}

}  // namespace kelvari
