#pragma once
// ShopHarness: wires a shop view to a run the way the shop screen's state
// does. Every player action the view reports goes to the round driver (buy,
// buy to a place, sell, reroll, freeze), never to the shop itself; what the
// run, its data and the open shop report comes back as the view's display
// updates. Tests, the development screen and tools share it.

#include <functional>
#include <memory>
#include <string>

#include "engine/core/signal.h"
#include "game/rounds/round_driver.h"

namespace kelvari {

class ShopUI;

class ShopHarness {
 public:
  ShopHarness(ShopUI& view, RoundDriver& driver);
  ~ShopHarness();
  ShopHarness(const ShopHarness&) = delete;
  ShopHarness& operator=(const ShopHarness&) = delete;

  // Opens the round's shop through the driver and fills the view in the
  // screen's order: HUD, gold, rank and health first, then the shop's first
  // reports, then the board. Refused when the run is not at its shop.
  DriverResult enter();
  // Fills the view from the open shop and the live run in that order, and
  // follows the run's passives: for a screen that opened the shop itself.
  void show_shop();
  // The view asked for the battle: the round is fought, the picks after it
  // are answered with their first option, and the next shop is entered.
  // False once the run has ended (or no shop follows).
  bool play_battle_and_return();
  // Picks that interrupt the shop (a mask trainer, a trinket reward) are
  // answered with their first option and the shop is shown again. True when
  // the run stands in its shop afterwards.
  bool answer_picks();
  // How often the view asked for a battle since the last one was played.
  int battle_requests() const { return _battle_requests; }
  // The last result of an action the view asked for.
  const DriverResult& last_result() const { return _last; }
  RoundDriver& driver() { return _driver; }

 private:
  void connect_run();
  void act(DriverResult result) { _last = std::move(result); }
  bool offer_still_there(int index) const;

  ShopUI& _view;
  RoundDriver& _driver;
  DriverResult _last;
  int _battle_requests = 0;
  ConnectionSet _connections;
  ConnectionSet _run_connections;
  const void* _connected_run = nullptr;
};

}  // namespace kelvari
