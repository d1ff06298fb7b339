/*
 * Runs the shop as a game state: entering builds the view, resumes a round driver on the live run
 * and lets a harness join the two, while the view's battle and quit signals lead out to other
 * screens. Both ways out save the run before asking for the transition. They share one leaving
 * flag, so once either has begun, or the state has been exited, further requests are ignored.
 */
#include "game/presentation/shop/shop_harness_state.h"

#include "engine/core/log.h"
#include "engine/core/task.h"
#include "engine/scene/node_class.h"
#include "game/presentation/shop/shop_harness.h"
#include "game/presentation/shop/shop_ui.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_manager.h"

namespace kelvari {

namespace {
constexpr const char* COMPONENT = "shop_screen";
}

const NodeClass& ShopHarnessState::static_class() {
  static const NodeClass cls = NodeClass::define<ShopHarnessState>("ShopHarnessState", [](NodeClass&) {});
  return cls;
}

ShopHarnessState::ShopHarnessState() { set_mouse_filter(MouseFilter::IGNORE); }

ShopHarnessState::~ShopHarnessState() {
  // The harness listens to the view and the driver: it goes first.
  _harness.reset();
}

void ShopHarnessState::enter(const Dict&) {
  RunManager* manager = RunManager::find();
  _view = add_child(std::make_unique<ShopUI>());
  if (!manager || !manager->data()) {
    log_warning(COMPONENT, "no run to shop in; the shop stays empty");
    return;
  }
  _driver = std::make_unique<RoundDriver>(*manager);
  _driver->resume();
  _harness = std::make_unique<ShopHarness>(*_view, *_driver);
  if (const DriverResult r = _harness->enter(); !r.ok())
    log_warning(COMPONENT, "the shop did not open: " + r.reason);
  // With no run the early return above skips these connections, so the view is shown but neither
  // request leads anywhere.
  _view->battle_requested.connect([this] {
    if (!_leaving) go_to_battle().detach();
  });
  _view->quit_requested.connect([this] {
    if (_leaving) return;
    _leaving = true;
    if (RunManager* m = RunManager::find()) m->save_full();
    request_transition("title", Dict{{"logged_in", true}});
  });
  fade_in().detach();
}

void ShopHarnessState::exit() { _leaving = true; }

Task<> ShopHarnessState::fade_in() {
  co_await owned_by(lifetime());
  co_await _view->play_fade_in();
}

Task<> ShopHarnessState::go_to_battle() {
  co_await owned_by(lifetime());
  _leaving = true;
  // The lock comes before the awaited transition because the save comes after it, and the player
  // could otherwise still act in between.
  _view->lock_interactions("battle");
  co_await _view->play_battle_transition();
  // The battle screen takes the round from here: its driver opens the same shop from the save.
  if (RunManager* m = RunManager::find()) m->save_full();
  request_transition("battle");
}

}  // namespace kelvari
