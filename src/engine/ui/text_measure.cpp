#include "engine/ui/text_measure.h"

#include <algorithm>

#include "engine/text/utf8.h"

namespace kelvari {

namespace {

std::unique_ptr<TextMeasurer>& installed() {
  static std::unique_ptr<TextMeasurer> m;
  return m;
}

// The text split into its characters, each as UTF-8.
std::vector<std::string> code_points(std::string_view s) {
  std::vector<std::string> out;
  for (char32_t c : utf8_decode(s)) {
    std::string one;
    utf8_append(one, c);
    out.push_back(std::move(one));
  }
  return out;
}

}  // namespace

size_t utf8_length(std::string_view utf8) { return utf8_decode(utf8).size(); }

std::string utf8_prefix(std::string_view utf8, size_t count) {
  const std::u32string all = utf8_decode(utf8);
  return utf8_encode(std::u32string_view(all).substr(0, count));
}

std::string utf8_upper(std::string_view utf8) {
  std::u32string chars = utf8_decode(utf8);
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
    const std::string_view para = text.substr(start, nl == std::string_view::npos ? text.npos : nl - start);
    if (width <= 0) {
      lines.emplace_back(para);
    } else {
      std::string line;
      size_t i = 0;
      while (i <= para.size()) {
        // Next word with the blanks that follow it.
        size_t end = para.find(' ', i);
        if (end == std::string_view::npos) end = para.size();
        const std::string word(para.substr(i, end - i));
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (string_size(font, size, candidate).x <= width || (line.empty() && word.empty())) {
          line = candidate;
        } else if (!line.empty() && string_size(font, size, word).x <= width) {
          lines.push_back(line);
          line = word;
        } else {
          // A word wider than the line is cut where it overflows.
          if (!line.empty()) {
            lines.push_back(line);
            line.clear();
          }
          std::string piece;
          for (const auto& cp : code_points(word)) {
            if (!piece.empty() && string_size(font, size, piece + cp).x > width) {
              lines.push_back(piece);
              piece.clear();
            }
            piece += cp;
          }
          line = piece;
        }
        i = end + 1;
      }
      lines.push_back(line);
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

Vec2 TextMeasurer::multiline_size(std::string_view font, int size, std::string_view utf8, double width,
                                  double line_spacing) const {
  const auto lines = wrap(font, size, utf8, width);
  double w = 0;
  for (const auto& l : lines) w = std::max(w, string_size(font, size, l).x);
  const double lh = line_height(font, size);
  const double n = static_cast<double>(lines.size());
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
  for (int size = ceiling; size >= floor; --size) {
    double widest = 0;
    for (auto line : lines) widest = std::max(widest, measurer.string_size(font, size, line).x);
    if (widest <= available) return size;
  }
  return floor;
}

}  // namespace kelvari
