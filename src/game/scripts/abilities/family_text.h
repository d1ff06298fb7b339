#pragma once
// Pieces the family descriptions are built from: the modifier text of a
// statistic at a creature's level, the coloured name of a type record and of
// a keyword, and a translation filled with named placeholders.

#include <string>
#include <string_view>

#include "engine/core/dict.h"
#include "engine/core/translation.h"
#include "game/scripts/abilities/ability_families.h"

namespace kelvari::family_text {

// Stat::get_formatted_stat_mod_text for the amount at the creature's level.
std::string stat_mod(const StatKey& stat, const PerLevel& table, int level);
// The coloured name of the type record, or "" when no record has that id.
std::string type_name(std::string_view type_id);
bool names_type(std::string_view type_id);
// The coloured name of the keyword record; its plain translated name when the
// catalog has no such record.
std::string keyword_name(std::string_view keyword_id);
inline std::string text(std::string_view key, const Dict& args = Dict::object()) { return tr(key, args); }

}  // namespace kelvari::family_text
