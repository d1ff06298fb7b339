/*
 * Converts between hexadecimal text and a Color's real components. Text holds one byte per
 * channel, so components are clamped and rounded on the way out, and a brightened colour comes
 * back as at most 1.
 */
#include "engine/core/color.h"

#include <cmath>

#include "engine/core/numbers.h"

namespace kelvari {

bool Color::parse_hex(std::string_view text, Color& out) {
  if (!text.empty() && text[0] == '#') text.remove_prefix(1);
  if (text.size() != 6 && text.size() != 8) {
    out = Color{};
    return false;
  }
  // Six digits fill three channels, leaving alpha at 1.
  double channels[4] = {1, 1, 1, 1};
  for (size_t i = 0; i < text.size() / 2; ++i) {
    const int hi = hex_digit(text[i * 2]);
    const int lo = hex_digit(text[i * 2 + 1]);
    if (hi < 0 || lo < 0) {
      out = Color{};
      return false;
    }
    channels[i] = (hi * 16 + lo) / 255.0;
  }
  out = Color{channels[0], channels[1], channels[2], channels[3]};
  return true;
}

Color Color::from_hex(std::string_view text) {
  Color c;
  parse_hex(text, c);
  return c;
}

std::string Color::to_hex(bool with_alpha) const {
  // "80" parses to 128 / 255, and rounding here restores 128 exactly.
  auto byte = [](double f) { return static_cast<int>(std::lround(clampd(f, 0.0, 1.0) * 255.0)); };
  return with_alpha ? format("%02x%02x%02x%02x", byte(r), byte(g), byte(b), byte(a))
                    : format("%02x%02x%02x", byte(r), byte(g), byte(b));
}

}  // namespace kelvari
