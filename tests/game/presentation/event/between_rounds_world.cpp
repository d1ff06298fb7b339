/*
 * Builds a run that stands between rounds and takes it down again. start_world makes the game
 * first, then the harness and services, and plays up to the trainer pick or the first shop;
 * set_touch needs the harness from it.
 */
#include "game/presentation/event/between_rounds_world.h"

#include "engine/core/services.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"

namespace kelvari::testkit {

void BetweenRoundsTest::start_world(bool with_board) {
  _game = std::make_unique<HeadlessGame>();
  ASSERT_TRUE(_game->content_loaded());
  _h = std::make_unique<ScreenHarness>();
  services().create<TooltipManager>();
  if (!SignalBus::find()) services().create<SignalBus>();
  RoundDriver driver(_game->manager());
  ASSERT_TRUE(driver.start_run({}).ok());
  if (driver.step() == DriverStep::TRAINER_SELECT) {
    ASSERT_TRUE(driver.choose_trainer(0).ok());
  }
  if (!with_board) return;
  ASSERT_TRUE(driver.open_shop().ok());
  run().gold = 99;
  // The results are ignored: a slot that can't be bought leaves a smaller board.
  for (int slot = 0; slot < 5; ++slot) driver.buy(slot);
}

void BetweenRoundsTest::TearDown() {
  // One more frame lets queued frees run while the game still exists; the harness then goes before
  // the game.
  if (_h) _h->step();
  _h.reset();
  _game.reset();
}

void BetweenRoundsTest::set_touch(bool on) {
  SettingsOptions options;
  options.tree = &_h->tree();
  options.display = &_h->display();
  options.mixer = &_h->mixer();
  if (on) options.arguments = {"--touch"};
  services().provide<SettingsServices>(std::make_unique<SettingsManager>(std::move(options)));
  ASSERT_EQ(SettingsManager::find()->is_touch_mode(), on);
}

}  // namespace kelvari::testkit
