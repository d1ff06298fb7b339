#pragma once
// Which input the player is using right now, asked by widgets that draw focus
// rings, lift dragged creatures above a finger or close on a pointer release.

#include <functional>

namespace kelvari {

class BaseButton;
struct InputEvent;

// True while a controller or the keyboard drives focus.
bool controller_in_use();
// True while a game pad (not the keyboard) drives focus.
bool gamepad_in_use();
bool touch_mode();

// A left mouse button or a finger let go.
bool is_pointer_release(const InputEvent& event);

// Tells `on_hover` when `button` is pointed at by whichever input is in use:
// the pointer entering and leaving it, or the pad's focus arriving and going.
// `on_hover` must itself check that its owner still exists.
void connect_hover_by_input(BaseButton& button, std::function<void(bool)> on_hover);

}  // namespace kelvari
