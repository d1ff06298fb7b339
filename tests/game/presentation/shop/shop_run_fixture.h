#pragma once
// A whole game on the shipped content with the shop view on a screen harness:
// a headless game, a round driver that checks the run's invariants after
// every action, the view wired to it through the harness, and pointer
// gestures (click, tap, drag) by mouse or finger.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/services.h"
#include "game/presentation/board/monster_slot_ui.h"
#include "game/presentation/board/monster_team_ui.h"
#include "game/presentation/board/tooltip_relay.h"
#include "game/presentation/settings/settings_manager.h"
#include "game/presentation/shop/shop_harness.h"
#include "game/presentation/shop/shop_slot_ui.h"
#include "game/presentation/shop/shop_ui.h"
#include "game/presentation/shop/shop_widgets.h"
#include "game/rounds/round_driver.h"
#include "game/run/run_invariants.h"
#include "game/run/run_manager.h"
#include "game/storage/headless_services.h"
#include "support/screens/screen_kit.h"

namespace kelvari::shoptest {

// PAD: a game controller alone (the d-pad and the face buttons).
enum class Pointer { MOUSE, TOUCH_DRAG, TOUCH_TAP, PAD };

class ShopRunTest : public ::testing::Test {
 protected:
  void start(Pointer pointer) {
    _pointer = pointer;
    _game = std::make_unique<HeadlessGame>();
    ASSERT_TRUE(_game->content_loaded());
    _h = std::make_unique<testkit::ScreenHarness>();
    // The harness brings a new player's profile (the scripted first run); the
    // runs are a returning player's unless a test asks for the first run.
    if (!_first_run) {
      auto profile = std::make_unique<HeadlessProfile>();
      profile->summary.games_played = 3;
      services().provide<UserServices>(std::move(profile));
    }
    services().create<TooltipManager>();
    if (pointer != Pointer::MOUSE && pointer != Pointer::PAD) {
      SettingsOptions options;
      options.tree = &_h->tree();
      options.display = &_h->display();
      options.mixer = &_h->mixer();
      options.arguments = {"--touch"};
      auto& settings = static_cast<SettingsManager&>(
          services().provide<SettingsServices>(std::make_unique<SettingsManager>(std::move(options))));
      settings.settings["game"]["shop_control"] = pointer == Pointer::TOUCH_TAP ? "tap_to_buy" : "drag_drop";
    }
    RoundDriverOptions options;
    options.after_action = [this](std::string_view action, const DriverResult& result) {
      if (action == "swap" && result.ok()) ++_driver_moves;
      const RunRef run = _driver ? _driver->run() : nullptr;
      if (!run) return;
      for (const std::string& broken : check_run_invariants(*run)) _violations.push_back(std::string(action) + ": " + broken);
    };
    _driver = std::make_unique<RoundDriver>(_game->manager(), options);
    _view = _h->root().add_child(std::make_unique<ShopUI>());
    _shop = std::make_unique<ShopHarness>(*_view, *_driver);
    _h->step();
  }

  void TearDown() override {
    _shop.reset();
    if (_view) _view->queue_free();
    if (_h) _h->step();
    _driver.reset();
    _h.reset();
    _game.reset();
  }

  bool new_run() {
    RunStart start;
    start.set_id = "starter";
    if (!_driver->start_run(start).ok()) return false;
    if (_driver->step() == DriverStep::TRAINER_SELECT && !_driver->choose_trainer(0).ok()) return false;
    return _shop->enter().ok() && _shop->answer_picks();
  }

  void settle(int frames = 3) { _h->step(frames); }

  // A press and release in place: a click, or a tap of one finger.
  void press(Vec2 at) {
    if (_pointer == Pointer::MOUSE) {
      _h->send(InputEvent::mouse_motion(at, {1, 0}));
      _h->click(at);
    } else {
      _h->send(InputEvent::touch(0, true, at));
      _h->send(InputEvent::touch(0, false, at));
    }
    settle();
  }

