#include "game/presentation/entry/game_state.h"

namespace kelvari {

const NodeClass& GameState::static_class() {
  static const NodeClass cls = NodeClass::define<GameState>("GameState", [](NodeClass&) {});
  return cls;
}

GameState::GameState() {
  set_name("GameState");
  set_anchors_and_offsets_preset(LayoutPreset::FULL_RECT);
  // A screen takes the clicks nothing on it handles, so nothing behind it does.
  set_mouse_filter(MouseFilter::STOP);
}

void GameState::request_transition(const std::string& target, const Dict& data) {
  transition_requested.emit(target, data.is_object() ? data : Dict::object());
}

}  // namespace kelvari
