#include "game/profile/display_name.h"

namespace kelvari {

namespace {

std::string trim_spaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

std::string clean_display_name(std::string_view name) {
  std::string kept;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7f) continue;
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
