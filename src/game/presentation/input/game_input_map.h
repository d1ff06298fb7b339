#pragma once
// The game's own actions (shop, battle, creature book) and their default bindings,
// added beside the interface's actions of the engine's map.

#include "engine/input/action_map.h"

namespace kelvari {

// Call after `load_defaults` and before reading the player's saved bindings.
void add_game_actions(ActionMap& map);

}  // namespace kelvari
