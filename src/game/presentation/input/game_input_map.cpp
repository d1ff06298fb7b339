#include "game/presentation/input/game_input_map.h"

#include <SDL.h>

namespace kelvari {

void add_game_actions(ActionMap& map) {
  using B = InputBinding;
  map.add_action("shop_reroll", {B::key(SDLK_r)});
  map.add_action("shop_sell_hovered", {B::key(SDLK_s), B::key(SDLK_DELETE)});
  map.add_action("battle_confirm", {B::key(SDLK_SPACE), B::key(SDLK_RETURN), B::pad_button(PadButton::A)});
  map.add_action("battle_toggle_endscreen", {B::key(SDLK_h), B::pad_button(PadButton::Y)});
  map.add_action("inc_dex_level", {B::key(SDLK_l), B::pad_button(PadButton::RIGHT_SHOULDER)});
  map.add_action("toggle_dex_shiny", {B::key(SDLK_k), B::pad_button(PadButton::LEFT_SHOULDER)});
}

}  // namespace kelvari
