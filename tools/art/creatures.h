#pragma once
// Creature sprites from authored looks. A look (one entry of
// content/art/creatures.json) names a body plan, a size, colour ramps and
// features (ears, horns, tails, wings, fins, eyes...); an evolved form names
// the look it grows from and adds to it, so it reads as the grown form of its
// base. The shiny form swaps the ramps and wears a sparkle mark.

#include <nlohmann/json.hpp>
#include <string>

#include "art/pixel_art.h"

namespace kelvari::art {

inline constexpr int CREATURE_SIZE = 48;

using Look = nlohmann::ordered_json;

// The look of one species with its "grown_from" chain resolved (the base's keys
// first, the evolved form's on top; "features" merged key by key). Empty when
// the file has no entry for the id.
Look resolve_look(const Look& looks, const std::string& id);

// The ramp a look uses for a role ("body", "accent", "belly", "eye", "horn"),
// the shiny swap applied when asked.
Ramp look_ramp(const Look& look, std::string_view role, bool shiny);

// A 48x48 sprite facing right, seeded by the species id.
Picture paint_creature(const Look& look, const std::string& id, bool shiny);

// The ramp of a creature type's art ("fire" is red, "toxic" purple, ...).
Ramp type_ramp(std::string_view type_id);

}  // namespace kelvari::art
