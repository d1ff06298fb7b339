#pragma once
// What riglet writes when it eats its neighbour and rigalord reads back.
//
// The entries travel in saves and on the boards other players upload, so
// rigalord reads them as outside input: a copy is made only of a loaded
// species other than a devourer, with a level clamped to that species', a
// shininess that is a flag, permanent gains on known statistics with finite
// amounts within the stat clamp, extra types that name type records, and a
// blackboard that is an object (read through the saved-creature reader's
// limits). Anything else makes no copy.

#include <string>
#include <string_view>

#include "engine/core/dict.h"
#include "game/model/monster_instance.h"

namespace kelvari::devour {

inline constexpr std::string_view PENDING_KEY = "devour_pending";
inline constexpr std::string_view SPECIES_KEY = "devoured_species_id";
inline constexpr std::string_view LEVEL_KEY = "devoured_level";
inline constexpr std::string_view SHINY_KEY = "devoured_shiny";
inline constexpr std::string_view BUFFS_KEY = "devoured_buffs";
inline constexpr std::string_view TYPES_KEY = "devoured_types";
inline constexpr std::string_view BLACKBOARD_KEY = "devoured_blackboard";

inline constexpr std::string_view RIGLET_ID = "riglet";
inline constexpr std::string_view RIGALORD_ID = "rigalord";

// Writes the eaten creature into the eater's blackboard.
void record_meal(MonsterInstance& eater, const MonsterInstance& eaten);
// A fresh creature as the entries describe it, or nullptr.
MonsterRef build_copy(const Dict& eater_blackboard);
// The eaten species id when it names a loaded species, else "".
std::string eaten_species_id(const Dict& eater_blackboard);

}  // namespace kelvari::devour
