#include "engine/ui/text_measure.h"

#include <algorithm>

namespace kelvari {

namespace {

std::unique_ptr<TextMeasurer>& installed() {
  static std::unique_ptr<TextMeasurer> m;
  return m;
}

size_t utf8_char_len(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c >> 5) == 0x6) return 2;
  if ((c >> 4) == 0xE) return 3;
  if ((c >> 3) == 0x1E) return 4;
  return 1;
}

// Splits into chunks of code points.
std::vector<std::string_view> code_points(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size();) {
    const size_t n = std::min(utf8_char_len(static_cast<unsigned char>(s[i])), s.size() - i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

size_t utf8_length(std::string_view utf8) { return code_points(utf8).size(); }

std::string utf8_prefix(std::string_view utf8, size_t count) {
  std::string out;
  for (auto cp : code_points(utf8)) {
    if (count-- == 0) break;
    out += cp;
  }
  return out;
}

std::string utf8_upper(std::string_view utf8) {
  std::string out;
  for (auto cp : code_points(utf8)) {
    if (cp.size() == 1) {
      const char c = cp[0];
      out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    } else if (cp.size() == 2 && static_cast<unsigned char>(cp[0]) == 0xC3) {
      // U+00E0..U+00FE (but not U+00F7, the division sign) map down by 0x20.
      const unsigned char lo = static_cast<unsigned char>(cp[1]);
      if (lo >= 0xA0 && lo <= 0xBE && lo != 0xB7) {
        out += static_cast<char>(0xC3);
        out += static_cast<char>(lo - 0x20);
      } else {
        out += cp;
      }
    } else {
      out += cp;
    }
  }
  return out;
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
          for (auto cp : code_points(word)) {
            if (!piece.empty() && string_size(font, size, piece + std::string(cp)).x > width) {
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
  for (auto cp : code_points(utf8)) n += cp != "\n";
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
