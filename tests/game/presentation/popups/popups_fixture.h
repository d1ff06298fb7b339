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

#include "game/database/game_database.h"
#include "game/presentation/board/board_services.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"
#include "support/screens/screen_kit.h"
#include "support/temp_dir.h"

namespace kelvari::popuptest {

inline constexpr const char* SPROUT = "popling_sprout";  // evolves into GROWN at level 3
inline constexpr const char* GROWN = "popling_grown";    // evolves into ELDER
inline constexpr const char* ELDER = "popling_elder";
inline constexpr const char* PLAIN = "popling_plain";  // tier 6, no shiny form
inline constexpr const char* SWIFT = "popling_swift";  // tier 2, shiny form, no ability

class PopupsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  MonsterRef monster(const std::string& species, int level = 1, bool shiny = false);
  void set_touch(bool on);
  void use_controller(bool on);
  void set_flags(std::initializer_list<const char*> flags);
  std::shared_ptr<SoundEffect> sound();
  uint64_t sounds_queued();

  std::unique_ptr<testkit::TempDir> _content;
  std::unique_ptr<testkit::ScreenHarness> _h;
  GameDatabase* _db = nullptr;
  SignalBus* _bus = nullptr;
  TooltipManager* _tips = nullptr;
  RunManager* _rm = nullptr;
  RunRef _run;
};

}  // namespace kelvari::popuptest