  // Walks the pad's focus to `target` with the d-pad, the way a player
  // steers: along the larger distance, the other axis when the walk comes
  // round to a control again. True when it got there.
  bool pad_to(Control& target) {
    std::map<const Control*, int> visits;
    for (int move = 0; move < 40; ++move) {
      Control* focus = _h->gui().focus_owner();
      if (focus == &target) return true;
      PadButton b = PadButton::DPAD_DOWN;
      if (focus) {
        const Vec2 d = centre(target) - centre(*focus);
        const bool looped = ++visits[focus] % 2 == 0;
        const bool vertical = (std::abs(d.y) >= std::abs(d.x)) != looped;
        b = vertical ? (d.y < 0 ? PadButton::DPAD_UP : PadButton::DPAD_DOWN)
                     : (d.x < 0 ? PadButton::DPAD_LEFT : PadButton::DPAD_RIGHT);
      }
      _h->press_pad(b);
    }
    return _h->gui().focus_owner() == &target;
  }
  // Accept on `target`, walked to first.
  void pad_press(Control& target) {
    if (pad_to(target)) _h->press_pad(PadButton::A);
    settle();
  }
  // Carries the creature on `from` to `to` (a board place or the sell zone).
  void pad_carry(Control& from, Control& to) {
    pad_press(from);
    if (_view->is_holding()) pad_press(to);
    if (_view->is_holding()) _h->press_pad(PadButton::B);
    settle();
  }

  void drag(Vec2 from, Vec2 to) {
    if (_pointer == Pointer::PAD) {
      Control* a = control_at(from);
      Control* b = control_at(to);
      if (a && b) pad_carry(*a, *b);
      return;
    }
    drag_and_hold(from, to);
    _h->send(_pointer != Pointer::MOUSE ? InputEvent::touch(0, false, to)
                                        : InputEvent::mouse_button(MouseButton::LEFT, false, to));
    settle();
  }

  // Presses on `from` and moves to `to` in ten steps, still pressed there (a
  // mouse or a finger), so a test can look at the drag before it ends.
  void drag_and_hold(Vec2 from, Vec2 to) {
    const bool touch = _pointer != Pointer::MOUSE;
    const uint32_t left = mouse_button_bit(MouseButton::LEFT);
    if (touch) {
      _h->send(InputEvent::touch(0, true, from));
    } else {
      _h->send(InputEvent::mouse_motion(from, {1, 0}));
      _h->send(InputEvent::mouse_button(MouseButton::LEFT, true, from, left));
    }
    _h->step();
    Vec2 at = from;
    for (int i = 1; i <= 10; ++i) {
      const Vec2 next = from + (to - from) * (i / 10.0);
      _h->send(touch ? InputEvent::touch_drag(0, next, next - at) : InputEvent::mouse_motion(next, next - at, left));
      at = next;
      _h->step();
    }
  }

  static Vec2 centre(const Control& c) { return c.global_rect().center(); }

  // The sell zone or board place at a point (a pad carries between them).
  Control* control_at(Vec2 at) const {
    if (_view->sell_zone().global_rect().has_point(at)) return &_view->sell_zone();
    std::vector<MonsterSlotUI*> all = _view->board().team_slots;
    all.insert(all.end(), _view->board().bench_slots.begin(), _view->board().bench_slots.end());
    all.push_back(_view->board().overflow_slot);
    for (MonsterSlotUI* s : all)
      if (s && s->global_rect().has_point(at)) return s;
    return nullptr;
  }

  MonsterSlotUI* free_place() const {
    for (MonsterSlotUI* s : _view->board().team_slots)
      if (!s->current_monster) return s;
    for (MonsterSlotUI* s : _view->board().bench_slots)
      if (!s->current_monster) return s;
    return nullptr;
  }

  // Buys shelf slot `i` the way this pointer buys.
  void buy(int i) {
    ShopSlotUI& slot = _view->slot(i);
    switch (_pointer) {
      case Pointer::PAD:
        pad_press(slot);
        break;
      case Pointer::MOUSE:
        press(centre(slot));
        break;
      case Pointer::TOUCH_TAP:
        press(centre(slot));
        press(centre(slot));
        break;
      case Pointer::TOUCH_DRAG:
        if (slot.item()) {
          drag(centre(slot), centre(_view->buy_prompt()));
        } else if (MonsterSlotUI* place = free_place()) {
          // The board aims a finger's drop a little above the fingertip.
          drag(centre(slot), centre(*place) + Vec2{0, MonsterTeamUI::TOUCH_HOTSPOT_LIFT});
        }
        break;
    }
  }

