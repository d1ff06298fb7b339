#pragma once
// A small world for the creature popups: a screen harness, a content folder
// with an evolution line (sprout, grown, elder; the sprout has a shiny form),
// a plain creature without one, trinkets and the mysterious mask, trainers
// with and without an action label, the signal hub, the tooltip relay and a
// run manager holding a hand-built run.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/presentation/presentation_world.h"

namespace kelvari::popuptest {

inline constexpr const char* SPROUT = "popling_sprout";  // evolves into GROWN at level 3
inline constexpr const char* GROWN = "popling_grown";    // evolves into ELDER
inline constexpr const char* ELDER = "popling_elder";
inline constexpr const char* PLAIN = "popling_plain";          // tier 6, no shiny form
inline constexpr const char* SWIFT = "popling_swift";          // tier 2, shiny form, no ability
inline constexpr const char* WORDY_PAINTER = "wordy_painter";  // the shipped painter's texts

class PopupsTest : public presentationtest::PresentationWorld {
 protected:
  void SetUp() override;

  MonsterRef monster(const std::string& species, int level = 1, bool shiny = false);
  void use_controller(bool on);
  void set_flags(std::initializer_list<const char*> flags);
};

}  // namespace kelvari::popuptest
