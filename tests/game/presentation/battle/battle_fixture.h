#pragma once
// A small world for the battle widgets: two species, the three status
// keywords, two badge-case skins (one without a lid of its own) and trainers
// whose pictures and centres show every way a face is cut.

#include <gtest/gtest.h>

#include <string>

#include "game/model/battle_unit.h"
#include "game/presentation/presentation_world.h"

namespace kelvari::battletest {

// Trainers: "bw_plain" 200 x 150 without centres, "bw_edge" centred 10 px
// from its right edge, "bw_narrow" 100 px wide, "bw_faced" with both centres,
// "bw_blank" without a picture.
inline constexpr const char* PLAIN = "bw_plain";
inline constexpr const char* EDGE = "bw_edge";
inline constexpr const char* NARROW = "bw_narrow";
inline constexpr const char* FACED = "bw_faced";
inline constexpr const char* BLANK = "bw_blank";

class BattleWidgetTest : public presentationtest::PresentationWorld {
 protected:
  void SetUp() override;

  TrainerRef trainer(const std::string& id) const;
  BattleUnitRef unit(int team, int slot, int species = 0);
  // Frames of a sixtieth until `seconds` have passed.
  void run_for(double seconds);
};

}  // namespace kelvari::battletest
