#pragma once
// UTF-8 to code points and back. Broken sequences decode to U+FFFD so that a bad byte in
// outside text shows as one replacement glyph instead of swallowing its neighbours.

#include <string>
#include <string_view>

namespace kelvari {

std::u32string utf8_decode(std::string_view text);
std::string utf8_encode(std::u32string_view text);
void utf8_append(std::string& out, char32_t code_point);

}  // namespace kelvari
