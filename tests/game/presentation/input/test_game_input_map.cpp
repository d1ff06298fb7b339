// The game's actions sit beside the interface's in one map and keep the player's
// saved bindings.

#include <SDL.h>
#include <gtest/gtest.h>

#include "engine/core/config_file.h"
#include "game/presentation/input/game_input_map.h"

namespace kelvari {
namespace {

TEST(GameInputMap, AddsTheGameActionsBesideTheInterfaceAndReadsSavedBindings) {
  ActionMap map;
  map.load_defaults();
  add_game_actions(map);
  struct Case {
    InputEvent event;
    const char* action;
  };
  const Case cases[] = {
      {InputEvent::key(SDLK_r, true), "shop_reroll"},
      {InputEvent::key(SDLK_DELETE, true), "shop_sell_hovered"},
      {InputEvent::pad_button(0, PadButton::A, true), "battle_confirm"},
      {InputEvent::pad_button(1, PadButton::Y, true), "battle_toggle_endscreen"},
      {InputEvent::key(SDLK_l, true), "inc_dex_level"},
      {InputEvent::key(SDLK_k, true), "toggle_dex_shiny"},
      {InputEvent::key(SDLK_RETURN, true), "ui_accept"},
  };
  for (const auto& c : cases) EXPECT_TRUE(map.is_action_pressed(c.event, c.action)) << c.action;
  // The shoulders are left to the screens (the inspect card swaps stages on the right one).
  for (PadButton shoulder : {PadButton::LEFT_SHOULDER, PadButton::RIGHT_SHOULDER})
    for (const char* action : {"inc_dex_level", "toggle_dex_shiny"})
      EXPECT_FALSE(map.is_action_pressed(InputEvent::pad_button(0, shoulder, true), action)) << action;

  map.rebind("shop_reroll", InputBinding::key(SDLK_r), InputBinding::key(SDLK_f));
  ConfigFile saved;
  map.save_to(saved);
  ActionMap read;
  read.load_defaults();
  add_game_actions(read);
  read.load_from(saved);
  EXPECT_TRUE(read.is_action_pressed(InputEvent::key(SDLK_f, true), "shop_reroll"));
  read.reset_all_to_defaults();
  EXPECT_TRUE(read.is_action_pressed(InputEvent::key(SDLK_r, true), "shop_reroll"));
}

}  // namespace
}  // namespace kelvari
