#pragma once
// Which line a screen shows while presenting a pending trinket gift: a
// creature's thanks when the gift's source names a species, otherwise the
// generic gift line (item gifts come from "gift_item", which is no species).

#include <string_view>

namespace kelvari {

inline constexpr std::string_view MONSTER_GIFT_LINE_KEY = "dialogue.monster_gift";
inline constexpr std::string_view TRINKET_GIFT_LINE_KEY = "dialogue.trinket_gift";

std::string_view gift_line_key(std::string_view source_id);

}  // namespace kelvari