  // One shop turn: a few purchases, a reroll, the overflow sold, the battle.
  void shop_turn(int round) {
    RunData& run = *_driver->manager().data();
    // A full board makes room: the first bench creature is dragged to the sell zone.
    if (!free_place() && _view->board().bench_slots[0]->current_monster) {
      drag(centre(*_view->board().bench_slots[0]), centre(_view->sell_zone()));
      ++_sold;
      settle(12);
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
      int best = -1;
      for (int i = 0; i < 5; ++i) {
        ShopSlotUI& s = _view->slot(i);
        if (s.has_content() && s.cost() <= run.gold && s.is_usable()) best = i;
      }
      if (best < 0) break;
      if (!_view->slot(best).item() && !free_place() && _pointer == Pointer::TOUCH_DRAG) break;
      const int purchases = _driver->counters().purchases;
      buy(best);
      if (_driver->counters().purchases > purchases) ++_bought;
      settle(12);  // the shop's purchase lockout
      ASSERT_TRUE(_shop->answer_picks()) << "round " << round;
      while (!run.overflow.empty()) {
        drag(centre(*_view->board().overflow_slot), centre(_view->sell_zone()));
        ++_sold;
        settle(12);
        if (_sold > 200) break;
      }
    }
    // The first two team creatures change places by a board drag.
    MonsterSlotUI* first = _view->board().team_slots[0];
    MonsterSlotUI* second = _view->board().team_slots[1];
    if (first->current_monster && second->current_monster) {
      const MonsterRef lifted = first->current_monster;
      const bool finger = _pointer == Pointer::TOUCH_DRAG || _pointer == Pointer::TOUCH_TAP;
      const Vec2 lift = finger ? Vec2{0, MonsterTeamUI::TOUCH_HOTSPOT_LIFT} : Vec2{};
      drag(centre(*first), centre(*second) + lift);
      settle(12);
      if (run.team[1] == lifted) ++_moved;
    }
    if (round % 3 == 0 && !_view->reroll_button().disabled()) {
      if (_pointer == Pointer::PAD) {
        _h->press_pad(PadButton::X);
      } else {
        press(centre(_view->reroll_button()));
      }
      ++_rerolls;
      settle(20);
    }
    ASSERT_FALSE(_view->battle_button().disabled()) << "round " << round;
    if (_pointer == Pointer::PAD) {
      _h->press_pad(PadButton::Y);
    } else {
      press(centre(_view->battle_button()));
    }
    ASSERT_EQ(_shop->battle_requests(), 1) << "round " << round;
  }

  void play_rounds(int rounds) {
    ASSERT_TRUE(new_run());
    for (int round = 1; round <= rounds; ++round) {
      ASSERT_EQ(_driver->step(), DriverStep::SHOP) << round;
      shop_turn(round);
      if (HasFatalFailure()) return;
      if (!_shop->play_battle_and_return()) {
        ASSERT_TRUE(new_run()) << "a new run after the last one ended";
      }
      ASSERT_TRUE(_violations.empty()) << _violations.front();
    }
  }

  LogCapture _quiet;
  Pointer _pointer = Pointer::MOUSE;
  bool _first_run = false;
  std::unique_ptr<HeadlessGame> _game;
  std::unique_ptr<testkit::ScreenHarness> _h;
  std::unique_ptr<RoundDriver> _driver;
  ShopUI* _view = nullptr;
  std::unique_ptr<ShopHarness> _shop;
  std::vector<std::string> _violations;
  int _bought = 0;
  int _sold = 0;
  int _rerolls = 0;
  // Board drags that moved a creature, and the moves the driver made.
  int _moved = 0;
  int _driver_moves = 0;
};

}  // namespace kelvari::shoptest
