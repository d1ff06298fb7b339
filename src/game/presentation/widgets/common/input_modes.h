#pragma once
// Which input the player is using right now, asked by widgets that draw focus
// rings, lift dragged creatures above a finger or close on a pointer release.

namespace kelvari {

struct InputEvent;

// True while a controller or the keyboard drives focus.
bool controller_in_use();
// True while a game pad (not the keyboard) drives focus.
bool gamepad_in_use();
bool touch_mode();

// A left mouse button or a finger let go.
bool is_pointer_release(const InputEvent& event);

}  // namespace kelvari
