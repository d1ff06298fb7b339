#pragma once
// The world the widget fixtures share: an empty content folder with the
// starter set, a screen harness, the signal hub, the tooltip relay, fake
// online services and a run manager holding a hand-built run. Each fixture
// adds its own records between begin_world() and start_world().

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/dict.h"
#include "game/database/game_database.h"
#include "game/presentation/board/board_services.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"
#include "support/screens/screen_kit.h"
#include "support/temp_dir.h"

namespace kelvari::presentationtest {

// Writes one record of the content folder, making its folder first.
void put_record(const std::filesystem::path& root, const std::string& relative, const Dict& value);

class PresentationWorld : public ::testing::Test {
 protected:
  void TearDown() override;

  // Clears what an earlier test left and lays out an empty content folder with the starter set.
  const std::filesystem::path& begin_world();
  // Loads the content folder and starts the services; the run gets six team and four bench places.
  void start_world(const std::string& trainer_id);
  // Touch mode is read from the program's arguments when settings start.
  void set_touch(bool on);
  // An audible effect (one silent clip); the audio manager counts its plays.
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

}  // namespace kelvari::presentationtest
