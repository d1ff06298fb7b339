#pragma once
// The shop screen as the game shows it until the shop's own screen state
// takes over: the view wired to the run through the harness, the battle
// button leading to the battle screen and the quit prompt to the title. The
// development start (--screen shop) and the play-through kit drive it.

#include <memory>

#include "game/presentation/entry/game_state.h"

namespace kelvari {

class RoundDriver;
class ShopHarness;
class ShopUI;

class ShopHarnessState : public GameState {
  KELVARI_NODE(ShopHarnessState, GameState)

 public:
  ShopHarnessState();
  ~ShopHarnessState() override;

  void enter(const Dict& data) override;
  void exit() override;

  ShopUI* view() const { return _view; }
  ShopHarness* harness() const { return _harness.get(); }

 private:
  Task<> go_to_battle();
  Task<> fade_in();

  ShopUI* _view = nullptr;
  std::unique_ptr<RoundDriver> _driver;
  std::unique_ptr<ShopHarness> _harness;
  bool _leaving = false;
};

}  // namespace kelvari
