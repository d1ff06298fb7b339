#include "game/profile/display_name.h"

namespace kelvari {

namespace {

std::string trim_spaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Bytes of a bidirectional control starting at `i` (U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069), or 0.
size_t bidi_control_length(std::string_view text, size_t i) {
  const auto at = [&](size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
  if (at(0) == 0xd8 && at(1) == 0x9c) return 2;
  if (at(0) != 0xe2) return 0;
  if (at(1) == 0x80 && (at(2) == 0x8e || at(2) == 0x8f || (at(2) >= 0xaa && at(2) <= 0xae))) return 3;
  if (at(1) == 0x81 && at(2) >= 0xa6 && at(2) <= 0xa9) return 3;
  return 0;
}

}  // namespace

std::string clean_display_name(std::string_view name) {
  std::string kept;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7f) continue;
    if (const size_t bidi = bidi_control_length(name, i); bidi > 0) {
      i += bidi - 1;
      continue;
    }
    // C1 controls, U+0080 to U+009F, are 0xC2 0x80..0x9F in UTF-8.
    if (byte == 0xc2 && i + 1 < name.size()) {
      const auto next = static_cast<unsigned char>(name[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        ++i;
        continue;
      }
    }
    kept += name[i];
  }
  kept = trim_spaces(kept);
  // Characters, not bytes: a cut never splits one.
  size_t chars = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    if ((static_cast<unsigned char>(kept[i]) & 0xc0) == 0x80) continue;
    if (++chars > DISPLAY_NAME_MAX_CHARS) {
      kept.resize(i);
      break;
    }
  }
  return trim_spaces(kept);
}

}  // namespace kelvari
