/*
 * Joins the shop screen to the round driver without the rest of the game around it. The view's
 * requests become driver calls, and the signals of the driver and its run manager repaint the
 * view. `enter` opens the shop for the current round, and `play_battle_and_return` carries the run
 * through one battle to the next shop. Both end in a full repaint, since the signals report
 * changes only. The view and the driver are held by reference and must outlive the harness.
 */
#include "game/presentation/shop/shop_harness.h"

#include "game/presentation/board/monster_team_ui.h"
#include "game/presentation/shop/shop_ui.h"
#include "game/rounds/play_policy.h"
#include "game/run/run_data.h"
#include "game/run/run_manager.h"
#include "game/services/signal_bus.h"
#include "game/shop/shop_manager.h"

namespace kelvari {

namespace {

// Answers every pick after the battle with its first option and shops nothing.
class FirstChoice final : public PlayPolicy {
 public:
  FirstChoice() : PlayPolicy(1) {}
  void play_shop(RoundDriver&) override {}
  int pick(RoundDriver&, DriverStep, int) override { return 0; }
};

}  // namespace

ShopHarness::ShopHarness(ShopUI& view, RoundDriver& driver) : _view(view), _driver(driver) {
  ShopUI* v = &_view;
  RoundDriver* d = &_driver;
  _connections += v->reroll_requested.connect([this, d] { act(d->reroll()); });
  _connections += v->freeze_toggled.connect([this, d] { act(d->toggle_freeze()); });
  _connections += v->slot_clicked.connect([this, d](int i) { act(d->buy(i)); });
  _connections += v->sell_requested.connect(
      [this, d](const std::string& zone, int index) { act(d->sell(zone, index)); });
  // Only counted: pressing the button does not start the battle here. The caller does that with
  // `play_battle_and_return`, which sets the count back to zero.
  _connections += v->battle_requested.connect([this] { ++_battle_requests; });
  // A single handler slot rather than a signal, because the board needs an answer: `_last` is read
  // right after the swap to tell it whether the move was accepted.
  v->board().move_handler = [this, d](const std::string& from_zone, int from_index, const std::string& to_zone,
                                      int to_index) {
    act(d->swap(from_zone, from_index, to_zone, to_index));
    return _last.ok();
  };
  if (SignalBus* bus = SignalBus::find()) {
    _connections += bus->shop_purchase_requested.connect([this, d](int i) {
      // The shelf may have changed while the offer was being dragged, and the index alone would
      // then buy something else. Such a drop is ignored without an error.
      if (offer_still_there(i)) act(d->buy(i));
    });
    _connections += bus->shop_purchase_to_slot.connect([this, d](int i, const std::string& zone, int slot) {
      if (offer_still_there(i)) act(d->buy_to(i, zone, slot));
    });
  }
  _connections += d->shop_updated.connect([v, d](const ShelfContents& items, bool animate) {
    // Without a shop the slots are drawn as not frozen.
    const ShopManager* shop = d->shop();
    v->update_shop_slots(items, shop && shop->is_shop_frozen, animate);
  });
  _connections += d->reroll_cost_updated.connect([v](int cost) { v->update_reroll_cost_visuals(cost); });
  _connections += d->freeze_state_changed.connect([v](bool frozen) { v->update_freeze_button(frozen); });
  _connections += d->error_message.connect([v](const std::string& m) { v->show_error(m); });
  _connections += d->item_bought.connect([v](int i) { v->play_purchase_animation(i); });
  RunManager& rm = d->manager();
  _connections += rm.gold_updated.connect([v](int g) { v->update_gold(g); });
  _connections += rm.team_updated.connect([v] { v->update_team_display(); });
  _connections += rm.lives_updated.connect([v](int l) { v->update_lives(l); });
  _connections += rm.wins_updated.connect([v](int w) { v->update_wins(w); });
  _connections += rm.player_hp_updated.connect([v](int64_t hp) { v->update_hp_label(static_cast<int>(hp)); });
  _connections += rm.shop_rank_updated.connect([v](int r) { v->update_rank_ui(r); });
  _connections += rm.free_rerolls_updated.connect([v](int n) { v->update_free_rerolls(n); });
}

// The handler captures this harness, so it must not stay on a board that lives on.
ShopHarness::~ShopHarness() { _view.board().move_handler = nullptr; }

bool ShopHarness::offer_still_there(int index) const {
  const ShopManager* shop = _driver.shop();
  return shop && _view.dragged_offer_still_there(index, shop->shelf());
}

// Signals of the run itself need their own connection set, because a new run brings a new object.
// The same run is left alone, so repeated calls from `show_shop` do not connect twice; a different
// one first drops the old connections.
void ShopHarness::connect_run() {
  const RunRef run = _driver.manager().data();
  if (!run || run.get() == _connected_run) return;
  _run_connections.clear();
  _connected_run = run.get();
  ShopUI* v = &_view;
  _run_connections += run->passives_updated.connect([v] {
    v->update_trainer_ui();
    v->update_hud_display();
    v->refresh_rank_ui();
  });
}

// Refuses before touching anything unless the driver stands at the shop step. If opening fails,
// the view keeps what it showed.
DriverResult ShopHarness::enter() {
  if (_driver.step() != DriverStep::SHOP) return DriverResult::refused(RoundDriver::WRONG_STEP);
  // The round begins (income, the shelf) inside open_shop; the HUD follows it.
  DriverResult opened = _driver.open_shop();
  if (!opened.ok()) return opened;
  show_shop();
  return opened;
}

void ShopHarness::show_shop() {
  RunManager& rm = _driver.manager();
  connect_run();
  _view.update_trainer_ui();
  _view.update_hud_display();
  _view.update_gold(rm.data() ? rm.data()->gold : 0);
  _view.update_rank_ui(rm.shop_rank());
  _view.update_hp_label();
  if (const ShopManager* shop = _driver.shop()) {
    // Drawn without animation: this shows the present state, not a change.
    _view.update_shop_slots(shop->shelf(), shop->is_shop_frozen, false);
    _view.update_reroll_cost_visuals(shop->reroll_cost());
    _view.update_freeze_button(shop->is_shop_frozen);
  }
  _view.update_team_display();
}

// Takes the first option of each pending mask or trinket pick, then returns true only if the run
// stands in the shop. After at least one answer the shop is entered again; with nothing to answer
// the open shop is left as it is. The limit of 16 passes ends a chain of picks that never closes,
// and the step check below then gives false.
bool ShopHarness::answer_picks() {
  bool answered = false;
  for (int guard = 0; guard < 16; ++guard) {
    const DriverStep step = _driver.step();
    if (step == DriverStep::MASK_SELECT) {
      answered = true;
      if (!_driver.choose_mask(0).ok()) return false;
    } else if (step == DriverStep::TRINKET_SELECT) {
      answered = true;
      // With no options there is nothing to choose, so the reward is dropped to let the run move
      // on.
      const DriverResult answer = _driver.trinket_options().empty()
                                      ? _driver.drop_unknown_reward()
                                      : _driver.choose_trinket(0, _driver.trinket_take_all_offered());
      if (!answer.ok()) return false;
    } else {
      break;
    }
  }
  if (_driver.step() != DriverStep::SHOP) return false;
  return !answered || enter().ok();
}

// Walks the driver one step at a time. The first shop step starts the battle, the following steps
// are played with first choices, and the second shop step means the run has returned. False means
// that a step failed, the run ended or is missing, or 64 passes were not enough.
bool ShopHarness::play_battle_and_return() {
  _battle_requests = 0;
  FirstChoice policy;
  RunTally tally;
  bool fought = false;
  for (int guard = 0; guard < 64; ++guard) {
    const DriverStep step = _driver.step();
    if (step == DriverStep::NO_RUN || step == DriverStep::RUN_SUMMARY) return false;
    // Must be tested before the plain shop case below, which would otherwise start a second
    // battle. Picks that are waiting once the shop has been opened are answered as well.
    if (step == DriverStep::SHOP && fought) return enter().ok() && answer_picks();
    if (step == DriverStep::SHOP) {
      if (!_driver.begin_battle().ok()) return false;
      fought = true;
      continue;
    }
    if (!play_one_step(_driver, policy, tally, false)) return false;
  }
  return false;
}

}  // namespace kelvari
