#include "game/presentation/input/game_input_map.h"

#include <SDL.h>

namespace kelvari {

void add_game_actions(ActionMap& map) {
  using B = InputBinding;
  map.add_action("shop_reroll", {B::key(SDLK_r)});
  map.add_action("shop_sell_hovered", {B::key(SDLK_s), B::key(SDLK_DELETE)});
  map.add_action("battle_confirm", {B::key(SDLK_SPACE), B::key(SDLK_RETURN), B::pad_button(PadButton::A)});
  map.add_action("battle_toggle_endscreen", {B::key(SDLK_h), B::pad_button(PadButton::Y)});
  // Pads reach these by the X and Y face buttons; the shoulders stay free, the
  // right one for the inspect card's stage swap.
  map.add_action("inc_dex_level", {B::key(SDLK_l)});
  map.add_action("toggle_dex_shiny", {B::key(SDLK_k)});
}

}  // namespace kelvari
