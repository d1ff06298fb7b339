#pragma once
// Small pieces the ranked and badge-case widgets share: waiting on the tree's
// clock, authoring the short animations of their layouts in code, and the
// controller focus helpers (with the input modes they ask about).

#include <memory>
#include <string>

#include "engine/core/task.h"
#include "engine/scene/animation.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/control.h"
#include "game/presentation/widgets/common/input_modes.h"

namespace kelvari {

// Resumes after `seconds` of game time (at once for 0 or less).
Task<> wait_seconds(SceneTree& tree, double seconds);

// A value track key at `time`.
void add_key(Track& track, double time, Value value, Trans trans = Trans::LINEAR, Ease ease = Ease::IN_OUT);
std::shared_ptr<Animation> make_animation(double length);

// Plays `name` from its start and waits for its end (at once when missing).
Task<> play_and_wait(AnimationPlayer& player, const std::string& name);

// Makes every direction and next / previous of `control` stay on it.
void focus_stays(Control& control);
// Points one side of `from` at `to`.
void focus_to(Control& from, Side side, const Control& to);

}  // namespace kelvari
