#pragma once
// The one rule for a player's display name, kept by the game when a name is
// entered or fetched and by our server on every profile it stores or shows.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvari {

inline constexpr size_t DISPLAY_NAME_MAX_CHARS = 24;

// Spaces trimmed at both ends, control characters (C0, DEL, C1) and the
// invisible bidirectional controls (embeddings, overrides, isolates and the
// direction marks, which would turn the text around it) removed, at most
// DISPLAY_NAME_MAX_CHARS code points. Never refuses: a name of nothing but
// controls and spaces comes back "".
std::string clean_display_name(std::string_view name);

}  // namespace kelvari
