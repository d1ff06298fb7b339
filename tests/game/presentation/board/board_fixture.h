#pragma once
// A small world for the board widgets: a screen harness, a content folder
// with six plain species (each drawn by a flat test sprite of its own colour)
// and a trainer whose passive puts markers on the board, the signal hub, the
// tooltip relay and a run manager holding a hand-built run.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/image.h"
#include "game/presentation/board/monster_team_ui.h"
#include "game/presentation/presentation_world.h"
#include "game/presentation/widgets/inspect/game_tooltip.h"

namespace kelvari::boardtest {

inline constexpr int SPECIES_COUNT = 6;
// The species ids, and the flat colour of each one's test sprite.
std::string species_id(int i);
Rgba8 sprite_colour(int i);
std::string sprite_path(int i);

class BoardTest : public presentationtest::PresentationWorld {
 protected:
  void SetUp() override;

  MonsterRef monster(int species, int level = 1);
  // Puts creatures on the run: `team[i]` species index or -1 for an empty place.
  void place_team(const std::vector<int>& team);
  void use_controller(bool on);
  MonsterTeamUI& board();
  // The screen's hover card, listening to the relay from its first use on.
  GameTooltip& tooltip();

  MonsterTeamUI* _board = nullptr;
  GameTooltip* _tooltip = nullptr;
};

}  // namespace kelvari::boardtest
