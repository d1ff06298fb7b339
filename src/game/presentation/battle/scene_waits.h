#pragma once
// Waiting on a scene's named animation without ever hanging the screen that
// waits. The battle's end sequence waits for the badge case's "entrance", the
// counter's "show" and the recap's "hide"; a scene that lacks one, renames it,
// loops it, or has it stopped part way would otherwise leave the battle
// screen waiting for good. Such a wait ends at once instead, with one warning
// that names the widget and the animation, and the sequence goes on.

#include <string>

#include "engine/core/task.h"
#include "engine/scene/animation.h"

namespace kelvari {

// Plays `name` on `player` from its start and resumes at its end; true when
// it played to its end. Ends at once (false) with one warning from `who`
// when there is no player, the animation is missing or loops, or the player
// is outside the screen; and (false) with one warning when it is stopped or
// replaced before its end.
Task<bool> play_to_end(AnimationPlayer* player, std::string name, std::string who);

// Plays `name` from its start when the player has it; warns from `who` when
// it does not. For animations nothing waits for.
bool play_named(AnimationPlayer* player, const std::string& name, const std::string& who);

}  // namespace kelvari
