#include "game/presentation/widgets/common/input_modes.h"

#include "engine/input/input_event.h"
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

}  // namespace kelvari
