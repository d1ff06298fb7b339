/*
 * Finds out which input is in use by asking the input and settings managers afresh at each call,
 * so no answer is stored here. A manager that cannot be found counts as a no, which leaves widgets
 * on their pointer behaviour.
 */
#include "game/presentation/widgets/common/input_modes.h"

#include <memory>

#include "engine/input/input_event.h"
#include "engine/ui/button.h"
#include "game/presentation/input/input_manager.h"
#include "game/presentation/settings/settings_manager.h"

namespace kelvari {

bool controller_in_use() {
  const InputManager* input = InputManager::find();
  return input && input->is_using_controller();
}

bool gamepad_in_use() {
  const InputManager* input = InputManager::find();
  return input && input->is_using_gamepad();
}

bool touch_mode() {
  const SettingsManager* settings = SettingsManager::find();
  return settings && settings->is_touch_mode();
}

bool is_pointer_release(const InputEvent& event) {
  return !event.pressed && (event.is_mouse_button(MouseButton::LEFT) || event.type == InputEventType::SCREEN_TOUCH);
}

void connect_hover_by_input(BaseButton& button, std::function<void(bool)> on_hover) {
  // The four handlers share one callable, so any state it carries is common to them. The input is
  // checked when a signal fires, not when it is connected.
  auto hover = std::make_shared<std::function<void(bool)>>(std::move(on_hover));
  button.mouse_entered.connect([hover] {
    if (!controller_in_use()) (*hover)(true);
  });
  button.mouse_exited.connect([hover] {
    if (!controller_in_use()) (*hover)(false);
  });
  button.focus_entered.connect([hover] {
    if (controller_in_use()) (*hover)(true);
  });
  button.focus_exited.connect([hover] {
    if (controller_in_use()) (*hover)(false);
  });
}

}  // namespace kelvari
